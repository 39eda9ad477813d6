/*
 * Shows one slide of a show at a time, fitted into the window on black. Keys and clicks reach
 * WindowProc, which asks Show for another slide; Show invalidates the window and OnPaint draws the
 * new slide where Fitted places it. The show is held by reference and must outlive the view.
 * Escape hands the current slide to the callback given at construction.
 */
#include "desktop/presentation_view.h"

#include <algorithm>

#include "document/show_document.h"

namespace qsx {

PresentationView::PresentationView(ShowDocument& show, int32_t slide,
                                   std::function<void(int32_t)> ended)
    : show_(show), slide_(slide), ended_(std::move(ended)) {
  SetClassBackground(0x000000);
}

// For a 4:3 slide in 1920x1080, the full width would need a height of 1440, so the height is held
// at 1080, the width becomes 1440 and the left edge 240. An empty area or extent returns the area
// unchanged, which also avoids a division by zero.
ui::Rect PresentationView::Fitted(ui::Rect area, ui::Size extent) {
  if (extent.cx <= 0 || extent.cy <= 0 || area.IsEmpty()) return area;
  // The products below are taken in 64 bits, as two 32-bit sides can overflow 32.
  const int64_t width = area.Width();
  const int64_t height = area.Height();
  // The larger scale that keeps the whole slide inside.
  int64_t w = width;
  int64_t h = width * extent.cy / extent.cx;
  if (h > height) {
    h = height;
    w = height * extent.cx / extent.cy;
  }
  const auto left = static_cast<int32_t>(area.left + (width - w) / 2);
  const auto top = static_cast<int32_t>(area.top + (height - h) / 2);
  return ui::Rect{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

// A slide out of range is ignored, so callers may pass slide_ + 1 on the last slide, or -1 for an
// empty show, without a check.
void PresentationView::Show(int32_t slide) {
  if (slide < 0 || slide >= show_.GetPageCount(nullptr) || slide == slide_) return;
  slide_ = slide;
  Invalidate(true);
}

void PresentationView::OnPaint() {
  ui::PaintDC paint(GetServer(), Handle());
  gdi::DeviceContext* dc = paint.Get();
  if (dc == nullptr) return;
  const ui::Rect client = GetClientRect();
  // The slide's proportions, else those of a slide drawn at 1024 x 768.
  const ui::Size extent = show_.SlideExtent(slide_).value_or(ui::Size{1024, 768});
  const gdi::Brush black(0x000000);
  dc->FillRect(client, black);
  const ui::Rect place = Fitted(client, extent);
  const gdi::Brush white(0xFFFFFF);
  dc->FillRect(place, white);
  show_.DrawSlide(*dc, slide_, place);
}

ui::LResult PresentationView::WindowProc(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
    case ui::kWmKeyDown:
      switch (wParam) {
        case ui::kVkRight:
        case ui::kVkDown:
        case ui::kVkNext:
        case ui::kVkSpace:
        case ui::kVkReturn:
          Show(slide_ + 1);
          return 0;
        case ui::kVkLeft:
        case ui::kVkUp:
        case ui::kVkPrior:
          Show(slide_ - 1);
          return 0;
        case ui::kVkHome:
          Show(0);
          return 0;
        case ui::kVkEnd:
          Show(show_.GetPageCount(nullptr) - 1);
          return 0;
        case ui::kVkEscape:
          if (ended_) {
            // The callback is moved to a local first: it runs at most once, and it outlives this
            // view if the call deletes it. No member may be touched after the call.
            auto ended = std::move(ended_);
            ended_ = nullptr;
            ended(slide_);  // may delete this view
          }
          return 0;
        default:
          break;
      }
      break;
    case ui::kWmLButtonUp:
      Show(slide_ + 1);
      return 0;
    default:
      break;
  }
  return ui::Window::WindowProc(message, wParam, lParam);
}

}  // namespace qsx
