#include "view/plugin_view.h"

#include <new>
#include <string>

#include "document/show_document.h"
#include "view/slide_layout.h"

namespace qsx {

PluginView::PluginView() = default;

PluginView::~PluginView() { show.reset(); }

int32_t PluginView::CreateAndLoad(ui::Hwnd parent, const char* path) {
  if (parent == 0 || path == nullptr) return 0;
  try {
    ui::Rect area;
    ui::GetClientRect(parent, &area);
    // The class library's standard class for views: no class name of its own.
    if (!CreateEx(0, "", kWindowName, kWindowStyle, area, parent, kControlId)) return 0;
    SetFocus();
    show.reset(new (std::nothrow) ShowDocument());
    if (!show) return 0;
    show->owner = this;
    const uint16_t status = show->Load(std::string(path));
    if (status == 0) return 1;
  } catch (const std::bad_alloc&) {
    // As a show that did not load: the window (if any) stays, empty.
  }
  show.reset();
  return 0;
}

void PluginView::OnPrepareDC(gdi::DeviceContext& dc, ui::PrintInfo* info) {
  if (show) SetSlideScrollSizes(*this, show->GetPageCount(&dc));
  ui::ScrollView::OnPrepareDC(dc, info);
}

void PluginView::OnDraw(gdi::DeviceContext& dc) {
  if (show) DrawSlides(*show, dc);
}

}  // namespace qsx
