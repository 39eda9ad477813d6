/*
 * Adds up run extents into a line's size and works out how far alignment shifts the line's start,
 * with sums taken in 64 bits before they are clamped to the coordinate range.
 */
#include "text/text_line.h"

#include <algorithm>

#include "text/print_scale.h"

namespace qsx::text {

int32_t ClampTextCoordinate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, -int64_t{kMaxTextCoordinate}, int64_t{kMaxTextCoordinate}));
}

void TextLine::Measure(gdi::DeviceContext* dc, int32_t& height, int32_t& width) {
  int32_t tallest = 0;
  int64_t total = 0;
  for (const auto& run : runs) {
    gdi::Size extent;
    run->GetExtent(dc, &extent);
    tallest = std::max(tallest, extent.cy);
    total += extent.cx;
  }
  // An empty line is as high on paper as on the view.
  height = tallest == 0 ? page.ViewHeight(kEmptyLineHeight) : ClampTextCoordinate(tallest);
  width = ClampTextCoordinate(total);
}

void AlignOffset(int16_t alignment, int32_t& x, int32_t slack) {
  if (slack <= 0) return;
  if (alignment == kAlignCentre) {
    // Integer division drops the odd unit: with x 10 and slack 101 the line starts at 60.
    x = ClampTextCoordinate(int64_t{x} + slack / 2);
  } else if (alignment == kAlignRight) {
    x = ClampTextCoordinate(int64_t{x} + slack);
  }
}

}  // namespace qsx::text
