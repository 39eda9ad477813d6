/*
 * Converts sizes between the 96 dpi view and the page being drawn. `Of` captures the device
 * context's two resolutions and its printing flag, and the later methods work from those alone.
 * Vertical sizes go by dpiY_, horizontal ones by dpiX_. PrintedDpi reduces both a screen and an
 * unusable resolution to 0, which Factor and ViewUnits take to mean no scaling.
 */
#include "text/print_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qsx::text {

namespace {

// Relative width of the band below a whole number that counts as that number.
constexpr double kWholeTolerance = 1e-6;

double Factor(int32_t printedDpi) {
  return printedDpi > 0 ? static_cast<double>(gdi::kViewDpi) / printedDpi : 1.0;
}

int32_t ViewUnits(int32_t viewUnits, int32_t printedDpi) {
  if (printedDpi == 0) return viewUnits;
  // Halves round away from zero: 18 view units at 600 dpi give 112.5, so 113. The clamp has to
  // come before the cast, because converting an out-of-range double to int32_t is undefined.
  const double units = std::round(static_cast<double>(viewUnits) * printedDpi / gdi::kViewDpi);
  return static_cast<int32_t>(std::clamp(units, double{std::numeric_limits<int32_t>::min()},
                                         double{std::numeric_limits<int32_t>::max()}));
}

}  // namespace

PrintScale PrintScale::Of(const gdi::DeviceContext& dc) {
  return PrintScale(dc.GetDeviceCaps(gdi::kLogPixelsX), dc.GetDeviceCaps(gdi::kLogPixelsY),
                    dc.IsPrinting());
}

double PrintScale::PointSizeFactor() const { return Factor(PrintedDpi(dpiY_)); }

double PrintScale::InchesFactor() const { return Factor(PrintedDpi(dpiX_)); }

int32_t PrintScale::ViewHeight(int32_t viewUnits) const {
  return ViewUnits(viewUnits, PrintedDpi(dpiY_));
}

int32_t PrintScale::ViewWidth(int32_t viewUnits) const {
  return ViewUnits(viewUnits, PrintedDpi(dpiX_));
}

gdi::ViewLayout PrintScale::FontLayout(int32_t viewHeight) const {
  if (!printing_ || dpiX_ <= 0 || dpiY_ <= 0) return {};
  return gdi::ViewLayout{viewHeight, static_cast<double>(dpiX_) / gdi::kViewDpi,
                         static_cast<double>(dpiY_) / gdi::kViewDpi};
}

int32_t PrintScale::Truncate(double value) const {
  if (printing_) return TruncatePrinted(value);
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value),
                                         double{std::numeric_limits<int32_t>::min()},
                                         double{std::numeric_limits<int32_t>::max()}));
}

int32_t TruncatePrinted(double value) {
  if (!std::isfinite(value)) return 0;
  // The band grows with the value and is added away from zero, so 11.9999999 gives 12 and
  // -11.9999999 gives -12, while 11.99 still gives 11.
  const double band = kWholeTolerance * std::max(1.0, std::abs(value));
  return static_cast<int32_t>(std::clamp(std::trunc(value + std::copysign(band, value)),
                                         double{std::numeric_limits<int32_t>::min()},
                                         double{std::numeric_limits<int32_t>::max()}));
}

}  // namespace qsx::text
