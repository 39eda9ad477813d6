/*
 * Gives each chosen slide one vote by its shape and turns the tally into the paper orientation.
 */
#include "print/page_orientation.h"

namespace qsx {

printing::Orientation PageOrientation(const ParsedShow& show, std::span<const int32_t> pages) {
  int64_t wide = 0;
  int64_t tall = 0;
  const size_t count = pages.empty() ? show.Slides().size() : pages.size();
  for (size_t k = 0; k < count; ++k) {
    const auto extent = show.SlideExtent(pages.empty() ? static_cast<int32_t>(k) : pages[k] - 1);
    if (!extent) continue;
    if (extent->cx > extent->cy) ++wide;
    if (extent->cy > extent->cx) ++tall;
  }
  // A tie, only square slides or no readable extent at all gives portrait.
  return wide > tall ? printing::Orientation::kLandscape : printing::Orientation::kPortrait;
}

}  // namespace qsx
