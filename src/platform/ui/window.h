// The class library's window object: a C++ object bound to one window of the
// window manager, whose messages reach its virtual handlers. Also the paint
// device context and the default handling of messages.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/device_context.h"
#include "platform/ui/window_server.h"

namespace qsx::ui {

// The default handling of a message (what a window does with what its own
// handler leaves): painting validates (and erases), erasing fills with the class
// background, WM_SETTEXT stores the text, WM_CLOSE destroys the window.
LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// The same for a window of the given window manager.
LResult DefWindowProc(WindowServer& server, Hwnd hwnd, uint32_t message, WParam wParam,
                      LParam lParam);

// BeginPaint and EndPaint around a device context for the window's client area:
// it draws into the window's top-level image, clipped to the visible client
// area; its paint area is the update region, so RectVisible answers for what is
// being painted. Without an update region (or nothing of the window on screen)
// there is no device context.
class PaintDC {
 public:
  explicit PaintDC(Hwnd hwnd) : PaintDC(Server(), hwnd) {}
  PaintDC(WindowServer& server, Hwnd hwnd);
  ~PaintDC();
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;

  gdi::DeviceContext* Get() const { return dc_.get(); }
  // Client coordinates; empty when nothing needed painting.
  const Rect& UpdateRect() const { return info_.update; }

 private:
  WindowServer& server_;
  Hwnd hwnd_;
  PaintInfo info_;
  std::unique_ptr<gdi::DeviceContext> dc_;
};

class Window {
 public:
  Window();
  // Destroys the window if it still exists.
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // `rect` in the parent's client coordinates. False when the window manager
  // refuses (no such parent, a refused size, OnCreate answering -1) or this
  // object has a window already.
  bool CreateEx(uint32_t exStyle, std::string_view className, std::string_view name, uint32_t style,
                const Rect& rect, Hwnd parent, uint32_t id);
  bool DestroyWindow();
  // 0 while the object has no window.
  Hwnd Handle() const { return hwnd_; }

  Rect GetClientRect() const;
  Rect GetWindowRect() const;
  bool MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint = true);
  Hwnd SetFocus();
  Hwnd GetParent() const;
  uint32_t GetStyle() const;
  void Invalidate(bool erase = true);
  void InvalidateRect(const Rect* rect, bool erase = true);
  bool UpdateWindow();
  bool RedrawWindow(const Rect* rect, uint32_t flags);
  bool SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  LResult SendMessage(uint32_t message, WParam wParam = 0, LParam lParam = 0);
  bool PostMessage(uint32_t message, WParam wParam = 0, LParam lParam = 0);
  bool ShowScrollBar(int32_t bar, bool show);
  int32_t SetScrollInfo(int32_t bar, const ScrollInfo& info, bool redraw = true);
  bool GetScrollInfo(int32_t bar, ScrollInfo* info) const;
  int32_t GetScrollPos(int32_t bar) const;
  void ScrollWindow(int32_t dx, int32_t dy);

 protected:
  // Every message of the window comes here first; the default routes the
  // common ones to the handlers below and the rest to Default.
  virtual LResult WindowProc(uint32_t message, WParam wParam, LParam lParam);
  // The default handling of the message being handled.
  LResult Default();
  WindowServer& GetServer() const { return *server_; }

  // What CreateEx asks the window manager for: a window bound to this object.
  // For a window made some other way (a dialog's), then handed to Attach.
  WindowSpec SpecFor(uint32_t exStyle, std::string_view className, std::string_view name,
                     uint32_t style, const Rect& rect, Hwnd parent, uint32_t id);
  // Takes `hwnd`, made by `server` from SpecFor; false (and no window) for 0.
  bool Attach(WindowServer& server, Hwnd hwnd);

  // The class background that erasing paints (set before CreateEx).
  void SetClassBackground(ColorRef color) { background_ = color; }

  virtual int32_t OnCreate() { return 0; }
  virtual void OnPaint() { Default(); }
  virtual bool OnEraseBkgnd(gdi::DeviceContext& dc);
  virtual void OnSize(uint32_t kind, int32_t cx, int32_t cy);
  virtual void OnVScroll(uint32_t code, uint32_t pos) {
    (void)code;
    (void)pos;
    Default();
  }
  virtual void OnHScroll(uint32_t code, uint32_t pos) {
    (void)code;
    (void)pos;
    Default();
  }
  virtual void OnDestroy() { Default(); }
  // After the window's last message; the object may delete itself here.
  virtual void PostNcDestroy() {}

 private:
  static LResult Procedure(void* owner, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);

  Hwnd hwnd_ = 0;
  WindowServer* server_;  // the window manager the window was made in
  ColorRef background_ = kColorWindow;
  Msg current_;
};

}  // namespace qsx::ui
