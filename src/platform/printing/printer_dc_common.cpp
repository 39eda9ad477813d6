// What every printer device context shares, whatever prints its pages: page
// sizes and their turns, and the record of what failed.
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "platform/printing/printer_dc.h"

namespace qsx::printing {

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
  const int64_t w = int64_t{mediaWidth} - left - right;
  const int64_t h = int64_t{mediaLength} - top - bottom;
  if (w <= 0 || h <= 0 || dpi <= 0) return f;
  // Hundredths of a millimetre: 2540 to the inch.
  f.widthPx = static_cast<int32_t>(w * dpi / 2540);
  f.heightPx = static_cast<int32_t>(h * dpi / 2540);
  f.widthPt = static_cast<double>(w) * 72.0 / 2540.0;
  f.heightPt = static_cast<double>(h) * 72.0 / 2540.0;
  return f;
}

int32_t PrinterDC::Fail(std::string reason) {
  lastError_ = std::move(reason);
  if (firstError_.empty()) firstError_ = lastError_;
  if (inJob_ && (jobErrors_.empty() || jobErrors_.back().job != jobsBegun_)) {
    try {
      jobErrors_.push_back(JobError{jobsBegun_, lastError_});
    } catch (const std::bad_alloc&) {
      // The first error still tells.
    }
  }
  return kSpoolError;
}

}  // namespace qsx::printing
