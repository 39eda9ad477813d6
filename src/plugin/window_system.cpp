/*
 * Decides which window server an instance's view is made on, which window is its parent and what
 * area it fills. NPP_SetWindow calls UseWindowSystemOf for a new window before the view is
 * created, since CreateInstanceView then takes the parent from ViewParentOf; a repeated window
 * only goes through FitViewArea. Outside Windows these steps share a map from instance record to
 * embedded X window, which ForgetWindowSystem and ShutDownWindowSystems empty.
 */
#include "plugin/window_system.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "platform/ui/window_server.h"
#include "plugin/plugin_entry.h"

#if !defined(_WIN32)
#include "platform/ui/x_embedding.h"
#endif

namespace qsx {

namespace {

// Sizes above 2147483647 become that value; a plain cast would turn them negative.
int32_t ClampToInt(uint32_t value) {
  return static_cast<int32_t>(
      std::min<uint32_t>(value, static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
}

#if !defined(_WIN32)
// The windows embedded in the browser's sockets, by instance record.
struct Embedded {
  uint32_t socket = 0;
  std::unique_ptr<ui::XEmbedding> embedding;
};
// Keyed by the record's address, so an entry must go before its record is freed, as NPP_Destroy
// does; otherwise a new record at the same address would find the old embedding.
std::map<const PluginInstance*, Embedded>& Embeddings() {
  static std::map<const PluginInstance*, Embedded> embeddings;
  return embeddings;
}

bool BrowserSays(npapi::NPP instance, npapi::NPNVariable variable) {
  // Starts at 0, so a browser that reports success without writing an answer counts as a no.
  npapi::NPBool answer = 0;
  return NPN_GetValue(instance, variable, &answer) == npapi::NPERR_NO_ERROR && answer != 0;
}

// The browser's X display when it embeds its plug-ins in a GLib loop.
void* EmbeddingDisplay(npapi::NPP instance) {
  if (!BrowserSays(instance, npapi::NPNVSupportsXEmbedBool)) return nullptr;
  int32_t toolkit = 0;
  if (NPN_GetValue(instance, npapi::NPNVToolkit, &toolkit) != npapi::NPERR_NO_ERROR ||
      toolkit != npapi::NPNVGtk2) {
    return nullptr;
  }
  void* display = nullptr;
  if (NPN_GetValue(instance, npapi::NPNVxDisplay, &display) != npapi::NPERR_NO_ERROR)
    return nullptr;
  return display;
}
#endif

}  // namespace

bool UseWindowSystemOf(npapi::NPP instance, PluginInstance* record,
                       const npapi::NPWindow& window) {
  void* host = nullptr;
  if (NPN_GetValue(instance, npapi::NPNVqsxWindowServer, &host) == npapi::NPERR_NO_ERROR &&
      host != nullptr) {
    ui::UseServer(static_cast<ui::WindowServer*>(host));
    return true;
  }
#if !defined(_WIN32)
  const npapi::NPSetWindowCallbackStruct* info = npapi::DisplayInfoOf(window);
  void* display = info != nullptr ? EmbeddingDisplay(instance) : nullptr;
  if (display == nullptr) {
    // No browser's window can be drawn into: the views stay in the library's
    // own window manager, unseen.
    ForgetWindowSystem(record);
    return false;
  }
  // The narrowing loses nothing: NPP_SetWindow treats a handle that does not fit 32 bits as none
  // and does not come here with it.
  const auto socket = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window.window));
  // The lookup inserts an empty entry for a new record, which is why a failed embedding is erased
  // below.
  Embedded& embedded = Embeddings()[record];
  if (!embedded.embedding || embedded.socket != socket) {
    // Destroys the old embedding before the new one is made; the assignment alone would do it
    // afterwards.
    embedded.embedding.reset();
    embedded.embedding =
        ui::EmbedInXWindow(display, socket, ClampToInt(window.width), ClampToInt(window.height));
    embedded.socket = socket;
  }
  if (!embedded.embedding) {
    Embeddings().erase(record);
    return false;
  }
  ui::UseServer(ui::XWindowServer());
  return true;
#else
  (void)record;
  (void)window;
  return true;
#endif
}

ui::Hwnd ViewParentOf(const PluginInstance* record) {
  if (record == nullptr) return 0;
#if !defined(_WIN32)
  // Uses find, since operator[] would add an empty entry for a record without an embedding.
  const auto it = Embeddings().find(record);
  if (it != Embeddings().end() && it->second.embedding) return it->second.embedding->Window();
#endif
  return record->windowHandle;
}

ui::Rect FitViewArea(const PluginInstance* record) {
  if (record == nullptr || record->window == nullptr) return ui::Rect{};
  const npapi::NPWindow& w = *record->window;
  const int32_t width = ClampToInt(w.width);
  const int32_t height = ClampToInt(w.height);
#if !defined(_WIN32)
  const auto it = Embeddings().find(record);
  if (it != Embeddings().end() && it->second.embedding) {
    it->second.embedding->Resize(width, height);
    // Starts at 0, 0 because the view's parent is the embedded window itself, not the browser's.
    return ui::Rect{0, 0, width, height};
  }
#endif
  // Right and bottom are edges, not sizes: x 10 with width 300 gives 310.
  return ui::Rect{w.x, w.y, w.x + width, w.y + height};
}

void ForgetWindowSystem(const PluginInstance* record) {
#if !defined(_WIN32)
  Embeddings().erase(record);
#else
  (void)record;
#endif
}

void ShutDownWindowSystems() {
  ui::UseServer(nullptr);
#if !defined(_WIN32)
  // The embeddings are destroyed before the X side they live on is shut down.
  Embeddings().clear();
  ui::ShutDownXWindows();
#endif
}

bool WantsXEmbed(npapi::NPP instance) {
#if !defined(_WIN32)
  return ui::CanEmbedOn(EmbeddingDisplay(instance));
#else
  (void)instance;
  return false;
#endif
}

}  // namespace qsx
