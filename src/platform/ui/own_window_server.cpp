// The window manager a module makes for itself when it was handed none: a
// headless one. A backend on a platform with its own window system (win32)
// replaces this file.
#include "platform/ui/headless_window_server.h"

namespace qsx::ui {

WindowServer& OwnWindowServer() {
  static HeadlessWindowServer server;
  return server;
}

}  // namespace qsx::ui
