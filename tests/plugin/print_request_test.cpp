// The browser's print request, through the exported library: the print
// dialog's choice comes from the environment, the status dialog shows in the
// browser's window system, and each slide becomes a PDF job of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "support/plugin_fixture.h"
#include "support/printing/test_printer.h"
#include "support/rasterise.h"

namespace qsx::test {
namespace {

namespace fs = std::filesystem;
using namespace npapi;

constexpr char kPrinterVariable[] = "QSX_PRINTER";
constexpr char kPdfVariable[] = "QSX_PRINT_PDF";

// "The default destination" is never one of the machine's printers here.
const bool kOffTheScheduler = KeepOffThePrintScheduler();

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

TEST_F(PrintRequestTest, EachPageWaitsUnderTheStatusDialogTheBrowserShows) {
  // The browser shows the plug-in's windows: each page is printed after half a
  // second under the dialog (on a clock of the test's own, 10 ms a look, that
  // runs through the waits), in which the user can press Cancel.
  ScopedEnvironment pdf(kPdfVariable, Pattern().c_str());
  ShowFile(WriteShow("a.qsx", 3));
  ASSERT_TRUE(Windows().ShowsWindows());
  uint32_t now = 0;
  std::vector<uint32_t> shownAt;  // when each page's number was shown
  std::string lastStatus;
  Windows().SetTickSource([&now] { return now += 10; });
  Windows().SetInputPoll([&] {
    for (ui::Hwnd top : Windows().GetChildren(0)) {
      if (Windows().GetWindowText(top) != "Print Status") continue;
      const std::string status =
          Windows().GetWindowText(ui::GetDlgItem(top, resources::kPrintStatusText));
      if (status != lastStatus && status.find(" of 3") != std::string::npos) {
        lastStatus = status;
        shownAt.push_back(now);
      }
    }
  });
  host->Print(*instance, nullptr);
  Windows().SetTickSource(nullptr);
  ASSERT_EQ(PdfFiles().size(), 3u);
  ASSERT_EQ(shownAt.size(), 3u);
  // Between one page's number and the next there was the first page's wait.
  EXPECT_GE(shownAt[1] - shownAt[0], 500u);
  EXPECT_GE(shownAt[2] - shownAt[1], 500u);
  EXPECT_GE(now - shownAt[2], 500u);
}

TEST_F(PrintRequestTest, WithoutAChoiceTheDefaultDestinationAndWhenThereIsNoneItIsSaid) {
  // Nothing configured: the dialog takes CUPS's default destination, which
  // cannot be had here (no scheduler runs); the plug-in says why in a message
  // box and prints nothing.
  ScopedEnvironment printer(kPrinterVariable, nullptr);
  ScopedEnvironment pdf(kPdfVariable, nullptr);
  ShowFile(WriteShow("a.qsx", 2));
  const size_t boxes = Windows().MessageBoxes().size();
  host->Print(*instance, nullptr);
  EXPECT_EQ(dialogsOpened, 0);
  ASSERT_EQ(Windows().MessageBoxes().size(), boxes + 1);
  const ui::MessageBoxRecord& box = Windows().MessageBoxes().back();
  EXPECT_EQ(box.text, "Cannot print to the default printer: no CUPS server is running.");
  EXPECT_EQ(box.caption, "Print");
  EXPECT_EQ(box.owner, ViewIn(browser));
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
  EXPECT_TRUE(Windows().MessageBoxes().empty());
  EXPECT_EQ(ViewIn(browser), view);
  EXPECT_TRUE(Windows().GetChildren(0) == std::vector<ui::Hwnd>{browser});
}

TEST_F(PrintRequestTest, APrinterThatCannotBeHadPrintsNothingAndIsSaid) {
  ScopedEnvironment printer(kPrinterVariable, "qsx-no-such-queue");
  ScopedEnvironment pdf(kPdfVariable, nullptr);
  ShowFile(WriteShow("a.qsx", 2));
  host->Print(*instance, nullptr);
  EXPECT_EQ(dialogsOpened, 0);
  ASSERT_EQ(Windows().MessageBoxes().size(), 1u);
  EXPECT_EQ(Windows().MessageBoxes()[0].text.rfind("Cannot print to qsx-no-such-queue: ", 0), 0u)
      << Windows().MessageBoxes()[0].text;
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
