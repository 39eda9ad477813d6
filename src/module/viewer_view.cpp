#include "module/viewer_view.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "print/print_run.h"

namespace qsx {

ViewerView::ViewerView() = default;

ViewerView::~ViewerView() { show.reset(); }

bool ViewerView::EnsureShow() {
  if (!show) {
    show.reset(new (std::nothrow) ShowDocument());
    if (!show) return false;
    show->owner = this;
  }
  show->SetDataBudget(dataBudget);
  return true;
}

uint16_t ViewerView::LoadShowFromMemory(const uint8_t* data, size_t size) {
  try {
    if (!EnsureShow()) return kStatusNoMemory;
    return show->LoadFromMemory(data, size);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}

uint16_t ViewerView::LoadShowFromFile(const char* path) {
  if (path == nullptr) return kStatusCannotOpen;
  try {
    if (!EnsureShow()) return kStatusNoMemory;
    return show->Load(std::string(path));
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}

uint32_t ViewerView::PrintOnDc(printing::PrinterDC& dc) {
  RunPrintJob(&dc, show.get());
  return 0;
}

void ViewerView::OnPrepareDC(gdi::DeviceContext& dc, ui::PrintInfo* info) {
  // Without a show there is nothing to lay out or draw.
  if (!show) return;
  const ui::Rect client = GetClientRect();
  const int32_t height = client.bottom - client.top;
  const int32_t width = client.right;
  const int64_t slides = std::max(show->GetPageCount(&dc), 0);
  // Very many slides in a tall window end at the largest range there is.
  const int64_t total = std::min<int64_t>(slides * height, std::numeric_limits<int32_t>::max());
  SetScrollSizes(gdi::kMmText, ui::Size{width, static_cast<int32_t>(total)},
                 ui::Size{width, height}, ui::Size{width, height});
  GenericViewerView::OnPrepareDC(dc, info);
}

void ViewerView::OnDraw(gdi::DeviceContext& dc) {
  if (show) show->DrawSlides(dc);
}

}  // namespace qsx
