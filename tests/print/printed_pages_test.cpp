// The print run on IPP printers of 300, 600 and 1200 dots per inch (the test
// printer): the pages look like the view at every resolution, lie as the slides
// do (and the jobs ask for that orientation), and keep their backgrounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "platform/printing/print_dialog.h"
#include "print/page_orientation.h"
#include "print/print_run.h"
#include "support/printing/test_printer.h"
#include "support/rasterise.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_show.h"
#include "support/view_comparison.h"

namespace qsx {
namespace {

using test::TestPrinter;

// One slide whose background runs from red at the top to blue at the bottom.
test::Bytes BackgroundShow() {
  test::Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(test::BackgroundGradient(gdi::Rgb(255, 0, 0), gdi::Rgb(0, 0, 255)));
  f.Add(test::DrawBackground());
  f.End();
  test::ShowBuilder show;
  show.AddSlide(test::Slide().Figure7(
      static_cast<int16_t>(show.AddFigure(ShowTableId::kFigures7, test::Figure(f.Records())))));
  return show.Build();
}

// Prints `show` through the print dialog's stand-in on `printer`; answers the
// printer device context's first error.
std::string PrintOn(const TestPrinter& printer, ShowDocument& show, int dpi) {
  printing::PrintDialogSettings settings;
  settings.printer = printer.Uri();
  settings.useEnvironment = false;
  settings.content = PageOrientation(*show.Show());
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  if (!chosen.dc) return "no printer: " + chosen.error;
  EXPECT_EQ(chosen.dc->Dc().GetDeviceCaps(gdi::kLogPixelsX), dpi);
  RunPrintJob(chosen.dc.get(), &show);
  return chosen.dc->FirstError();
}

class PrinterResolution : public ::testing::TestWithParam<int> {};

TEST_P(PrinterResolution, PagesLookLikeTheViewAndLieAsTheSlides) {
  const int dpi = GetParam();
  TestPrinter printer = TestPrinter::WithResolution(dpi);
  ASSERT_TRUE(printer.Ok()) << printer.Error();
  const test::Bytes data = test::TextShow();
  ShowDocument show;
  ASSERT_EQ(show.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  ASSERT_EQ(PageOrientation(*show.Show()), printing::Orientation::kLandscape);  // 1000 x 750 slides
  ASSERT_EQ(PrintOn(printer, show, dpi), "");

  const auto jobs = printer.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("job " + std::to_string(k + 1));
    EXPECT_EQ(jobs[k].orientation, "landscape") << jobs[k].name << " " << jobs[k].state;
    const auto pages = test::ReadPdfPages(jobs[k].file);
    ASSERT_EQ(pages.size(), 1u);
    // The printable area of Letter, turned.
    EXPECT_GT(pages[0].width, pages[0].height);
    EXPECT_LE(pages[0].width, 792);
    EXPECT_LE(pages[0].height, 612);
    const gdi::Size kPage{static_cast<int32_t>(std::lround(pages[0].width * 96 / 72)),
                          static_cast<int32_t>(std::lround(pages[0].height * 96 / 72))};
    // The page against the view of its size: a window as large as the page
    // at 96 pixels per inch (points are whole numbers, so a slide of another
    // size sizes its text a little otherwise, on the screen as on paper).
    auto view = gdi::Image::Create(kPage.cx, kPage.cy);
    {
      auto dc = gdi::CreateImageDC(*view);
      show.DrawSlide(*dc, k, gdi::Rect{0, 0, kPage.cx, kPage.cy});
    }
    std::string error;
    const auto page = test::RasterisePdfPage(jobs[k].file, 1, kPage.cx, kPage.cy, &error);
    ASSERT_NE(page, nullptr) << error;
    test::WorstLine worst;
    test::ExpectSameLines(*view, *page, test::TurnedTextRows(show, k, kPage), false,
                          "slide " + std::to_string(k + 1) + " at " + std::to_string(dpi) + " dpi",
                          worst);
    std::printf(
        "slide %d on the %d-dpi printer: ink widths at worst %.3f of the view's, edges "
        "%d px off\n",
        k + 1, dpi, worst.widthRatio, worst.offset);
  }
}

TEST_P(PrinterResolution, TheBackgroundIsPrintedWithoutAnImage) {
  const int dpi = GetParam();
  TestPrinter printer = TestPrinter::WithResolution(dpi);
  ASSERT_TRUE(printer.Ok()) << printer.Error();
  const test::Bytes data = BackgroundShow();
  ShowDocument show;
  ASSERT_EQ(show.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  ASSERT_EQ(PrintOn(printer, show, dpi), "");
  const auto jobs = printer.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const auto pages = test::ReadPdfPages(jobs[0].file);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].images.empty());
  std::string error;
  const auto page = test::RasterisePdfPage(jobs[0].file, 1, 378, 288, &error);
  ASSERT_NE(page, nullptr) << error;
  // Red at the top, nearly blue at the bottom, all across.
  for (const int32_t x : {2, 189, 375}) {
    const gdi::ColorRef top = page->PixelAt(x, 1), bottom = page->PixelAt(x, 286);
    EXPECT_GE(gdi::RedOf(top), 250) << x;
    EXPECT_LE(gdi::BlueOf(top), 5) << x;
    EXPECT_LE(gdi::RedOf(bottom), 5) << x;
    EXPECT_GE(gdi::BlueOf(bottom), 250) << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, PrinterResolution, ::testing::Values(300, 600, 1200),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
}  // namespace qsx
