#include "plugin/plugin_entry.h"

#include <cstddef>

#include "plugin/plugin_instance.h"
#include "plugin/window_system.h"
#include "resources/version_info.h"

namespace qsx {

namespace {

using npapi::NPError;

// The tables the browser handed over; one copy per loaded library.
npapi::NPPluginFuncs* savedPluginTable = nullptr;
npapi::NPNetscapeFuncs* savedBrowserTable = nullptr;

// The library has no Java class.
npapi::jref NPP_GetJavaClass() { return nullptr; }

NPError NPP_Initialize() { return npapi::NPERR_NO_ERROR; }

void NPP_Shutdown() {}

// The browser table's slot, or null when the table is missing or too short to
// hold it (a browser of an older version).
template <typename Slot>
Slot BrowserSlot(Slot npapi::NPNetscapeFuncs::*slot, size_t slotEnd) {
  if (savedBrowserTable == nullptr || !npapi::TableHolds(savedBrowserTable->size, slotEnd)) {
    return nullptr;
  }
  return savedBrowserTable->*slot;
}

#define QSX_SLOT_END(member) \
  (offsetof(npapi::NPNetscapeFuncs, member) + sizeof(npapi::NPNetscapeFuncs::member))

}  // namespace

NPError NP_GetEntryPoints(npapi::NPPluginFuncs* pluginFuncs) {
  if (pluginFuncs == nullptr) return npapi::NPERR_INVALID_FUNCTABLE_ERROR;
  pluginFuncs->version = kPluginTableVersion;
  pluginFuncs->newp = &NPP_New;
  pluginFuncs->destroy = &NPP_Destroy;
  pluginFuncs->setwindow = &NPP_SetWindow;
  pluginFuncs->newstream = &NPP_NewStream;
  pluginFuncs->destroystream = &NPP_DestroyStream;
  pluginFuncs->asfile = &NPP_StreamAsFile;
  pluginFuncs->writeready = &NPP_WriteReady;
  pluginFuncs->write = &NPP_Write;
  pluginFuncs->print = &NPP_Print;
  pluginFuncs->event = nullptr;
  savedPluginTable = pluginFuncs;
  return npapi::NPERR_NO_ERROR;
}

NPError NP_Initialize(npapi::NPNetscapeFuncs* browserFuncs, npapi::NPPluginFuncs* pluginFuncs) {
  if (browserFuncs == nullptr) return npapi::NPERR_INVALID_FUNCTABLE_ERROR;
  if (pluginFuncs != nullptr) {
    const NPError filled = NP_GetEntryPoints(pluginFuncs);
    if (filled != npapi::NPERR_NO_ERROR) return filled;
    constexpr size_t kValueSlotEnd =
        offsetof(npapi::NPPluginFuncs, getvalue) + sizeof(npapi::NPPluginFuncs::getvalue);
    if (npapi::TableHolds(pluginFuncs->size, kValueSlotEnd)) pluginFuncs->getvalue = &NPP_GetValue;
  }
  // Kept before the version test, so it stays kept when the test fails.
  savedBrowserTable = browserFuncs;
  const uint16_t version = browserFuncs->version;
  if ((version >> 8) > kHighestBrowserMajor) return npapi::NPERR_INCOMPATIBLE_VERSION_ERROR;
  // Without an earlier NP_GetEntryPoints there is no plug-in table to write.
  if ((version & 0xFF) >= kNotifySlotsMinor && savedPluginTable != nullptr) {
    savedPluginTable->urlnotify = &NPP_URLNotify;
    // A class of its own would be made a global reference through the
    // browser's Java environment; the library has none, so the slot is null.
    savedPluginTable->javaClass = NPP_GetJavaClass();
  }
  return NPP_Initialize();
}

NPError NP_Shutdown() {
  NPP_Shutdown();
  // Both tables are the browser's and may go with the shutdown: a later
  // NP_Initialize writes into the plug-in table of its own NP_GetEntryPoints.
  savedBrowserTable = nullptr;
  savedPluginTable = nullptr;
  // The browser's windows are no business of the library any more.
  ShutDownWindowSystems();
  return npapi::NPERR_NO_ERROR;
}

NPError NPP_GetValue(npapi::NPP instance, int32_t variable, void* value) {
  if (variable == npapi::NPPVpluginNeedsXEmbed) {
    if (value == nullptr) return npapi::NPERR_INVALID_PARAM;
    *static_cast<npapi::NPBool*>(value) = WantsXEmbed(instance) ? 1 : 0;
    return npapi::NPERR_NO_ERROR;
  }
  return NP_GetValue(nullptr, static_cast<npapi::NPPVariable>(variable), value);
}

NPError NP_GetValue(void* future, npapi::NPPVariable variable, void* value) {
  (void)future;
  if (value == nullptr) return npapi::NPERR_INVALID_PARAM;
  std::string_view text;
  switch (variable) {
    case npapi::NPPVpluginNameString:
      text = FindVersionString("ProductName");
      break;
    case npapi::NPPVpluginDescriptionString:
      text = FindVersionString("FileDescription");
      break;
    default:
      return npapi::NPERR_INVALID_PARAM;
  }
  // The registration strings are literals: their text ends with a NUL.
  *static_cast<const char**>(value) = text.data();
  return npapi::NPERR_NO_ERROR;
}

const char* NP_GetMIMEDescription() { return MimeDescription().data(); }

void* NPN_MemAlloc(uint32_t size) {
  const auto alloc = BrowserSlot(&npapi::NPNetscapeFuncs::memalloc, QSX_SLOT_END(memalloc));
  return alloc ? alloc(size) : nullptr;
}

void NPN_MemFree(void* ptr) {
  const auto release = BrowserSlot(&npapi::NPNetscapeFuncs::memfree, QSX_SLOT_END(memfree));
  if (release && ptr) release(ptr);
}

NPError NPN_GetValue(npapi::NPP instance, npapi::NPNVariable variable, void* value) {
  const auto get = BrowserSlot(&npapi::NPNetscapeFuncs::getvalue, QSX_SLOT_END(getvalue));
  if (!get) return npapi::NPERR_GENERIC_ERROR;
  return get(instance, variable, value);
}

npapi::JRIEnv* NPN_GetJavaEnv() {
  const auto env = BrowserSlot(&npapi::NPNetscapeFuncs::getJavaEnv, QSX_SLOT_END(getJavaEnv));
  return env ? env() : nullptr;
}

}  // namespace qsx
