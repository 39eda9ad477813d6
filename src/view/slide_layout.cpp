#include "view/slide_layout.h"

#include <algorithm>
#include <limits>

#include "platform/ui/window_server.h"
#include "text/print_scale.h"

namespace qsx {

namespace {

constexpr uint16_t kNotDrawn = 2;

}  // namespace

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

uint16_t DrawSlides(ShowDocument& show, gdi::DeviceContext& dc) {
  gdi::Rect first;
  if (text::PrintScale::Of(dc).Printing()) {
    // A printer has no window: each slide is as large as the printable area.
    first = gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)};
  } else if (dc.Window() == 0 || !ui::GetClientRect(static_cast<ui::Hwnd>(dc.Window()), &first)) {
    show.ForgetDrawing();
    return kNotDrawn;
  }
  return show.DrawSlides(dc, first);
}

}  // namespace qsx
