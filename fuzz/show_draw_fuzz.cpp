// Show data of any bytes, drawn: the slide driver and the figure player on the
// trace device, on screen and in print.
#include <cstddef>
#include <cstdint>

#include "document/show_document.h"
#include "platform/gdi/devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  ShowDocument document;
  if (document.LoadFromMemory(data, size) != kStatusLoaded) return 0;
  gdi::TraceLog log;
  auto screen = gdi::CreateTraceDC(log, {320, 240, 96, gdi::kRcStretchBlt});
  auto printer = gdi::CreateTraceDC(log, {640, 480, 300, 0});
  printer->SetPrinting(true);
  const int32_t pages = document.GetPageCount(nullptr);
  for (int32_t k = 0; k < pages && k < 32; ++k) {
    document.DrawSlide(*screen, k, gdi::Rect{0, 0, 320, 240});
    document.PrintPage(*printer, k + 1);
    log.Clear();
  }
  document.DrawSlides(*printer);
  return 0;
}
