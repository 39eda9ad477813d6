// The browser plug-in API as this system meets it: the instance and window
// records, streams, saved data, print requests, the error and stream-type
// values, and the two function tables (the plug-in's, filled by the library; the
// browser's, offered by the browser) in the API's slot order. Names follow the
// API so that the boundary reads as the API does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qsx::npapi {

using NPError = int16_t;
using NPBool = uint8_t;
using NPReason = int16_t;
using NPMIMEType = char*;
// The Java types of the API; the library has no Java class, so they stay opaque.
using JRIEnv = void;
using jref = void*;

enum NPErrorValue : NPError {
  NPERR_NO_ERROR = 0,
  NPERR_GENERIC_ERROR = 1,
  NPERR_INVALID_INSTANCE_ERROR = 2,
  NPERR_INVALID_FUNCTABLE_ERROR = 3,
  NPERR_MODULE_LOAD_FAILED_ERROR = 4,
  NPERR_OUT_OF_MEMORY_ERROR = 5,
  NPERR_INVALID_PLUGIN_ERROR = 6,
  NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
  NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
  NPERR_INVALID_PARAM = 9,
};

enum NPReasonValue : NPReason {
  NPRES_DONE = 0,
  NPRES_NETWORK_ERR = 1,
  NPRES_USER_BREAK = 2,
};

// How the plug-in wants a stream delivered.
enum NPStreamType : uint16_t {
  NP_NORMAL = 1,
  NP_SEEK = 2,
  NP_ASFILE = 3,
  NP_ASFILEONLY = 4,
};

// The mode of an instance.
enum NPMode : uint16_t {
  NP_EMBED = 1,
  NP_FULL = 2,
};

// The version of the API the library is written for: major in the high byte,
// minor in the low byte.
enum NPVersion : uint16_t {
  NP_VERSION_MAJOR = 0,
  NP_VERSION_MINOR = 9,
};

// What NP_GetValue and NPP_GetValue can be asked.
enum NPPVariable : int32_t {
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2,
  // An NPBool: whether the instance wants its window as an XEmbed socket.
  NPPVpluginNeedsXEmbed = 14,
};

// What the plug-in can ask the browser (NPN_GetValue).
enum NPNVariable : int32_t {
  NPNVxDisplay = 1,  // the browser's X Display*
  NPNVToolkit = 13,  // an NPNToolkitType: the toolkit whose main loop runs
  NPNVSupportsXEmbedBool = 14,
  // Not the API's: the window manager of the browser host of `qsx show`
  // (a ui::WindowServer*), which a browser of the API answers as unknown.
  NPNVqsxWindowServer = 0x51535801,
};

enum NPNToolkitType : int32_t {
  NPNVGtk12 = 1,
  NPNVGtk2 = 2,
};

// One instance of the plug-in: `pdata` is the plug-in's, `ndata` the browser's.
struct NPP_t {
  void* pdata = nullptr;
  void* ndata = nullptr;
};
using NPP = NPP_t*;

struct NPRect {
  uint16_t top = 0;
  uint16_t left = 0;
  uint16_t bottom = 0;
  uint16_t right = 0;
};

enum NPWindowType : int32_t {
  NPWindowTypeWindow = 1,
  NPWindowTypeDrawable = 2,
};

// The window the browser gives an instance. `window` holds the native window
// handle (on X, the window's id); `ws_info` the display information of the
// window system, which the API has only where windows belong to a window
// system apart from the platform (not on Windows, whose browsers hand over the
// record without it).
struct NPWindow {
  void* window = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  NPRect clipRect;
#if !defined(_WIN32)
  void* ws_info = nullptr;
#endif
  NPWindowType type = NPWindowTypeWindow;
};

// The display information `ws_info` points to, as an X browser hands it over:
// `display` is its X Display*, `visual` its Visual*, `colormap` an X Colormap
// (an XID, as wide as a long). None of them is anything of the library's.
enum NPCallbackType : int32_t { NP_SETWINDOW = 1 };
struct NPSetWindowCallbackStruct {
  int32_t type = NP_SETWINDOW;
  void* display = nullptr;
  void* visual = nullptr;
  unsigned long colormap = 0;  // NOLINT(runtime/int): the width of an XID
  unsigned int depth = 0;
};

#if !defined(_WIN32)
// The display information of `window`; null when it brings none.
inline const NPSetWindowCallbackStruct* DisplayInfoOf(const NPWindow& window) {
  const auto* info = static_cast<const NPSetWindowCallbackStruct*>(window.ws_info);
  return info != nullptr && info->type == NP_SETWINDOW ? info : nullptr;
}
#endif

struct NPStream {
  void* pdata = nullptr;
  void* ndata = nullptr;
  const char* url = nullptr;
  uint32_t end = 0;
  uint32_t lastmodified = 0;
  void* notifyData = nullptr;
};

struct NPSavedData {
  int32_t len = 0;
  void* buf = nullptr;
};

struct NPFullPrint {
  NPBool pluginPrinted = 0;
  NPBool printOne = 0;
  void* platformPrint = nullptr;
};

struct NPEmbedPrint {
  NPWindow window;
  void* platformPrint = nullptr;
};

struct NPPrint {
  uint16_t mode = NP_EMBED;
  union {
    NPFullPrint fullPrint;
    NPEmbedPrint embedPrint;
  } print = {NPFullPrint{}};
};

// --- the plug-in's table -------------------------------------------------------

using NPP_NewProcPtr = NPError (*)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                                   char* argn[], char* argv[], NPSavedData* saved);
using NPP_DestroyProcPtr = NPError (*)(NPP instance, NPSavedData** save);
using NPP_SetWindowProcPtr = NPError (*)(NPP instance, NPWindow* window);
using NPP_NewStreamProcPtr = NPError (*)(NPP instance, NPMIMEType type, NPStream* stream,
                                         NPBool seekable, uint16_t* stype);
using NPP_DestroyStreamProcPtr = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPP_StreamAsFileProcPtr = void (*)(NPP instance, NPStream* stream, const char* fname);
using NPP_WriteReadyProcPtr = int32_t (*)(NPP instance, NPStream* stream);
using NPP_WriteProcPtr = int32_t (*)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                                     void* buffer);
using NPP_PrintProcPtr = void (*)(NPP instance, NPPrint* platformPrint);
using NPP_HandleEventProcPtr = int16_t (*)(NPP instance, void* event);
using NPP_URLNotifyProcPtr = void (*)(NPP instance, const char* url, NPReason reason,
                                      void* notifyData);
using NPP_GetValueProcPtr = NPError (*)(NPP instance, int32_t variable, void* value);
using NPP_SetValueProcPtr = NPError (*)(NPP instance, int32_t variable, void* value);

struct NPPluginFuncs {
  uint16_t size = 0;
  uint16_t version = 0;
  NPP_NewProcPtr newp = nullptr;
  NPP_DestroyProcPtr destroy = nullptr;
  NPP_SetWindowProcPtr setwindow = nullptr;
  NPP_NewStreamProcPtr newstream = nullptr;
  NPP_DestroyStreamProcPtr destroystream = nullptr;
  NPP_StreamAsFileProcPtr asfile = nullptr;
  NPP_WriteReadyProcPtr writeready = nullptr;
  NPP_WriteProcPtr write = nullptr;
  NPP_PrintProcPtr print = nullptr;
  NPP_HandleEventProcPtr event = nullptr;
  NPP_URLNotifyProcPtr urlnotify = nullptr;
  jref javaClass = nullptr;
  NPP_GetValueProcPtr getvalue = nullptr;
  NPP_SetValueProcPtr setvalue = nullptr;
};

// --- the browser's table ------------------------------------------------------

using NPN_GetURLProcPtr = NPError (*)(NPP instance, const char* url, const char* window);
using NPN_PostURLProcPtr = NPError (*)(NPP instance, const char* url, const char* window,
                                       uint32_t len, const char* buf, NPBool file);
using NPN_RequestReadProcPtr = NPError (*)(NPStream* stream, void* rangeList);
using NPN_NewStreamProcPtr = NPError (*)(NPP instance, NPMIMEType type, const char* window,
                                         NPStream** stream);
using NPN_WriteProcPtr = int32_t (*)(NPP instance, NPStream* stream, int32_t len, void* buffer);
using NPN_DestroyStreamProcPtr = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPN_StatusProcPtr = void (*)(NPP instance, const char* message);
using NPN_UserAgentProcPtr = const char* (*)(NPP instance);
using NPN_MemAllocProcPtr = void* (*)(uint32_t size);
using NPN_MemFreeProcPtr = void (*)(void* ptr);
using NPN_MemFlushProcPtr = uint32_t (*)(uint32_t size);
using NPN_ReloadPluginsProcPtr = void (*)(NPBool reloadPages);
using NPN_GetJavaEnvProcPtr = JRIEnv* (*)();
using NPN_GetJavaPeerProcPtr = jref (*)(NPP instance);
using NPN_GetURLNotifyProcPtr = NPError (*)(NPP instance, const char* url, const char* target,
                                            void* notifyData);
using NPN_PostURLNotifyProcPtr = NPError (*)(NPP instance, const char* url, const char* target,
                                             uint32_t len, const char* buf, NPBool file,
                                             void* notifyData);
using NPN_GetValueProcPtr = NPError (*)(NPP instance, NPNVariable variable, void* value);
using NPN_SetValueProcPtr = NPError (*)(NPP instance, NPPVariable variable, void* value);
using NPN_InvalidateRectProcPtr = void (*)(NPP instance, NPRect* rect);
using NPN_InvalidateRegionProcPtr = void (*)(NPP instance, void* region);
using NPN_ForceRedrawProcPtr = void (*)(NPP instance);

struct NPNetscapeFuncs {
  uint16_t size = 0;
  uint16_t version = 0;
  NPN_GetURLProcPtr geturl = nullptr;
  NPN_PostURLProcPtr posturl = nullptr;
  NPN_RequestReadProcPtr requestread = nullptr;
  NPN_NewStreamProcPtr newstream = nullptr;
  NPN_WriteProcPtr write = nullptr;
  NPN_DestroyStreamProcPtr destroystream = nullptr;
  NPN_StatusProcPtr status = nullptr;
  NPN_UserAgentProcPtr uagent = nullptr;
  NPN_MemAllocProcPtr memalloc = nullptr;
  NPN_MemFreeProcPtr memfree = nullptr;
  NPN_MemFlushProcPtr memflush = nullptr;
  NPN_ReloadPluginsProcPtr reloadplugins = nullptr;
  NPN_GetJavaEnvProcPtr getJavaEnv = nullptr;
  NPN_GetJavaPeerProcPtr getJavaPeer = nullptr;
  NPN_GetURLNotifyProcPtr geturlnotify = nullptr;
  NPN_PostURLNotifyProcPtr posturlnotify = nullptr;
  NPN_GetValueProcPtr getvalue = nullptr;
  NPN_SetValueProcPtr setvalue = nullptr;
  NPN_InvalidateRectProcPtr invalidaterect = nullptr;
  NPN_InvalidateRegionProcPtr invalidateregion = nullptr;
  NPN_ForceRedrawProcPtr forceredraw = nullptr;
};

// Whether a table whose size field says `size` bytes holds the slot that ends
// at `slotEnd` (offsetof + sizeof of the slot).
constexpr bool TableHolds(uint16_t size, size_t slotEnd) { return size >= slotEnd; }

// The exported entry points, as a browser finds them in the library. On
// Windows NP_Initialize takes the browser's table only (the plug-in's comes
// from NP_GetEntryPoints before); elsewhere it takes both and fills the
// plug-in's itself.
using NP_GetEntryPointsFunc = NPError (*)(NPPluginFuncs* pluginFuncs);
#if defined(_WIN32)
using NP_InitializeFunc = NPError (*)(NPNetscapeFuncs* browserFuncs);
#else
using NP_InitializeFunc = NPError (*)(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
#endif
using NP_ShutdownFunc = NPError (*)();
using NP_GetMIMEDescriptionFunc = const char* (*)();
using NP_GetValueFunc = NPError (*)(void* future, NPPVariable variable, void* value);

#if !defined(_WIN32) && defined(__LP64__)
// The records as the X browsers of a 64-bit system lay them out.
static_assert(sizeof(NPWindow) == 48 && offsetof(NPWindow, ws_info) == 32 &&
              offsetof(NPWindow, type) == 40);
static_assert(sizeof(NPSetWindowCallbackStruct) == 40 &&
              offsetof(NPSetWindowCallbackStruct, display) == 8 &&
              offsetof(NPSetWindowCallbackStruct, colormap) == 24 &&
              offsetof(NPSetWindowCallbackStruct, depth) == 32);
#endif

}  // namespace qsx::npapi
