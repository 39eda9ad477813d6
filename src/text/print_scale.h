// How a page shows the view. The view is a screen of 96 pixels per inch, and a
// slide fills whatever it is drawn on: a printed page (a printer's, or a PDF
// page of the print path) of LOGPIXELSY dots per inch has LOGPIXELSY / 96 times
// as many device units across the slide, so a text size in points (which the
// device turns into LOGPIXELSY / 72 device units each) and a tab gap in inches
// are taken 96 / LOGPIXELSY (96 / LOGPIXELSX) times as large as on the screen,
// and what the view sizes in its pixels is as many times larger. Without this
// the same show would print at a different size on every printer (format-1 text
// at 600 dpi six times too large, format-2 text right only at 480 dpi). On a
// screen, at any resolution, every factor is 1.
//
// A PrintScale is made once for a page, from its device context (Of: the one
// place that asks a device context whether it prints), and handed to everything
// that sizes text for the page: the players, the text decoders, the runs and
// lines they make.
#pragma once

#include <cstdint>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace qsx::text {

class PrintScale {
 public:
  // A screen of 96 pixels per inch: the view.
  PrintScale() = default;
  // The page `dc` draws: its resolution, and whether it prints.
  static PrintScale Of(const gdi::DeviceContext& dc);
  static PrintScale Screen(int32_t dpiX, int32_t dpiY) { return PrintScale(dpiX, dpiY, false); }
  static PrintScale Printed(int32_t dpiX, int32_t dpiY) { return PrintScale(dpiX, dpiY, true); }

  bool Printing() const { return printing_; }
  // Dots per inch of the page (LOGPIXELSX, LOGPIXELSY), printed or not.
  int32_t DpiX() const { return dpiX_; }
  int32_t DpiY() const { return dpiY_; }

  // How much a point size (vertical) or a width in inches (horizontal) is
  // taken of its screen value: 1 unless the page prints, then 96 / LOGPIXELSY
  // or 96 / LOGPIXELSX.
  double PointSizeFactor() const;
  double InchesFactor() const;
  // A height or width in device units given for the view (a screen pixel is
  // one): on a printed page `viewUnits` x LOGPIXELSY / 96 (LOGPIXELSX / 96
  // across), rounded.
  int32_t ViewHeight(int32_t viewUnits) const;
  int32_t ViewWidth(int32_t viewUnits) const;
  // How a font of `viewHeight` (its character height on the view) lays its
  // text out: by its own metrics on a screen; on a printed page as the view
  // lays it out (its whole pixels), enlarged, so that lines break, stack and
  // align on paper as on the screen, whatever the printer's resolution.
  gdi::ViewLayout FontLayout(int32_t viewHeight) const;
  // Truncation toward zero of a value computed for the page: on a printed page
  // values within a millionth of a whole number are taken as that number (the
  // figure's scale is a 32-bit float, so on a page that is an exact
  // enlargement of the view a size the view has as a whole number can come out
  // a hair below it).
  int32_t Truncate(double value) const;

  friend bool operator==(const PrintScale&, const PrintScale&) = default;

 private:
  PrintScale(int32_t dpiX, int32_t dpiY, bool printing)
      : dpiX_(dpiX), dpiY_(dpiY), printing_(printing) {}
  // Dots per inch along one axis when the page prints; 0 on a screen (or when
  // the page reports none).
  int32_t PrintedDpi(int32_t dpi) const { return printing_ && dpi > 0 ? dpi : 0; }

  int32_t dpiX_ = gdi::kViewDpi;
  int32_t dpiY_ = gdi::kViewDpi;
  bool printing_ = false;
};

// Truncation of a value computed for a printed page (PrintScale::Truncate).
int32_t TruncatePrinted(double value);

}  // namespace qsx::text
