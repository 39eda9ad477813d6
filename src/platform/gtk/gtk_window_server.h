// The layer's windows in GTK 4 (on X11 and Wayland alike): a window manager
// that draws its windows itself (ImageWindowServer) and shows each top-level
// window's image in a widget. A top-level window with a caption (a dialog) gets
// a GTK window of its own, transient for the program's active window; one
// without is a widget for the program to place (the frame of a view), and
// follows the widget's size. Pointer, wheel and keys over the widget become the
// layer's input; the layer's messages are dispatched from GLib's main loop, and
// a modal loop of the layer runs that loop while it waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/ui/image_window_server.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace qsx::ui {

class GtkWindowServer final : public ImageWindowServer {
 public:
  GtkWindowServer();
  ~GtkWindowServer() override;

  // The widget showing top-level window `hwnd`; null when there is none.
  GtkWidget* WidgetOf(Hwnd hwnd) const;
  // Called after the layer's pending messages were dispatched from the main
  // loop (windows painted): what the program shows beside its windows
  // follows.
  void SetAfterDispatch(std::function<void()> after) { afterDispatch_ = std::move(after); }

  bool WaitForInput() override;
  uint32_t GetTickCount() override;
  // A GTK message dialog, modal for the owner's window, answered by the user.
  int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     uint32_t style) override;

  // Dispatches the layer's pending messages now (what the main loop does).
  void DispatchPending();

  struct Shown;

 protected:
  void TopLevelMade(Hwnd hwnd) override;
  void TopLevelResized(Hwnd hwnd) override;
  void TopLevelGone(Hwnd hwnd) override;
  void Presented(Hwnd topLevel, Rect area) override;
  void Wake() override;
  void Poll() override;

 private:
  static int IdlePump(void* data);

  std::map<Hwnd, Shown*> shown_;
  std::function<void()> afterDispatch_;
  unsigned idleSource_ = 0;
  int32_t waiting_ = 0;
  bool wakeAfterWait_ = false;
  bool dispatching_ = false;
};

}  // namespace qsx::ui
