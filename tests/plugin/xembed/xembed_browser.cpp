// A browser of the X window system of the plug-in's time, as far as the
// plug-in sees one: GTK 3 with a GtkSocket for the plug-in's window, the Unix
// start (NP_Initialize with both tables), XEmbed, the show handed over as a
// file. It checks that the plug-in draws its first slide into the socket as
// `qsx show` draws it, scrolls on Page Down, follows a resize, draws a slide's
// text, and that the library unloads cleanly while the browser goes on with
// its own loop and its own fonts (under the leak checker: leaving nothing
// behind).
//   xembed_browser LIBNPQSX QSX FOLDER
// Prints one line per check; exits 0 when every check held.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/npapi/types.h"

using namespace qsx::npapi;

namespace {

Display* xdisplay = nullptr;
int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

NPError GetValue(NPP, NPNVariable variable, void* value) {
  switch (variable) {
    case NPNVxDisplay:
      *static_cast<void**>(value) = xdisplay;
      return NPERR_NO_ERROR;
    case NPNVToolkit:
      *static_cast<int32_t*>(value) = NPNVGtk2;
      return NPERR_NO_ERROR;
    case NPNVSupportsXEmbedBool:
      *static_cast<NPBool*>(value) = 1;
      return NPERR_NO_ERROR;
    default:
      return NPERR_GENERIC_ERROR;
  }
}

// Runs the main loop until `done` or the patience runs out.
bool Until(const std::function<bool()>& done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// Whether the socket shows `reference` within the web tests' tolerance (a mean
// difference per channel of 1 at most, 0.5 % of pixels off by more than 32).
bool Matches(GtkWidget* socket, const std::string& reference, std::string* why) {
  GdkPixbuf* ref = gdk_pixbuf_new_from_file(reference.c_str(), nullptr);
  GdkWindow* window = gtk_widget_get_window(socket);
  const int w = gdk_pixbuf_get_width(ref), h = gdk_pixbuf_get_height(ref);
  if (gdk_window_get_width(window) != w || gdk_window_get_height(window) != h) {
    *why = "socket " + std::to_string(gdk_window_get_width(window)) + "x" +
           std::to_string(gdk_window_get_height(window));
    g_object_unref(ref);
    return false;
  }
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, w, h);
  double sum = 0;
  long off = 0;
  const int rs = gdk_pixbuf_get_rowstride(ref), ss = gdk_pixbuf_get_rowstride(shot);
  const int rn = gdk_pixbuf_get_n_channels(ref), sn = gdk_pixbuf_get_n_channels(shot);
  const guchar* rp = gdk_pixbuf_read_pixels(ref);
  const guchar* sp = gdk_pixbuf_read_pixels(shot);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool pixelOff = false;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(rp[y * rs + x * rn + c] - sp[y * ss + x * sn + c]);
        sum += d;
        pixelOff = pixelOff || d > 32;
      }
      off += pixelOff;
    }
  }
  g_object_unref(shot);
  g_object_unref(ref);
  const double mean = sum / (3.0 * w * h), share = static_cast<double>(off) / (w * h);
  *why = "mean " + std::to_string(mean) + ", " + std::to_string(share * 100) + " % off";
  return mean <= 1.0 && share <= 0.005;
}

std::string Show(const std::string& qsx, const std::string& show, int w, int h, int lines,
                 const std::string& out) {
  const std::string command = "'" + qsx + "' show '" + show + "' -s " + std::to_string(w) + "x" +
                              std::to_string(h) + " --scroll " + std::to_string(lines) + " -o '" +
                              out + "'";
  if (std::system(command.c_str()) != 0) std::printf("FAILED: %s\n", command.c_str());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: xembed_browser LIBNPQSX QSX FOLDER\n");
    return 2;
  }
  const std::string library = argv[1], qsx = argv[2], folder = argv[3];
  const std::string show = folder + "/tour.qsx";
  if (std::system(("'" + qsx + "' --version > /dev/null").c_str()) != 0) return 2;
  // Each check's line is out before anything that follows may crash.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Without the accessibility bridge, which needs a session bus and whose start
  // in gtk_init keeps memory the leak check reports: the browser's, not the
  // plug-in's.
  setenv("NO_AT_BRIDGE", "1", 1);
  gtk_init(&argc, &argv);
  // The fonts of the browser's own pages, from fontconfig (which the plug-in's
  // text uses too), held from before the plug-in loads until after it is gone.
  FcConfig* pageConfig = FcInitLoadConfigAndFonts();
  FcPattern* sans = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(pageConfig, sans, FcMatchPattern);
  FcDefaultSubstitute(sans);
  FcResult result = FcResultNoMatch;
  FcFontSet* pageFonts = FcFontSort(pageConfig, sans, FcFalse, nullptr, &result);
  FcPatternDestroy(sans);
  xdisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* socket = gtk_socket_new();
  gtk_widget_set_size_request(socket, 500, 300);
  gtk_container_add(GTK_CONTAINER(window), socket);
  gtk_widget_show_all(window);
  Until([&] { return gtk_widget_get_realized(socket); });

  void* plugin = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  Check(plugin != nullptr, "the library loads");
  if (plugin == nullptr) return 1;
  auto initialize = reinterpret_cast<NP_InitializeFunc>(dlsym(plugin, "NP_Initialize"));
  auto shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(plugin, "NP_Shutdown"));
  NPNetscapeFuncs browser{};
  browser.size = sizeof browser;
  browser.version = 0x0013;
  browser.memalloc = [](uint32_t size) -> void* { return std::malloc(size); };
  browser.memfree = [](void* p) { std::free(p); };
  browser.getvalue = &GetValue;
  NPPluginFuncs funcs{};
  funcs.size = sizeof funcs;
  Check(initialize(&browser, &funcs) == NPERR_NO_ERROR && funcs.newp != nullptr &&
            funcs.setwindow != nullptr && funcs.getvalue != nullptr,
        "NP_Initialize fills the plug-in's table");

  NPP_t instance{};
  char mime[] = "application/x-QSX-viewer";
  Check(funcs.newp(mime, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr) == NPERR_NO_ERROR,
        "NPP_New");
  NPBool xembed = 0;
  funcs.getvalue(&instance, NPPVpluginNeedsXEmbed, &xembed);
  Check(xembed == 1, "the instance asks for XEmbed");

  GdkScreen* screen = gdk_screen_get_default();
  Visual* visual = GDK_VISUAL_XVISUAL(gdk_screen_get_system_visual(screen));
  NPSetWindowCallbackStruct info;
  info.type = NP_SETWINDOW;
  info.display = xdisplay;
  info.visual = visual;
  info.colormap = DefaultColormap(xdisplay, DefaultScreen(xdisplay));
  info.depth = static_cast<unsigned>(DefaultDepth(xdisplay, DefaultScreen(xdisplay)));
  NPWindow npwindow;
  npwindow.window =
      reinterpret_cast<void*>(static_cast<uintptr_t>(gtk_socket_get_id(GTK_SOCKET(socket))));
  npwindow.width = 500;
  npwindow.height = 300;
  npwindow.ws_info = &info;
  Check(funcs.setwindow(&instance, &npwindow) == NPERR_NO_ERROR, "NPP_SetWindow with an X display");
  NPStream stream{};
  stream.url = show.c_str();
  uint16_t type = 0;
  funcs.newstream(&instance, mime, &stream, 0, &type);
  funcs.asfile(&instance, &stream, show.c_str());
  funcs.destroystream(&instance, &stream, NPRES_DONE);

  std::string why;
  const std::string first = Show(qsx, show, 500, 300, 0, folder + "/s0.png");
  Check(Until([&] { return gtk_socket_get_plug_window(GTK_SOCKET(socket)) != nullptr; }),
        "the plug-in's window is embedded in the socket");
  bool ok = Until([&] { return Matches(socket, first, &why); });
  Check(ok, "the first slide as qsx show draws it: " + why);

  // Page Down as a socket forwards it: a key event sent to the plug's window.
  const std::string second = Show(qsx, show, 500, 300, 1, folder + "/s1.png");
  GdkWindow* plug = gtk_socket_get_plug_window(GTK_SOCKET(socket));
  XKeyEvent key{};
  key.type = KeyPress;
  key.display = xdisplay;
  key.window = GDK_WINDOW_XID(plug);
  key.root = DefaultRootWindow(xdisplay);
  key.keycode = XKeysymToKeycode(xdisplay, XK_Page_Down);
  key.same_screen = True;
  XSendEvent(xdisplay, key.window, False, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  XFlush(xdisplay);
  ok = Until([&] { return Matches(socket, second, &why); });
  Check(ok, "Page Down scrolls a slide: " + why);

  // A larger socket, and the window the browser tells the plug-in of.
  const std::string larger = Show(qsx, show, 600, 360, 0, folder + "/l0.png");
  gtk_widget_set_size_request(socket, 600, 360);
  gtk_window_resize(GTK_WINDOW(window), 600, 360);
  Until([&] { return gdk_window_get_width(gtk_widget_get_window(socket)) == 600; });
  npwindow.width = 600;
  npwindow.height = 360;
  funcs.setwindow(&instance, &npwindow);
  key.keycode = XKeysymToKeycode(xdisplay, XK_Home);
  XSendEvent(xdisplay, key.window, False, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  XFlush(xdisplay);
  ok = Until([&] { return Matches(socket, larger, &why); });
  Check(ok, "the resized view: " + why);

  // The last slide, whose text the plug-in lays out with its own fonts.
  const std::string last = Show(qsx, show, 600, 360, 14, folder + "/l14.png");
  key.keycode = XKeysymToKeycode(xdisplay, XK_End);
  XSendEvent(xdisplay, key.window, False, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  XFlush(xdisplay);
  ok = Until([&] { return Matches(socket, last, &why); });
  Check(ok, "End shows the last slide, with its text: " + why);

  Check(funcs.destroy(&instance, nullptr) == NPERR_NO_ERROR, "NPP_Destroy");
  Check(shutdown() == NPERR_NO_ERROR, "NP_Shutdown");
  Check(dlclose(plugin) == 0 && dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr,
        "the library unloads");
  // The browser goes on: nothing of the library may be left in its loop (a
  // source of the library's would run unmapped code), and its own text still
  // draws on the fonts the library used.
  bool ticked = false;
  g_timeout_add(
      200,
      +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &ticked);
  gtk_widget_queue_draw(window);
  Check(Until([&] { return ticked; }, 5), "the browser's loop runs on after the unload");
  // The library ends no one's fontconfig but its own: the browser's fonts are
  // still there (fontconfig's caches, where their names live, still mapped).
  FcChar8* file = nullptr;
  Check(pageFonts != nullptr && pageFonts->nfont > 0 &&
            FcPatternGetString(pageFonts->fonts[0], FC_FILE, 0, &file) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(file)).find('/') == 0,
        "the browser's own fonts outlive the library");
  if (pageFonts != nullptr) FcFontSetDestroy(pageFonts);
  FcConfigDestroy(pageConfig);
  gtk_widget_destroy(window);
  std::printf("%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
