#include "document/slide_scroll.h"

#include <algorithm>
#include <limits>

namespace qsx {

void SetSlideScrollSizes(ui::ScrollView& view, int32_t slideCount) {
  const ui::Rect client = view.GetClientRect();
  const int32_t height = client.bottom - client.top;
  const int32_t width = client.right;
  const int64_t slides = std::max(slideCount, 0);
  // A show of very many slides in a tall window would overflow the scroll
  // range; it ends at the largest range there is.
  const int64_t total = std::min<int64_t>(slides * height, std::numeric_limits<int32_t>::max());
  view.SetScrollSizes(gdi::kMmText, ui::Size{width, static_cast<int32_t>(total)},
                      ui::Size{width, height}, ui::Size{width, height});
}

}  // namespace qsx
