#include "module/viewer_view.h"

#include <new>
#include <string>

#include "print/page_orientation.h"
#include "print/print_run.h"
#include "view/slide_layout.h"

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
  // The host's printer lays the pages as the slides lie: landscape for slides
  // wider than tall.
  if (show) dc.SetOrientation(PageOrientation(*show->Show()));
  RunPrintJob(&dc, show.get());
  return 0;
}

void ViewerView::OnPrepareDC(gdi::DeviceContext& dc, ui::PrintInfo* info) {
  // Without a show there is nothing to lay out or draw.
  if (!show) return;
  SetSlideScrollSizes(*this, show->GetPageCount(&dc));
  GenericViewerView::OnPrepareDC(dc, info);
}

void ViewerView::OnDraw(gdi::DeviceContext& dc) {
  if (show) DrawSlides(*show, dc);
}

}  // namespace qsx
