// Text keeps the view's size relative to the slide on every device. The view is
// a screen of 96 pixels per inch, and a slide fills whatever device it is drawn
// on: a printing device context of LOGPIXELSY dots per inch has LOGPIXELSY / 96
// times as many device units across the slide, so a text size in points (which
// the device turns into LOGPIXELSY / 72 device units each) and a tab gap in
// inches are taken 96 / LOGPIXELSY (96 / LOGPIXELSX) times as large as on the
// screen. Without this the same show would print at a different size on every
// printer (format-1 text at 600 dpi six times too large, format-2 text right
// only at 480 dpi). On a screen every factor is 1.
#pragma once

#include <cstdint>

#include "platform/gdi/device_context.h"

namespace qsx::text {

// How much a point size (vertical) or a width in inches (horizontal) is taken
// of its screen value on `dc`: 1 unless `dc` prints, then 96 / LOGPIXELSY or
// 96 / LOGPIXELSX.
double PointSizeFactor(const gdi::DeviceContext* dc);
double InchesFactor(const gdi::DeviceContext* dc);

// A height or width in device units given for the view (a screen pixel is
// one), on `dc`: on a printing device context `viewUnits` x LOGPIXELSY / 96
// (LOGPIXELSX / 96 across), rounded.
int32_t ViewHeightOn(const gdi::DeviceContext* dc, int32_t viewUnits);
int32_t ViewWidthOn(const gdi::DeviceContext* dc, int32_t viewUnits);

// Truncation toward zero of a value computed for a printed page. The figure's
// scale is a 32-bit float, so on a page that is an exact enlargement of the
// view a size the view has as a whole number can come out a hair below it;
// values within a millionth of a whole number are taken as that number.
int32_t TruncatePrinted(double value);

}  // namespace qsx::text
