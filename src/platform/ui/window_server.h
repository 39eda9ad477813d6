// The window manager: the windows of a thread with their rectangles, update
// regions, scroll bars and focus, the thread's message queue, the tick count and
// message boxes. It holds no drawing code of its windows; each window's
// procedure does that.
//
// Every loaded module (the qsx program, the plug-in library) carries its own
// copy of this layer, as it carries its own copy of the class library. The
// windows must still be shared, as they are between a browser and its plug-in:
// a WindowServer is the one window manager of the thread, reached through this
// interface of plain handles and values (never the module's own objects), and
// handed from the module that made it to the others (the plug-in asks the
// browser host of `qsx show` for its own through a value of the browser's
// services). A module that was handed none uses a window manager of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/types.h"

namespace qsx::gdi {
class Font;
class Image;
}

namespace qsx::ui {

// A window procedure: `owner` is what the creator gave with it (the class
// library's window object).
using WindowProc = LResult (*)(void* owner, Hwnd hwnd, uint32_t message, WParam wParam,
                               LParam lParam);

struct WindowSpec {
  uint32_t exStyle = 0;
  std::string className;
  std::string name;
  uint32_t style = 0;
  // In the parent's client coordinates; a top-level window's size is the size of
  // its image.
  Rect rect;
  Hwnd parent = 0;  // a child's parent; for a pop-up, its owner
  uint32_t id = 0;  // a child's control id
  WindowProc proc = nullptr;
  void* owner = nullptr;
  // The class background that erasing paints; none: erasing leaves the pixels.
  bool hasBackground = true;
  ColorRef background = kColorWindow;
};

// What BeginPaint hands out: where the window's client area lies in the image
// of its top-level window, the part of it that may be drawn, and the part that
// needs painting.
struct PaintInfo {
  gdi::Image* surface = nullptr;  // null: nothing can be drawn (an empty top-level window)
  Point origin;                   // client (0, 0) in the image
  Rect clip;                      // visible part of the client area, in image coordinates
  Rect update;                    // client coordinates
  bool erase = false;
};

struct MessageBoxRecord {
  Hwnd owner = 0;
  std::string text;
  std::string caption;
  uint32_t style = 0;
  int32_t answer = 0;
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // --- windows ---------------------------------------------------------------
  // Sends WM_CREATE (a result of -1 fails the creation) and WM_SIZE. A child
  // needs an existing parent. Answers 0 on failure.
  virtual Hwnd CreateWindow(const WindowSpec& params) = 0;
  // Sends WM_DESTROY to the window and then to its descendants, WM_NCDESTROY to
  // the descendants and last to the window; the area it covered in its parent
  // needs painting. Messages still posted to these windows are dropped.
  virtual bool DestroyWindow(Hwnd hwnd) = 0;
  virtual bool IsWindow(Hwnd hwnd) const = 0;
  virtual Hwnd GetParent(Hwnd hwnd) const = 0;
  // The children in creation order; 0 gives the top-level windows.
  virtual std::vector<Hwnd> GetChildren(Hwnd hwnd) const = 0;
  virtual uint32_t GetStyle(Hwnd hwnd) const = 0;
  virtual uint32_t GetExStyle(Hwnd hwnd) const = 0;
  virtual uint32_t GetId(Hwnd hwnd) const = 0;
  virtual std::string GetClassName(Hwnd hwnd) const = 0;
  virtual std::string GetWindowText(Hwnd hwnd) const = 0;
  // Stores the text; WM_SETTEXT's default handling calls it.
  virtual bool SetWindowText(Hwnd hwnd, std::string_view text) = 0;
  // The class background.
  virtual bool GetBackground(Hwnd hwnd, ColorRef* color) const = 0;
  // The window's rectangle in its parent's client coordinates (a top-level
  // window: at (0, 0)).
  virtual bool GetWindowRect(Hwnd hwnd, Rect* rect) const = 0;
  // (0, 0, width, height) of the client area: the window without its scroll bars.
  virtual bool GetClientRect(Hwnd hwnd, Rect* rect) const = 0;
  // Sends WM_MOVE and WM_SIZE when they change. With `repaint` the window and
  // the part of the parent it covered before need painting; without, nothing is
  // repainted.
  virtual bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height,
                          bool repaint) = 0;
  virtual bool ShowWindow(Hwnd hwnd, bool show) = 0;
  virtual bool IsWindowVisible(Hwnd hwnd) const = 0;
  // Answers the window that had the focus; sends WM_KILLFOCUS and WM_SETFOCUS.
  virtual Hwnd SetFocus(Hwnd hwnd) = 0;
  virtual Hwnd GetFocus() const = 0;

  // --- painting --------------------------------------------------------------
  // `rect` in client coordinates, null for the whole client area. Children of a
  // window without WS_CLIPCHILDREN that lie in the rectangle need painting too,
  // since the parent paints over them.
  virtual bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) = 0;
  virtual bool ValidateRect(Hwnd hwnd, const Rect* rect) = 0;
  // The bounding box of the update region; false when it is empty.
  virtual bool GetUpdateRect(Hwnd hwnd, Rect* rect) const = 0;
  // Sends WM_PAINT at once when the update region is not empty.
  virtual bool UpdateWindow(Hwnd hwnd) = 0;
  virtual bool RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags) = 0;
  // Takes the update region (the window is valid afterwards). False when the
  // window does not exist.
  virtual bool BeginPaint(Hwnd hwnd, PaintInfo* info) = 0;
  virtual void EndPaint(Hwnd hwnd) = 0;
  // Moves the client area's pixels by (dx, dy) and its children with them; the
  // part uncovered needs painting (with erasing).
  virtual bool ScrollWindow(Hwnd hwnd, int32_t dx, int32_t dy) = 0;

  // --- the window's scroll bars ----------------------------------------------
  // Answers the new position. A bar that has nothing to scroll is hidden unless
  // kSifDisableNoScroll is given; showing or hiding a bar changes the client
  // area (WM_SIZE) and makes the window need painting.
  virtual int32_t SetScrollInfo(Hwnd hwnd, int32_t bar, const ScrollInfo& info, bool redraw) = 0;
  virtual bool GetScrollInfo(Hwnd hwnd, int32_t bar, ScrollInfo* info) const = 0;
  virtual bool ShowScrollBar(Hwnd hwnd, int32_t bar, bool show) = 0;
  // What a user's drag of the thumb does: the track position is `pos` while
  // WM_VSCROLL/WM_HSCROLL with kSbThumbTrack, kSbThumbPosition and kSbEndScroll
  // are sent.
  virtual bool DragThumb(Hwnd hwnd, int32_t bar, int32_t pos) = 0;

  // --- messages --------------------------------------------------------------
  // hwnd 0 posts a message to the thread.
  virtual bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) = 0;
  virtual LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) = 0;
  // The first posted message for `filter` (0: any window or the thread);
  // without one, WM_PAINT for a window that needs painting. WM_PAINT stays until
  // the window is validated. False when there is nothing.
  virtual bool PeekMessage(Msg* msg, Hwnd filter, uint32_t flags) = 0;
  virtual LResult DispatchMessage(const Msg& msg) = 0;
  // The thread has nothing to do and would wait for input. Headless, the input
  // comes from whatever was installed to act as the user; false when nothing
  // will come.
  virtual bool WaitForInput() = 0;
  // Milliseconds since an arbitrary start, wrapping at 2^32.
  virtual uint32_t GetTickCount() = 0;
  // Whether anyone sees the windows: a display's, or a browser's that shows
  // them as the pages it draws. A module's own headless window manager shows
  // them to no one: what waits to be seen (the print run's pause before each
  // page) need not wait there.
  virtual bool ShowsWindows() const { return true; }

  // A window that is disabled takes no input from the user (kWsDisabled).
  // Answers whether it was enabled before.
  virtual bool EnableWindow(Hwnd hwnd, bool enable) = 0;

  // --- dialogs -----------------------------------------------------------------
  // Makes the window of a modal dialog (`spec`, of kDialogClass) with the
  // controls of `dialogTemplate`, whose texts are drawn in `font` (null: the
  // window system's), and sends it WM_INITDIALOG. 0 on failure.
  virtual Hwnd CreateDialog(const WindowSpec& spec, const DialogTemplate& dialogTemplate,
                            const gdi::Font* font) = 0;
  // Handles `msg` when it is a key of the dialog's keyboard interface for
  // `dialog` or one of its controls (Escape presses Cancel, Return the default
  // button); false otherwise.
  virtual bool IsDialogMessage(Hwnd dialog, const Msg& msg) = 0;

  // --- message boxes ---------------------------------------------------------
  // Shown and answered by the user (headless: recorded and answered as
  // configured, by default the first button).
  virtual int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                             uint32_t style) = 0;

  // --- screenshots -----------------------------------------------------------
  // The window as it is on screen now (its rectangle in its top-level window's
  // image), as a PNG file.
  virtual bool WriteWindowPng(Hwnd hwnd, const std::string& path) const = 0;
};

// The window manager of this module: the one handed over with UseServer, or
// else one of the module's own, made on first use.
WindowServer& Server();
// The module's own window manager: the platform's where the backend has a
// window system of its own (PlatformWindowServer), else a headless one.
WindowServer& OwnWindowServer();
// What the backend provides: the window manager of the platform's own window
// system, which every module of a process shares (Windows'); null where
// windows belong to a window system that a program opens and hands over.
WindowServer* PlatformWindowServer();
// Hands this module a window manager to use from now on (null: back to its own).
// Windows made before keep the manager they were made in.
void UseServer(WindowServer* server);

// The calls of the window manager on this module's one, for code that has a
// handle and no window object.
bool IsWindow(Hwnd hwnd);
Hwnd GetParent(Hwnd hwnd);
// False (and `rect` untouched) when there is no such window.
bool GetClientRect(Hwnd hwnd, Rect* rect);
bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase);
bool UpdateWindow(Hwnd hwnd);
bool RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags);
Hwnd SetFocus(Hwnd hwnd);
Hwnd GetFocus();
// Sends WM_SETTEXT.
bool SetWindowText(Hwnd hwnd, std::string_view text);
std::string GetWindowText(Hwnd hwnd);
Hwnd GetDlgItem(Hwnd dialog, uint32_t id);
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
bool PeekMessage(Msg* msg, Hwnd filter, uint32_t flags);
LResult DispatchMessage(const Msg& msg);
// Removes and dispatches one message; false when there was none.
bool PumpMessage();
// Dispatches messages (posted ones and paints) until none is left, at most
// `limit` of them; answers how many were dispatched.
int32_t PumpPendingMessages(int32_t limit = 10000);
uint32_t GetTickCount();
int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption, uint32_t style);

}  // namespace qsx::ui
