// Show data of any bytes, drawn: the slide driver and the figure player on the
// trace device, on screen and in print, on small cairo images, and on a PDF
// and an SVG page; the slides' shape read for the pages' orientation.
#include <cstddef>
#include <cstdint>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "print/page_orientation.h"
#include "view/slide_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  ShowDocument document;
  if (document.LoadFromMemory(data, size) != kStatusLoaded) return 0;
  // A small bitmap budget: its size changes how long an input runs, not the
  // paths it takes, and every slide is drawn four times here.
  document.SetBitmapBudget(1 << 16);
  gdi::TraceLog log;
  // Small devices: gradients cost a call per row.
  auto screen = gdi::CreateTraceDC(log, {160, 120, 96, gdi::kRcStretchBlt});
  auto printer = gdi::CreateTraceDC(log, {120, 160, 300, 0, true});
  // Images small enough that drawing costs little; one without antialiasing so
  // that both of cairo's rasterisers are reached.
  auto image = gdi::Image::Create(64, 48);
  auto printed = gdi::Image::Create(48, 64);
  if (!image || !printed) __builtin_trap();
  auto onImage = gdi::CreateImageDC(*image);
  auto onPaper = gdi::CreateImageDC(*printed, {false, 300, true});

  // A PDF page of the print path and an SVG page of the view, written nowhere:
  // shadings, replayed memory bitmaps, bitmaps kept at what the page shows.
  const gdi::ByteSink nowhere = [](const uint8_t*, size_t) { return true; };
  auto pdf = gdi::VectorDocument::Create(gdi::VectorDocument::Kind::kPdf, nowhere, 150, 200,
                                         {true, 300, true});
  auto svg = gdi::VectorDocument::Create(gdi::VectorDocument::Kind::kSvg, nowhere, 64, 48);
  if (!pdf || !svg) __builtin_trap();

  const int32_t pages = document.GetPageCount(nullptr);
  if (pages < 0 || static_cast<size_t>(pages) != document.Slides().size()) __builtin_trap();
  for (int32_t k = 0; k < pages && k < 32; ++k) {
    document.DrawSlide(*screen, k, gdi::Rect{0, 0, 160, 120});
    document.PrintPage(*printer, k + 1);
    log.Clear();
    document.DrawSlide(*onImage, k, gdi::Rect{0, 0, 64, 48});
    document.PrintPage(*onPaper, k + 1);
    if (k < 4) {
      if (gdi::DeviceContext* page = pdf->StartPage()) document.PrintPage(*page, k + 1);
      pdf->EndPage();
    }
  }
  if (pages > 0) {
    if (gdi::DeviceContext* page = svg->StartPage())
      document.DrawSlide(*page, 0, gdi::Rect{0, 0, 64, 48});
    svg->EndPage();
  }
  pdf->Close();
  svg->Close();
  document.SlideExtent(0);
  PageOrientation(*document.Show());
  // Pages that do not exist draw nothing.
  if (document.PrintPage(*printer, 0) == 0 || document.PrintPage(*printer, pages + 1) == 0) {
    __builtin_trap();
  }
  DrawSlides(document, *printer);
  DrawSlides(document, *onPaper);
  return 0;
}
