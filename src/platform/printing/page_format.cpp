// Page sizes and their turns, shared by every printer device context.
#include <cstdint>
#include <utility>

#include "platform/printing/printer_dc.h"

namespace qsx::printing {

// Swaps the sides only when the format's shape disagrees with the request, so applying it twice
// changes nothing more; a square page just records the orientation.
PageFormat Oriented(const PageFormat& format, Orientation orientation) {
  PageFormat f = format;
  f.orientation = orientation;
  const bool landscape = format.widthPx > format.heightPx;
  if (landscape != (orientation == Orientation::kLandscape) && format.widthPx != format.heightPx) {
    std::swap(f.widthPx, f.heightPx);
    std::swap(f.widthPt, f.heightPt);
  }
  return f;
}

PageFormat MakePageFormat(int32_t mediaWidth, int32_t mediaLength, int32_t left, int32_t right,
                          int32_t top, int32_t bottom, int32_t dpi) {
  PageFormat f;
  f.dpi = dpi;
  // Margins come off in 64 bits, as does the product with dpi. A width of 21000 at 300 dpi gives
  // 2480 pixels, the fraction dropped, and about 595.28 points.
  const int64_t w = int64_t{mediaWidth} - left - right;
  const int64_t h = int64_t{mediaLength} - top - bottom;
  // Sizes keep their defaults here; only dpi is set.
  if (w <= 0 || h <= 0 || dpi <= 0) return f;
  // Hundredths of a millimetre: 2540 to the inch.
  f.widthPx = static_cast<int32_t>(w * dpi / 2540);
  f.heightPx = static_cast<int32_t>(h * dpi / 2540);
  f.widthPt = static_cast<double>(w) * 72.0 / 2540.0;
  f.heightPt = static_cast<double>(h) * 72.0 / 2540.0;
  return f;
}

}  // namespace qsx::printing
