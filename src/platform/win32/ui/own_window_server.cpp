// The module's own window manager on Windows: the platform's.
#include "platform/ui/window_server.h"
#include "platform/win32/ui/win32_window_server.h"

namespace qsx::ui {

WindowServer& OwnWindowServer() { return PlatformServer(); }

}  // namespace qsx::ui
