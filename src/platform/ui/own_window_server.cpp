// The window manager a module makes for itself when it was handed none: a
// headless one, whose windows no one sees. A backend on a platform with its
// own window system (win32) replaces this file.
#include "platform/ui/headless_window_server.h"

namespace qsx::ui {

WindowServer& OwnWindowServer() {
  static HeadlessWindowServer* const server = [] {
    static HeadlessWindowServer own;
    own.SetShowsWindows(false);
    return &own;
  }();
  return *server;
}

}  // namespace qsx::ui
