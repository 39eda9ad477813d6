// Windows of the layer inside a window of another program's X display, as a
// browser of the X window system hands its plug-ins a window: the layer's
// top-level window is shown in an X window of its own that the browser's
// window (an XEmbed socket) takes in. The library opens a connection of its
// own to the browser's display and takes its events in the main loop that runs
// the browser (GLib's, found in the process: the library links no toolkit).
// What the native backend provides; other backends have none.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/window_server.h"

namespace qsx::ui {

class XEmbedding {
 public:
  virtual ~XEmbedding() = default;
  // The layer's top-level window shown in the socket: the parent of the views.
  virtual Hwnd Window() const = 0;
  // The socket's new size (the window follows the socket by itself as well).
  virtual void Resize(int32_t width, int32_t height) = 0;
};

// Whether windows can be embedded on the display `display` (an X Display* of
// the browser's, only ever handed to Xlib): the backend has X, the display's
// name can be opened, and the process runs GLib's main loop.
bool CanEmbedOn(void* display);
// A top-level window of width x height in the X window `socket` of `display`,
// in the window manager of that display (XWindowServer). Null when it cannot
// be made.
std::unique_ptr<XEmbedding> EmbedInXWindow(void* display, uint64_t socket, int32_t width,
                                           int32_t height);
// The window manager of the windows made on a browser's display; null before
// the first embedding. It stays until ShutDownXWindows.
WindowServer* XWindowServer();
// Closes the connection and leaves the main loop: the library may be unloaded
// next. Every embedding must be gone.
void ShutDownXWindows();

}  // namespace qsx::ui
