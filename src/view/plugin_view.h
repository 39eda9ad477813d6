// The window a plug-in instance shows in the browser's window: a child window
// with a vertical scroll bar that loads one show and draws all its slides one
// below the other, each exactly as tall as the client area, so that a line or a
// page of scrolling moves by one slide.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/scroll_view.h"

namespace qsx {

class ShowDocument;

class PluginView : public ui::ScrollView {
 public:
  static constexpr char kWindowName[] = "QX_NETSCAPE";
  // WS_CHILD | WS_VISIBLE | WS_VSCROLL.
  static constexpr uint32_t kWindowStyle = ui::kWsChild | ui::kWsVisible | ui::kWsVScroll;
  static constexpr uint32_t kControlId = 0;

  PluginView();
  // Deletes the show, then the window.
  ~PluginView() override;

  // Creates the window over the whole client area of `parent`, gives it the
  // focus and loads the show at `path`. 1 when the window exists and the show
  // loaded; 0 otherwise (no window for a missing parent or path; an empty window
  // for a show that did not load).
  int32_t CreateAndLoad(ui::Hwnd parent, const char* path);

  // The loaded show; null before loading and after a failed load.
  std::unique_ptr<ShowDocument> show;

 protected:
  // Sets the scroll sizes from the client area and the number of slides, then
  // applies the scroll position.
  void OnPrepareDC(gdi::DeviceContext& dc, ui::PrintInfo* info) override;
  void OnDraw(gdi::DeviceContext& dc) override;
};

}  // namespace qsx
