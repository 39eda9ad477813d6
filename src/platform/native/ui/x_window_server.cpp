// The layer's windows on a browser's X display: a window manager that draws
// its windows itself (ImageWindowServer) and shows each top-level window in an
// X window of its own. Its pixels go to X as they are (XPutImage) where the
// screen's visual lays pixels out as the layer's images do (true colour, 8 bits
// of red, green and blue in a 32-bit pixel: nearly every screen), else through
// cairo's Xlib surface, which converts them. (cairo's Xlib surface would send
// them through shared memory, and keeps the record of the last such upload
// when the display is closed, which the library may not leave behind in the
// browser.) A window made for a
// browser's socket is embedded in it (XEmbed: _XEMBED_INFO, then reparented
// into the socket, which maps and sizes it); any other (a dialog) is a window
// of the screen. The connection is the library's own; its events are read in
// the main loop that runs the browser (GLib's, whose functions are looked up
// in the process, never linked), and the layer's messages are dispatched from
// there too, except while a modal loop of the layer waits (it dispatches them).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <new>
#include <string>

#include "platform/native/gdi/cairo_device.h"
#include "platform/ui/headless_window_server.h"
#include "platform/ui/image_window_server.h"
#include "platform/ui/window.h"
#include "platform/ui/x_embedding.h"

namespace qsx::ui {

namespace {

// GLib's main loop, as far as the library uses it.
using GFdFunc = int (*)(int fd, int condition, void* data);
using GSourceFunc = int (*)(void* data);
constexpr int kGIoIn = 1;

struct GLibCalls {
  unsigned (*fdAdd)(int, int, GFdFunc, void*) = nullptr;
  unsigned (*idleAdd)(GSourceFunc, void*) = nullptr;
  int (*sourceRemove)(unsigned) = nullptr;
  int (*iterate)(void*, int) = nullptr;
  bool Found() const { return fdAdd && idleAdd && sourceRemove && iterate; }
};

const GLibCalls& GLib() {
  static const GLibCalls calls = [] {
    GLibCalls c;
    c.fdAdd = reinterpret_cast<decltype(c.fdAdd)>(dlsym(RTLD_DEFAULT, "g_unix_fd_add"));
    c.idleAdd = reinterpret_cast<decltype(c.idleAdd)>(dlsym(RTLD_DEFAULT, "g_idle_add"));
    c.sourceRemove =
        reinterpret_cast<decltype(c.sourceRemove)>(dlsym(RTLD_DEFAULT, "g_source_remove"));
    c.iterate =
        reinterpret_cast<decltype(c.iterate)>(dlsym(RTLD_DEFAULT, "g_main_context_iteration"));
    return c;
  }();
  return calls;
}

// The XEmbed protocol's flag of _XEMBED_INFO: the embedder maps the window.
constexpr long kXEmbedMapped = 1;

uint32_t VirtualKeyOf(KeySym key) {
  switch (key) {
    case XK_Page_Up:
    case XK_KP_Page_Up:
      return kVkPrior;
    case XK_Page_Down:
    case XK_KP_Page_Down:
      return kVkNext;
    case XK_Home:
    case XK_KP_Home:
      return kVkHome;
    case XK_End:
    case XK_KP_End:
      return kVkEnd;
    case XK_Up:
    case XK_KP_Up:
      return kVkUp;
    case XK_Down:
    case XK_KP_Down:
      return kVkDown;
    case XK_Left:
    case XK_KP_Left:
      return kVkLeft;
    case XK_Right:
    case XK_KP_Right:
      return kVkRight;
    case XK_Return:
    case XK_KP_Enter:
      return kVkReturn;
    case XK_Escape:
      return kVkEscape;
    case XK_space:
      return kVkSpace;
    default:
      return 0;
  }
}

class XlibWindowServer final : public ImageWindowServer {
 public:
  // Null when the display cannot be opened.
  static XlibWindowServer* Open(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return nullptr;
    auto* server = new (std::nothrow) XlibWindowServer(display);
    if (server == nullptr) XCloseDisplay(display);
    return server;
  }

  ~XlibWindowServer() override {
    const GLibCalls& glib = GLib();
    if (fdSource_ != 0) glib.sourceRemove(fdSource_);
    if (idleSource_ != 0) glib.sourceRemove(idleSource_);
    while (!shown_.empty()) Forget(shown_.begin()->first);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  // A top-level window in `socket`; 0 when it cannot be made.
  Hwnd Embed(::Window socket, int32_t width, int32_t height) {
    WindowSpec spec;
    spec.className = "XEmbedFrame";
    spec.style = kWsVisible | kWsClipChildren;
    spec.rect = Rect{0, 0, width, height};
    spec.proc = &FrameProc;
    spec.owner = this;
    pendingSocket_ = socket;
    const Hwnd hwnd = CreateWindow(spec);
    pendingSocket_ = 0;
    return hwnd;
  }

  bool WaitForInput() override {
    const GLibCalls& glib = GLib();
    waiting_ = true;
    if (glib.iterate != nullptr) {
      glib.iterate(nullptr, 1);
    } else {
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, -1);
    }
    ReadEvents();
    waiting_ = false;
    if (wakeAfterWait_) {
      wakeAfterWait_ = false;
      Wake();
    }
    return true;
  }

  uint32_t GetTickCount() override {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  }

  // The plug-in shows no message box of its own; one asked for is answered as
  // its first button would be.
  int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     uint32_t style) override {
    (void)owner;
    (void)text;
    (void)caption;
    return FirstButtonOf(style);
  }

 protected:
  void TopLevelMade(Hwnd hwnd) override {
    Rect rect;
    GetWindowRect(hwnd, &rect);
    const int width = std::max(rect.Width(), 1);
    const int height = std::max(rect.Height(), 1);
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask |
                            ButtonReleaseMask | Button1MotionMask;
    const ::Window xid =
        XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixmap | CWEventMask, &attributes);
    Shown shown;
    shown.xid = xid;
    shown.embedded = pendingSocket_ != 0;
    if (gc_ == nullptr) {
      shown.target =
          cairo_xlib_surface_create(display_, xid, DefaultVisual(display_, screen), width, height);
    }
    if (shown.embedded) {
      const long info[2] = {0, kXEmbedMapped};
      XChangeProperty(display_, xid, xembedInfo_, xembedInfo_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(info), 2);
      XReparentWindow(display_, xid, pendingSocket_, 0, 0);
    } else {
      const std::string title = GetWindowText(hwnd);
      XStoreName(display_, xid, title.c_str());
      XSetWMProtocols(display_, xid, &wmDelete_, 1);
      XMapWindow(display_, xid);
    }
    XFlush(display_);
    byXid_[xid] = hwnd;
    shown_[hwnd] = shown;
  }

  void TopLevelResized(Hwnd hwnd) override {
    const auto it = shown_.find(hwnd);
    if (it == shown_.end()) return;
    Rect rect;
    GetWindowRect(hwnd, &rect);
    const int width = std::max(rect.Width(), 1);
    const int height = std::max(rect.Height(), 1);
    if (it->second.target != nullptr) cairo_xlib_surface_set_size(it->second.target, width, height);
    // A size that came from X is the window's already.
    if (!configuring_) {
      XResizeWindow(display_, it->second.xid, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
      XFlush(display_);
    }
  }

  void TopLevelGone(Hwnd hwnd) override { Forget(hwnd); }

  void Presented(Hwnd topLevel, Rect area) override {
    const auto it = shown_.find(topLevel);
    gdi::Image* image = SurfaceOf(topLevel);
    if (it == shown_.end() || image == nullptr || area.IsEmpty()) return;
    cairo_surface_t* pixels = image->GetImpl().surface;
    cairo_surface_flush(pixels);
    if (it->second.target == nullptr) {
      PutPixels(it->second.xid, pixels, area);
    } else {
      cairo_t* cr = cairo_create(it->second.target);
      cairo_set_source_surface(cr, pixels, 0, 0);
      cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
      cairo_fill(cr);
      cairo_destroy(cr);
      cairo_surface_flush(it->second.target);
    }
    XFlush(display_);
  }

  void Wake() override {
    const GLibCalls& glib = GLib();
    if (idleSource_ != 0 || glib.idleAdd == nullptr) return;
    idleSource_ = glib.idleAdd(&IdlePump, this);
  }

  void Poll() override { ReadEvents(); }

 private:
  struct Shown {
    ::Window xid = 0;
    cairo_surface_t* target = nullptr;  // null: the pixels go to X as they are
    bool embedded = false;
  };

  explicit XlibWindowServer(Display* display) : display_(display) {
    xembedInfo_ = XInternAtom(display_, "_XEMBED_INFO", False);
    wmDelete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    if (TakesImagePixels()) {
      gc_ = XCreateGC(display_, RootWindow(display_, DefaultScreen(display_)), 0, nullptr);
    }
    const GLibCalls& glib = GLib();
    if (glib.fdAdd != nullptr) {
      fdSource_ = glib.fdAdd(ConnectionNumber(display_), kGIoIn, &ConnectionReady, this);
    }
  }

  static int ConnectionReady(int fd, int condition, void* data) {
    (void)fd;
    (void)condition;
    auto* self = static_cast<XlibWindowServer*>(data);
    self->ReadEvents();
    if (!self->waiting_) self->DispatchPending();
    return 1;  // the source stays
  }

  static int IdlePump(void* data) {
    auto* self = static_cast<XlibWindowServer*>(data);
    self->idleSource_ = 0;
    if (self->waiting_) {
      // The modal loop that waits dispatches; look again when it is done.
      self->wakeAfterWait_ = true;
    } else {
      self->DispatchPending();
    }
    return 0;  // once
  }

  // The frame of an embedded window: its views fill it.
  static LResult FrameProc(void* owner, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    auto& self = *static_cast<XlibWindowServer*>(owner);
    if (message == kWmSize) {
      const auto width = static_cast<int32_t>(LoWord(static_cast<uint64_t>(lParam)));
      const auto height = static_cast<int32_t>(HiWord(static_cast<uint64_t>(lParam)));
      for (const Hwnd child : self.GetChildren(hwnd)) {
        self.MoveWindow(child, 0, 0, width, height, true);
      }
      return 0;
    }
    return DefWindowProc(self, hwnd, message, wParam, lParam);
  }

  // Whether the screen's windows take the pixels of the layer's images as
  // they are: a true-colour visual of 24 bits with red, green and blue where
  // the images have them, in pixels of 32 bits.
  bool TakesImagePixels() const {
    const int screen = DefaultScreen(display_);
    const Visual* visual = DefaultVisual(display_, screen);
    if (visual == nullptr || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
      return false;
    }
    const int depth = DefaultDepth(display_, screen);
    if (depth != 24 && depth != 32) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display_, &count);
    bool fits = false;
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == depth) fits = formats[i].bits_per_pixel == 32;
    }
    if (formats != nullptr) XFree(formats);
    return fits;
  }

  // The `area` of `pixels` (an image of the layer, in the host's byte order)
  // into window `xid` at the same place.
  void PutPixels(::Window xid, cairo_surface_t* pixels, Rect area) {
    const int width = cairo_image_surface_get_width(pixels);
    const int height = cairo_image_surface_get_height(pixels);
    const Rect inside = area.Intersect(Rect{0, 0, width, height});
    unsigned char* data = cairo_image_surface_get_data(pixels);
    if (inside.IsEmpty() || data == nullptr) return;
    const int screen = DefaultScreen(display_);
    XImage* image =
        XCreateImage(display_, DefaultVisual(display_, screen),
                     static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                     reinterpret_cast<char*>(data), static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, cairo_image_surface_get_stride(pixels));
    if (image == nullptr) return;
    // The pixels are 32-bit words of the host: Xlib reorders them for the
    // server if its order differs.
    constexpr uint16_t kOne = 1;
    image->byte_order = *reinterpret_cast<const unsigned char*>(&kOne) == 1 ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel == 32) {
      XPutImage(display_, xid, gc_, image, inside.left, inside.top, inside.left, inside.top,
                static_cast<unsigned>(inside.Width()), static_cast<unsigned>(inside.Height()));
    }
    image->data = nullptr;  // the image surface's
    XDestroyImage(image);
  }

  void DispatchPending() {
    Msg msg;
    for (int i = 0; i < 10000 && PeekMessage(&msg, 0, kPmRemove); ++i) DispatchMessage(msg);
  }

  void Forget(Hwnd hwnd) {
    const auto it = shown_.find(hwnd);
    if (it == shown_.end()) return;
    if (it->second.target != nullptr) cairo_surface_destroy(it->second.target);
    XDestroyWindow(display_, it->second.xid);
    XFlush(display_);
    byXid_.erase(it->second.xid);
    shown_.erase(it);
  }

  void ReadEvents() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
    }
  }

  void Handle(const XEvent& event) {
    const auto found = byXid_.find(event.xany.window);
    if (found == byXid_.end()) return;
    const Hwnd top = found->second;
    switch (event.type) {
      case Expose: {
        const XExposeEvent& e = event.xexpose;
        Presented(top, Rect{e.x, e.y, e.x + e.width, e.y + e.height});
        break;
      }
      case ConfigureNotify: {
        const XConfigureEvent& e = event.xconfigure;
        Rect rect;
        GetWindowRect(top, &rect);
        if (e.width != rect.Width() || e.height != rect.Height()) {
          configuring_ = true;
          MoveWindow(top, 0, 0, e.width, e.height, true);
          configuring_ = false;
        }
        break;
      }
      case KeyPress: {
        // Keys reach an embedded window as the socket forwards them: sent.
        XKeyEvent copy = event.xkey;
        if (const uint32_t key = VirtualKeyOf(XLookupKeysym(&copy, 0))) KeyDown(top, key);
        break;
      }
      case ButtonPress: {
        const XButtonEvent& e = event.xbutton;
        const Point p{e.x, e.y};
        if (e.button == Button1) PointerDown(top, p);
        if (e.button == Button4) Wheel(top, p, kWheelDelta);
        if (e.button == Button5) Wheel(top, p, -kWheelDelta);
        break;
      }
      case ButtonRelease:
        if (event.xbutton.button == Button1)
          PointerUp(top, Point{event.xbutton.x, event.xbutton.y});
        break;
      case MotionNotify:
        PointerMove(top, Point{event.xmotion.x, event.xmotion.y});
        break;
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == wmDelete_)
          PostMessage(top, kWmClose, 0, 0);
        break;
      default:
        break;
    }
  }

  Display* display_;
  // Draws the images' pixels into the windows; null: cairo converts them.
  GC gc_ = nullptr;
  Atom xembedInfo_ = 0;
  Atom wmDelete_ = 0;
  std::map<Hwnd, Shown> shown_;
  std::map<::Window, Hwnd> byXid_;
  ::Window pendingSocket_ = 0;
  unsigned fdSource_ = 0;
  unsigned idleSource_ = 0;
  bool waiting_ = false;
  bool wakeAfterWait_ = false;
  bool configuring_ = false;
};

XlibWindowServer* server = nullptr;

class Embedding final : public XEmbedding {
 public:
  Embedding(XlibWindowServer& windows, Hwnd hwnd) : windows_(windows), hwnd_(hwnd) {}
  ~Embedding() override { windows_.DestroyWindow(hwnd_); }
  Hwnd Window() const override { return hwnd_; }
  void Resize(int32_t width, int32_t height) override {
    Rect rect;
    if (windows_.GetWindowRect(hwnd_, &rect) &&
        (rect.Width() != width || rect.Height() != height)) {
      windows_.MoveWindow(hwnd_, 0, 0, width, height, true);
    }
  }

 private:
  XlibWindowServer& windows_;
  Hwnd hwnd_;
};

}  // namespace

bool CanEmbedOn(void* display) {
  if (display == nullptr || !GLib().Found()) return false;
  if (server != nullptr) return true;
  server = XlibWindowServer::Open(DisplayString(static_cast<Display*>(display)));
  return server != nullptr;
}

std::unique_ptr<XEmbedding> EmbedInXWindow(void* display, uint64_t socket, int32_t width,
                                           int32_t height) {
  if (!CanEmbedOn(display) || socket == 0) return nullptr;
  const Hwnd hwnd = server->Embed(static_cast<::Window>(socket), width, height);
  if (hwnd == 0) return nullptr;
  auto embedding = std::unique_ptr<XEmbedding>(new (std::nothrow) Embedding(*server, hwnd));
  if (!embedding) server->DestroyWindow(hwnd);
  return embedding;
}

WindowServer* XWindowServer() { return server; }

void ShutDownXWindows() {
  delete server;
  server = nullptr;
}

}  // namespace qsx::ui
