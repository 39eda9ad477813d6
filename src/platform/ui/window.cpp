/*
 * Ties a C++ object to a window of the window manager and turns its messages into virtual calls. A
 * message enters at Procedure, which finds the object and records the message, goes on to
 * WindowProc and its handlers, and ends in DefWindowProc when a handler calls Default. The
 * object's handle is set by the first message or by Attach and cleared by WM_NCDESTROY. The
 * forwarding methods test it first, because the server pointer is null until a window is made.
 * PaintDC brackets one paint between BeginPaint and EndPaint.
 */
#include "platform/ui/window.h"

#include "platform/gdi/devices.h"

namespace qsx::ui {

LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  return DefWindowProc(Server(), hwnd, message, wParam, lParam);
}

LResult DefWindowProc(WindowServer& server, Hwnd hwnd, uint32_t message, WParam wParam,
                      LParam lParam) {
  switch (message) {
    case kWmPaint: {
      // Building and destroying the object is the whole default paint: it erases the background if
      // asked and ends the paint without drawing.
      PaintDC dc(server, hwnd);
      return 0;
    }
    case kWmEraseBkgnd: {
      auto* dc = reinterpret_cast<gdi::DeviceContext*>(wParam);
      ColorRef color = 0;
      // The answer 0 tells the sender that nothing was erased, here for want of a device context
      // or a background colour.
      if (dc == nullptr || !server.GetBackground(hwnd, &color)) return 0;
      const gdi::Brush brush(color);
      dc->FillRect(dc->ClipBox(), brush);
      return 1;
    }
    case kWmSetText: {
      const char* text = reinterpret_cast<const char*>(lParam);
      return server.SetWindowText(hwnd, text ? std::string_view(text) : std::string_view()) ? 1 : 0;
    }
    case kWmClose:
      server.DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

// Each early return leaves dc_ null, which OnPaint must test through Get. The destructor calls
// EndPaint in those cases too.
PaintDC::PaintDC(WindowServer& server, Hwnd hwnd) : server_(server), hwnd_(hwnd) {
  if (!server_.BeginPaint(hwnd, &info_)) return;
  if (info_.surface == nullptr || info_.update.IsEmpty()) return;
  dc_ = gdi::CreateImageDC(*info_.surface, gdi::CairoOptions{}, info_.origin, info_.clip);
  if (!dc_) return;
  dc_->SetWindow(hwnd);
  dc_->SetPaintArea(info_.update);
  if (info_.erase) {
    // Erasing goes through the window's own procedure, so a class can replace it in OnEraseBkgnd.
    // It happens before the caller can draw, or it would wipe out the drawing.
    server_.SendMessage(hwnd, kWmEraseBkgnd, reinterpret_cast<WParam>(dc_.get()), 0);
  }
}

PaintDC::~PaintDC() {
  // The device context draws into the server's image, so it goes before EndPaint closes the paint.
  dc_.reset();
  server_.EndPaint(hwnd_);
}

Window::Window() : server_(nullptr) {}

Window::~Window() {
  // The derived part is already gone here, so messages sent by this call reach Window's own
  // handlers. A class that needs its overrides during destruction must destroy the window earlier.
  if (hwnd_ != 0) server_->DestroyWindow(hwnd_);
}

bool Window::CreateEx(uint32_t exStyle, std::string_view className, std::string_view name,
                      uint32_t style, const Rect& rect, Hwnd parent, uint32_t id) {
  if (hwnd_ != 0) return false;
  WindowServer& server = Server();
  return Attach(server,
                server.CreateWindow(SpecFor(exStyle, className, name, style, rect, parent, id)));
}

WindowSpec Window::SpecFor(uint32_t exStyle, std::string_view className, std::string_view name,
                           uint32_t style, const Rect& rect, Hwnd parent, uint32_t id) {
  // Messages sent while the window is being made reach this object through
  // the procedure: it must know its window manager by then.
  server_ = &Server();
  WindowSpec params;
  params.exStyle = exStyle;
  params.className.assign(className);
  params.name.assign(name);
  params.style = style;
  params.rect = rect;
  params.parent = parent;
  params.id = id;
  params.proc = &Window::Procedure;
  params.owner = this;
  params.background = background_;
  return params;
}

bool Window::Attach(WindowServer& server, Hwnd hwnd) {
  server_ = &server;
  // A window can be destroyed by its own creation messages. The check then drops the dead handle,
  // and also the one Procedure stored if creation failed.
  hwnd_ = hwnd != 0 && server.IsWindow(hwnd) ? hwnd : 0;
  return hwnd_ != 0;
}

bool Window::DestroyWindow() { return hwnd_ != 0 && server_->DestroyWindow(hwnd_); }

LResult Window::Procedure(void* owner, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  auto* self = static_cast<Window*>(owner);
  if (self == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  // Messages sent while the window is being created come before CreateEx has
  // the handle.
  if (self->hwnd_ == 0) self->hwnd_ = hwnd;
  // Messages nest: a handler that calls UpdateWindow can receive WM_PAINT before it returns.
  // Restoring the outer message afterwards lets its later call of Default act on the right one.
  const Msg outer = self->current_;
  self->current_ = Msg{hwnd, message, wParam, lParam, 0};
  // The window manager may belong to another module: nothing thrown here may
  // reach it.
  LResult result = 0;
  try {
    result = self->WindowProc(message, wParam, lParam);
  } catch (...) {
    result = 0;
  }
  // The handle and the outer message are put back before PostNcDestroy, since the object may not
  // exist after it. From there on only the local result is used.
  if (message == kWmNcDestroy) {
    self->hwnd_ = 0;
    self->current_ = outer;
    try {
      self->PostNcDestroy();  // may delete the object
    } catch (...) {
    }
    return result;
  }
  self->current_ = outer;
  return result;
}

LResult Window::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmCreate:
      return OnCreate();
    case kWmPaint:
      OnPaint();
      return 0;
    case kWmEraseBkgnd: {
      auto* dc = reinterpret_cast<gdi::DeviceContext*>(wParam);
      return dc != nullptr && OnEraseBkgnd(*dc) ? 1 : 0;
    }
    case kWmSize:
      // Each size comes from 16 unsigned bits, so it lies between 0 and 65535.
      OnSize(static_cast<uint32_t>(wParam),
             static_cast<int32_t>(LoWord(static_cast<uint64_t>(lParam))),
             static_cast<int32_t>(HiWord(static_cast<uint64_t>(lParam))));
      return 0;
    case kWmVScroll:
      OnVScroll(LoWord(wParam), HiWord(wParam));
      return 0;
    case kWmHScroll:
      OnHScroll(LoWord(wParam), HiWord(wParam));
      return 0;
    case kWmDestroy:
      OnDestroy();
      return 0;
    default:
      return Default();
  }
}

// Passes on the message as Procedure recorded it, not the arguments a handler was given. It is
// meant to be called while a message is being handled; changed arguments passed to WindowProc do
// not reach it.
LResult Window::Default() {
  return DefWindowProc(*server_, current_.hwnd, current_.message, current_.wParam, current_.lParam);
}

bool Window::OnEraseBkgnd(gdi::DeviceContext& dc) {
  (void)dc;
  return Default() != 0;
}

void Window::OnSize(uint32_t kind, int32_t cx, int32_t cy) {
  (void)kind;
  (void)cx;
  (void)cy;
  Default();
}

Rect Window::GetClientRect() const {
  Rect r;
  if (hwnd_ != 0) server_->GetClientRect(hwnd_, &r);
  return r;
}

Rect Window::GetWindowRect() const {
  Rect r;
  if (hwnd_ != 0) server_->GetWindowRect(hwnd_, &r);
  return r;
}

bool Window::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return hwnd_ != 0 && server_->MoveWindow(hwnd_, x, y, width, height, repaint);
}

Hwnd Window::SetFocus() { return hwnd_ != 0 ? server_->SetFocus(hwnd_) : 0; }

Hwnd Window::GetParent() const { return hwnd_ != 0 ? server_->GetParent(hwnd_) : 0; }

// Without a window the style is 0, which ScrollView reads as having no scroll bars.
uint32_t Window::GetStyle() const { return hwnd_ != 0 ? server_->GetStyle(hwnd_) : 0; }

void Window::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void Window::InvalidateRect(const Rect* rect, bool erase) {
  if (hwnd_ != 0) server_->InvalidateRect(hwnd_, rect, erase);
}

bool Window::UpdateWindow() { return hwnd_ != 0 && server_->UpdateWindow(hwnd_); }

bool Window::RedrawWindow(const Rect* rect, uint32_t flags) {
  return hwnd_ != 0 && server_->RedrawWindow(hwnd_, rect, flags);
}

bool Window::SetWindowText(std::string_view text) {
  if (hwnd_ == 0) return false;
  // The message carries a bare pointer, and a string_view need not end in a zero byte. The copy
  // supplies one and lives until SendMessage returns; text after an embedded zero is lost in
  // DefWindowProc.
  const std::string copy(text);
  server_->SendMessage(hwnd_, kWmSetText, 0, reinterpret_cast<LParam>(copy.c_str()));
  return true;
}

std::string Window::GetWindowText() const {
  return hwnd_ != 0 ? server_->GetWindowText(hwnd_) : std::string{};
}

LResult Window::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  return hwnd_ != 0 ? server_->SendMessage(hwnd_, message, wParam, lParam) : 0;
}

bool Window::PostMessage(uint32_t message, WParam wParam, LParam lParam) {
  return hwnd_ != 0 && server_->PostMessage(hwnd_, message, wParam, lParam);
}

bool Window::ShowScrollBar(int32_t bar, bool show) {
  return hwnd_ != 0 && server_->ShowScrollBar(hwnd_, bar, show);
}

int32_t Window::SetScrollInfo(int32_t bar, const ScrollInfo& info, bool redraw) {
  return hwnd_ != 0 ? server_->SetScrollInfo(hwnd_, bar, info, redraw) : 0;
}

bool Window::GetScrollInfo(int32_t bar, ScrollInfo* info) const {
  return hwnd_ != 0 && server_->GetScrollInfo(hwnd_, bar, info);
}

// Answers 0 both for a position of 0 and when there is no window or the bar cannot be read.
int32_t Window::GetScrollPos(int32_t bar) const {
  ScrollInfo info;
  return GetScrollInfo(bar, &info) ? info.pos : 0;
}

void Window::ScrollWindow(int32_t dx, int32_t dy) {
  if (hwnd_ != 0) server_->ScrollWindow(hwnd_, dx, dy);
}

}  // namespace qsx::ui
