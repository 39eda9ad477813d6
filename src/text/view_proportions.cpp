/*
 * Converts sizes between the view and a printed page in two opposite directions. Factor shrinks as
 * the printer's resolution grows, for sizes the device multiplies by that resolution itself;
 * ViewUnitsOn grows with it, for plain view pixels. Without a printing device context both leave
 * sizes unchanged.
 */
#include "text/view_proportions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qsx::text {

namespace {

// The dots per inch of `dc` along `capsIndex` when it prints; 0 on a screen
// (or when it reports none).
int32_t PrintingDpi(const gdi::DeviceContext* dc, int32_t capsIndex) {
  if (dc == nullptr || !dc->IsPrinting()) return 0;
  return std::max(0, dc->GetDeviceCaps(capsIndex));
}

double Factor(const gdi::DeviceContext* dc, int32_t capsIndex) {
  const int32_t dpi = PrintingDpi(dc, capsIndex);
  // At 600 dpi this is 96 / 600 = 0.16. The cast keeps the division from being done in integers,
  // and a resolution of 0 never becomes a divisor.
  return dpi > 0 ? static_cast<double>(gdi::kViewDpi) / dpi : 1.0;
}

int32_t ViewUnitsOn(const gdi::DeviceContext* dc, int32_t viewUnits, int32_t capsIndex) {
  const int32_t dpi = PrintingDpi(dc, capsIndex);
  if (dpi == 0) return viewUnits;
  // An empty line of 18 view units at 300 dpi is 56.25, rounded to 56.
  const double units = std::round(static_cast<double>(viewUnits) * dpi / gdi::kViewDpi);
  return static_cast<int32_t>(std::clamp(units, double{std::numeric_limits<int32_t>::min()},
                                         double{std::numeric_limits<int32_t>::max()}));
}

// Relative width of the band below a whole number that counts as that number.
constexpr double kWholeTolerance = 1e-6;

}  // namespace

double PointSizeFactor(const gdi::DeviceContext* dc) { return Factor(dc, gdi::kLogPixelsY); }

double InchesFactor(const gdi::DeviceContext* dc) { return Factor(dc, gdi::kLogPixelsX); }

int32_t ViewHeightOn(const gdi::DeviceContext* dc, int32_t viewUnits) {
  return ViewUnitsOn(dc, viewUnits, gdi::kLogPixelsY);
}

int32_t ViewWidthOn(const gdi::DeviceContext* dc, int32_t viewUnits) {
  return ViewUnitsOn(dc, viewUnits, gdi::kLogPixelsX);
}

int32_t TruncatePrinted(double value) {
  if (!std::isfinite(value)) return 0;
  // For 149.99999 the band is about 0.00015, which lifts it past 150 before truncation; 149.9
  // stays 149.
  const double band = kWholeTolerance * std::max(1.0, std::abs(value));
  return static_cast<int32_t>(std::clamp(std::trunc(value + std::copysign(band, value)),
                                         double{std::numeric_limits<int32_t>::min()},
                                         double{std::numeric_limits<int32_t>::max()}));
}

}  // namespace qsx::text
