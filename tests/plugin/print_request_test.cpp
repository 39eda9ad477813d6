// The browser's print request, through the exported library: the print
// dialog's choice comes from the environment, the status dialog shows in the
// browser's window system, and each slide becomes a PDF job of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/plugin_fixture.h"
#include "support/printing/test_printer.h"
#include "support/rasterise.h"

namespace qsx::test {
namespace {

namespace fs = std::filesystem;
using namespace npapi;

constexpr char kPrinterVariable[] = "QSX_PRINTER";
constexpr char kPdfVariable[] = "QSX_PRINT_PDF";

class PrintRequestTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Count the status dialogs that open, whoever looks at the queue.
    Windows().SetInputPoll([this] {
      for (ui::Hwnd top : Windows().GetChildren(0)) {
        if (Windows().GetWindowText(top) == "Print Status" && top != lastDialog) {
          lastDialog = top;
          ++dialogsOpened;
        }
      }
    });
  }
  void TearDown() override {
    Windows().SetInputPoll(nullptr);
    PluginTest::TearDown();
  }

  // A browser window with an instance showing `path`.
  void ShowFile(const std::string& path) {
    StartWithInstance();
    host->SetWindow(*instance, browser);
    host->DeliverFile(*instance, path);
    host->PumpMessages();
  }
  std::string Pattern() const { return dir->File("page-%d.pdf"); }
  std::vector<std::string> PdfFiles() const {
    std::vector<std::string> files;
    for (int n = 1; fs::exists(dir->File("page-" + std::to_string(n) + ".pdf")); ++n)
      files.push_back(dir->File("page-" + std::to_string(n) + ".pdf"));
    return files;
  }

  ui::Hwnd lastDialog = 0;
  int dialogsOpened = 0;
};

std::string Hex(gdi::ColorRef c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
  return s;
}

TEST_F(PrintRequestTest, EverySlideIsAJobOfItsOwnInSlideOrder) {
  ScopedEnvironment pdf(kPdfVariable, Pattern().c_str());
  ShowFile(WriteShow("a.qsx", 3));
  NPPrint print;
  host->Print(*instance, &print);

  EXPECT_EQ(dialogsOpened, 1);
  const auto files = PdfFiles();
  ASSERT_EQ(files.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(files[k]);
    const auto pages = ReadPdfPages(files[k]);
    ASSERT_EQ(pages.size(), 1u);
    // The slides are wider than tall: the pages lie as they do.
    EXPECT_GT(pages[0].width, pages[0].height);
    // The slide's background fills the page.
    std::string error;
    const auto raster = test::RasterisePdfPage(files[k], 1, 96, 0, &error);
    ASSERT_NE(raster, nullptr) << error;
    EXPECT_EQ(test::CornerColours(*raster), std::vector<std::string>(5, Hex(SlideColour(k))));
  }
  // The view is still there, the dialog is gone.
  EXPECT_NE(ViewIn(browser), 0u);
  EXPECT_TRUE(Windows().GetChildren(0) == std::vector<ui::Hwnd>{browser});
}

TEST_F(PrintRequestTest, ACancelledPrintDialogPrintsNothingAndOpensNoStatusDialog) {
  ScopedEnvironment printer(kPrinterVariable, "cancel");
  ScopedEnvironment pdf(kPdfVariable, nullptr);
  ShowFile(WriteShow("a.qsx", 2));
  const ui::Hwnd view = ViewIn(browser);
  NPPrint print;
  host->Print(*instance, &print);
  host->Print(*instance, nullptr);
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_EQ(ViewIn(browser), view);
  EXPECT_TRUE(Windows().GetChildren(0) == std::vector<ui::Hwnd>{browser});
}

TEST_F(PrintRequestTest, APrinterThatCannotBeHadPrintsNothing) {
  ScopedEnvironment printer(kPrinterVariable, "qsx-no-such-queue");
  ScopedEnvironment pdf(kPdfVariable, nullptr);
  ShowFile(WriteShow("a.qsx", 2));
  host->Print(*instance, nullptr);
  EXPECT_EQ(dialogsOpened, 0);
}

TEST_F(PrintRequestTest, AnInstanceWithoutALoadedShowPrintsNothing) {
  ScopedEnvironment pdf(kPdfVariable, Pattern().c_str());
  // A file that is not a show: the view exists, its show does not.
  ShowFile(dir->Write("note.qsx", Bytes(100, 'x')));
  ASSERT_NE(ViewIn(browser), 0u);
  host->Print(*instance, nullptr);
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_TRUE(PdfFiles().empty());

  // An instance with no file (so no view) at all.
  Instance* second = host->NewInstance(NP_EMBED);
  ASSERT_NE(second, nullptr);
  host->Print(*second, nullptr);
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_TRUE(PdfFiles().empty());
}

}  // namespace
}  // namespace qsx::test
