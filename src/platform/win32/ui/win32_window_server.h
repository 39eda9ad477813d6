// The window manager of the Windows backend: the platform's own windows,
// messages, scroll bars, painting and dialogs (user32), behind the layer's
// WindowServer. Windows of the layer are of one class registered by this
// module; their messages reach the window objects through the procedure the
// layer gave. Dialogs are the platform's dialogs made from a template.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/window_server.h"

namespace qsx::ui {

class Win32WindowServer final : public WindowServer {
 public:
  Win32WindowServer();
  // Unregisters the window class: a library may be unloaded and loaded again.
  ~Win32WindowServer() override;

  Hwnd CreateWindow(const WindowSpec& params) override;
  bool DestroyWindow(Hwnd hwnd) override;
  bool IsWindow(Hwnd hwnd) const override;
  Hwnd GetParent(Hwnd hwnd) const override;
  std::vector<Hwnd> GetChildren(Hwnd hwnd) const override;
  uint32_t GetStyle(Hwnd hwnd) const override;
  uint32_t GetExStyle(Hwnd hwnd) const override;
  uint32_t GetId(Hwnd hwnd) const override;
  std::string GetClassName(Hwnd hwnd) const override;
  std::string GetWindowText(Hwnd hwnd) const override;
  bool SetWindowText(Hwnd hwnd, std::string_view text) override;
  bool GetBackground(Hwnd hwnd, ColorRef* color) const override;
  bool GetWindowRect(Hwnd hwnd, Rect* rect) const override;
  bool GetClientRect(Hwnd hwnd, Rect* rect) const override;
  bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height,
                  bool repaint) override;
  bool ShowWindow(Hwnd hwnd, bool show) override;
  bool IsWindowVisible(Hwnd hwnd) const override;
  Hwnd SetFocus(Hwnd hwnd) override;
  Hwnd GetFocus() const override;
  bool EnableWindow(Hwnd hwnd, bool enable) override;

  bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) override;
  bool ValidateRect(Hwnd hwnd, const Rect* rect) override;
  bool GetUpdateRect(Hwnd hwnd, Rect* rect) const override;
  bool UpdateWindow(Hwnd hwnd) override;
  bool RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags) override;
  bool BeginPaint(Hwnd hwnd, PaintInfo* info) override;
  void EndPaint(Hwnd hwnd) override;
  bool ScrollWindow(Hwnd hwnd, int32_t dx, int32_t dy) override;

  int32_t SetScrollInfo(Hwnd hwnd, int32_t bar, const ScrollInfo& info, bool redraw) override;
  bool GetScrollInfo(Hwnd hwnd, int32_t bar, ScrollInfo* info) const override;
  bool ShowScrollBar(Hwnd hwnd, int32_t bar, bool show) override;
  // The thumb follows the user's mouse; nothing else can move it.
  bool DragThumb(Hwnd hwnd, int32_t bar, int32_t pos) override;

  bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) override;
  LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) override;
  bool PeekMessage(Msg* msg, Hwnd filter, uint32_t flags) override;
  LResult DispatchMessage(const Msg& msg) override;
  bool WaitForInput() override;
  uint32_t GetTickCount() override;

  // The platform's dialog manager makes the dialog from the template (in
  // dialog units of its font) and translates its keys (Escape, Return, Tab).
  Hwnd CreateDialog(const WindowSpec& spec, const DialogTemplate& dialogTemplate,
                    const gdi::Font* font) override;
  bool IsDialogMessage(Hwnd dialog, const Msg& msg) override;

  int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     uint32_t style) override;

  bool WriteWindowPng(Hwnd hwnd, const std::string& path) const override;

  struct Paint;

 private:
  std::map<Hwnd, std::unique_ptr<Paint>> paints_;
};

// The window manager of this module (the Windows backend's).
Win32WindowServer& PlatformServer();

}  // namespace qsx::ui
