// The native platform has no window system of its own: a program that shows
// windows opens one and hands it over (the GTK one of `qsx view`, the X one of
// the plug-in in a browser); every other module works headless.
#include "platform/ui/window_server.h"

namespace qsx::ui {

WindowServer* PlatformWindowServer() { return nullptr; }

}  // namespace qsx::ui
