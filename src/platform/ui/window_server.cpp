/*
 * Lets code that has only a window handle reach the window manager this module uses at the moment.
 * Each forwarder asks Server() afresh, so a change made by UseServer takes effect with the next
 * call. Server() prefers the manager handed over, then the platform's, then a headless one made on
 * first use. Message loops build on PumpMessage, which takes one message off the queue and
 * dispatches it.
 */
#include "platform/ui/window_server.h"

#include <string>

#include "platform/ui/headless_window_server.h"

namespace qsx::ui {

namespace {

// Borrowed: whoever hands it over keeps it alive until UseServer replaces it.
WindowServer* handedOver = nullptr;

}  // namespace

WindowServer& OwnWindowServer() {
  if (WindowServer* platform = PlatformWindowServer()) return *platform;
  // Its windows are shown to no one.
  static HeadlessWindowServer* const server = [] {
    static HeadlessWindowServer own;
    own.SetShowsWindows(false);
    return &own;
  }();
  return *server;
}

WindowServer& Server() { return handedOver ? *handedOver : OwnWindowServer(); }

void UseServer(WindowServer* server) { handedOver = server; }

bool IsWindow(Hwnd hwnd) { return Server().IsWindow(hwnd); }

Hwnd GetParent(Hwnd hwnd) { return Server().GetParent(hwnd); }

bool GetClientRect(Hwnd hwnd, Rect* rect) { return Server().GetClientRect(hwnd, rect); }

bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) {
  return Server().InvalidateRect(hwnd, rect, erase);
}

bool UpdateWindow(Hwnd hwnd) { return Server().UpdateWindow(hwnd); }

bool RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags) {
  return Server().RedrawWindow(hwnd, rect, flags);
}

Hwnd SetFocus(Hwnd hwnd) { return Server().SetFocus(hwnd); }

Hwnd GetFocus() { return Server().GetFocus(); }

bool SetWindowText(Hwnd hwnd, std::string_view text) {
  if (!Server().IsWindow(hwnd)) return false;
  // A string_view need not end in a zero byte, but the message carries a bare C string; the copy
  // lives until the send returns.
  const std::string copy(text);
  Server().SendMessage(hwnd, kWmSetText, 0, reinterpret_cast<LParam>(copy.c_str()));
  return true;
}

std::string GetWindowText(Hwnd hwnd) { return Server().GetWindowText(hwnd); }

Hwnd GetDlgItem(Hwnd dialog, uint32_t id) {
  for (Hwnd child : Server().GetChildren(dialog)) {
    // With duplicate ids the child created first wins.
    if (Server().GetId(child) == id) return child;
  }
  return 0;
}

bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  return Server().PostMessage(hwnd, message, wParam, lParam);
}

LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  return Server().SendMessage(hwnd, message, wParam, lParam);
}

bool PeekMessage(Msg* msg, Hwnd filter, uint32_t flags) {
  return Server().PeekMessage(msg, filter, flags);
}

LResult DispatchMessage(const Msg& msg) { return Server().DispatchMessage(msg); }

bool PumpMessage() {
  Msg msg;
  if (!Server().PeekMessage(&msg, 0, kPmRemove)) return false;
  Server().DispatchMessage(msg);
  return true;
}

int32_t PumpPendingMessages(int32_t limit) {
  // A window that stays invalid after its WM_PAINT yields another one each time, so the limit is
  // what ends the loop then.
  int32_t count = 0;
  while (count < limit && PumpMessage()) ++count;
  return count;
}

uint32_t GetTickCount() { return Server().GetTickCount(); }

int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption, uint32_t style) {
  return Server().MessageBox(owner, text, caption, style);
}

}  // namespace qsx::ui
