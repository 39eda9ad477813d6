// Print requests of a view-manager host: the host's printer device context,
// named by its handle in the request, gets every slide of the view's show
// through the print run, one job per slide.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "module_host.h"
#include "platform/printing/print_destinations.h"
#include "platform/printing/printer_handle.h"
#include "support/printing/test_printer.h"
#include "support/rasterise.h"

namespace qsx::test {
namespace {

class ModulePrintTest : public ModuleHostTest {
 protected:
  ModulePrintTest() {
    // The half second before each page passes at once.
    server.SetTickSource([this] { return ticks += 100; });
    auto opened = printing::OpenPdfFilePrinter(dir.File("job-%d.pdf"));
    printer = std::move(opened.dc);
    handle = std::make_unique<printing::PrinterHandle>(printer.get());
  }

  ui::LResult Print(ui::Hwnd view, uint32_t printerHandle, Bytes* request = nullptr) {
    Bytes block = Block(PrintRequest::kSize);
    SetU32(block, PrintRequest::kPrinter, printerHandle);
    const ui::LResult result = Send(view, kPrintRequestMessage, block);
    if (request) *request = block;
    return result;
  }
  int32_t JobFiles() const {
    int32_t n = 0;
    while (std::filesystem::exists(dir.File("job-" + std::to_string(n + 1) + ".pdf"))) ++n;
    return n;
  }

  uint32_t ticks = 0;
  std::unique_ptr<printing::PrinterDC> printer;
  std::unique_ptr<printing::PrinterHandle> handle;
};

TEST_F(ModulePrintTest, PrintsEverySlideAsAJobOfItsOwn) {
  ASSERT_TRUE(printer);
  WatchedApp<ViewerModuleApp> app;
  const ui::Hwnd view = OpenView(app);
  ASSERT_EQ(OpenPath(view, dir.Write("three.qsx", ColourShow(3))), 0);

  Bytes request;
  EXPECT_EQ(Print(view, handle->Value(), &request), 0);
  EXPECT_EQ(GetU32(request, PrintRequest::kPrinted), 1u);
  EXPECT_TRUE(printer->Dc().IsPrinting());
  EXPECT_EQ(printer->FirstError(), "");

  const char* const expected[] = {"#ff0000", "#00ff00", "#0000ff"};  // kSlideColours
  ASSERT_EQ(JobFiles(), 3);
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("job " + std::to_string(k + 1));
    const std::string file = dir.File("job-" + std::to_string(k + 1) + ".pdf");
    const auto pages = ReadPdfPages(file);
    ASSERT_EQ(pages.size(), 1u);
    // The slides are wider than tall: the host's printer turns its pages.
    EXPECT_GT(pages[0].width, pages[0].height);
    // The slide's background fills the page.
    std::string error;
    const auto raster = test::RasterisePdfPage(file, 1, 96, 0, &error);
    ASSERT_NE(raster, nullptr) << error;
    EXPECT_EQ(test::CornerColours(*raster), std::vector<std::string>(5, expected[k]));
  }
}

TEST_F(ModulePrintTest, NothingIsPrintedWithoutAShowOrAPrinter) {
  ASSERT_TRUE(printer);
  ViewerModuleApp viewer;
  GenericViewerApp generic;
  const ui::Hwnd empty = OpenView(viewer);
  const ui::Hwnd plain = OpenView(generic);
  ASSERT_EQ(OpenPath(plain, dir.Write("one.qsx", ColourShow(1))), 0);

  // A view without a show, and the generic view, take the request and print
  // nothing.
  for (ui::Hwnd view : {empty, plain}) {
    Bytes request;
    EXPECT_EQ(Print(view, handle->Value(), &request), 0);
    EXPECT_EQ(GetU32(request, PrintRequest::kPrinted), 1u);
  }
  // A handle that names no device context leaves the request as it was.
  WatchedApp<ViewerModuleApp> loaded;
  const ui::Hwnd view = OpenView(loaded);
  ASSERT_EQ(OpenPath(view, dir.Write("two.qsx", ColourShow(2))), 0);
  for (uint32_t unknown : {0u, handle->Value() + 1}) {
    Bytes request;
    EXPECT_EQ(Print(view, unknown, &request), 0);
    EXPECT_EQ(GetU32(request, PrintRequest::kPrinted), 0u);
  }
  // Nor one that has ended.
  const uint32_t ended = handle->Value();
  handle.reset();
  EXPECT_EQ(Print(view, ended), 0);
  EXPECT_EQ(JobFiles(), 0);
}

TEST_F(ModulePrintTest, WrongSizeIsRefusedBeforeAnythingIsPrinted) {
  WatchedApp<ViewerModuleApp> app;
  const ui::Hwnd view = OpenView(app);
  ASSERT_EQ(OpenPath(view, dir.Write("one.qsx", ColourShow(1))), 0);
  for (uint32_t size : {PrintRequest::kSize - 1, PrintRequest::kSize + 1}) {
    Bytes block = Block(PrintRequest::kSize + 4);
    SetU32(block, 0, size);
    SetU32(block, PrintRequest::kPrinter, handle->Value());
    EXPECT_EQ(Send(view, kPrintRequestMessage, block), kWrongBlockSize);
    EXPECT_EQ(GetU32(block, PrintRequest::kPrinted), 0u);
  }
  EXPECT_EQ(ui::SendMessage(view, kPrintRequestMessage, 0, 0), kWrongBlockSize);
  EXPECT_EQ(JobFiles(), 0);
}

}  // namespace
}  // namespace qsx::test
