// A browser for the plug-in library, as the tests and the qsx command need one:
// it loads the library as a browser does (the backend's loader, plugin_library.h;
// the exported entry points),
// offers its own table of browser services, keeps a window system of its own
// (a headless window manager) with browser windows in it, and drives instances
// through the library's plug-in table.
//
// The library carries its own copy of the window layer; it reaches the
// browser's windows through the window manager the host answers to the value
// NPNVqsxWindowServer of its services, so both sides work on the same windows
// while the library exports nothing but its entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/npapi/plugin_library.h"
#include "platform/npapi/types.h"
#include "platform/ui/headless_window_server.h"

namespace qsx::npapi {

class BrowserHost {
 public:
  // One instance as the browser holds it: the instance record, the window and
  // stream it hands over.
  struct Instance {
    NPP_t npp;
    NPWindow window;
    NPStream stream;
    std::string url;
  };

  // What the plug-in asked of the browser's services.
  struct Counters {
    int32_t memAllocCalls = 0;
    int32_t memFreeCalls = 0;
    int32_t javaEnvCalls = 0;
    int64_t liveBlocks = 0;  // allocated and not yet freed
  };

  // Null, with the reason in `error`, when the library cannot be loaded or lacks
  // one of its entry points. One host at a time: the browser services reach the
  // host that was loaded last.
  static std::unique_ptr<BrowserHost> Load(const std::string& libraryPath, std::string* error);
  // Destroys the instances left, shuts the library down if it was initialised
  // and unloads it.
  ~BrowserHost();
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  // --- the library's exports ---------------------------------------------------
  // Into the host's own plug-in table (its size set, its slots cleared).
  NPError GetEntryPoints();
  NPError GetEntryPoints(NPPluginFuncs* table);
  // The host's browser table with this version (major in the high byte), as
  // Windows' browsers hand it over: after GetEntryPoints, without the
  // plug-in's table.
  NPError Initialize(uint16_t version);
  // NP_Initialize with these tables; a plug-in table only for the other browsers' sequence.
  NPError Initialize(NPNetscapeFuncs* table, NPPluginFuncs* pluginTable = nullptr);
  // As the other browsers start a plug-in: NP_Initialize with the host's
  // browser table and its plug-in table (size set, slots cleared) to fill.
  NPError InitializeWithTable(uint16_t version);
  NPError Shutdown();
  const char* MimeDescription() const;
  NPError GetValue(NPPVariable variable, void* value) const;
  NPPluginFuncs& PluginTable() { return pluginTable_; }
  NPNetscapeFuncs& BrowserTable() { return browserTable_; }

  // --- the window system -------------------------------------------------------
  ui::HeadlessWindowServer& Windows() { return windows_; }
  // A top-level browser window whose client area is width x height, painted in
  // kPageColor where no plug-in draws. 0 when it cannot be made.
  ui::Hwnd CreateBrowserWindow(int32_t width, int32_t height);
  // An NPWindow for the whole client area of `hwnd` (or `area` of it), with the
  // window system's display information.
  NPWindow WindowFor(ui::Hwnd hwnd, std::optional<ui::Rect> area = std::nullopt);
  // The plug-in's window in `browserWindow`: its child named "QX_NETSCAPE"; 0
  // when there is none.
  ui::Hwnd FindPluginWindow(ui::Hwnd browserWindow) const;
  // Dispatches what is pending (posted messages, then paints).
  int32_t PumpMessages();
  bool Screenshot(ui::Hwnd hwnd, const std::string& pngPath) const;

  // --- instances ---------------------------------------------------------------
  // NPP_New; the instance is kept by the host until Destroy.
  Instance* NewInstance(uint16_t mode = NP_EMBED, NPError* result = nullptr);
  // NPP_SetWindow with `instance.window` set to WindowFor(hwnd, area).
  NPError SetWindow(Instance& instance, ui::Hwnd hwnd, std::optional<ui::Rect> area = std::nullopt);
  // NPP_SetWindow with the given window (null allowed); it must outlive its use.
  NPError SetWindow(Instance& instance, NPWindow* window);
  NPError NewStream(Instance& instance, const char* mimeType, uint16_t* streamType);
  int32_t WriteReady(Instance& instance);
  int32_t Write(Instance& instance, int32_t offset, std::span<const uint8_t> bytes);
  void StreamAsFile(Instance& instance, const char* location);
  NPError DestroyStream(Instance& instance, NPReason reason = NPRES_DONE);
  // A downloaded file as a browser delivers it: a new stream, its bytes pushed
  // through write in blocks, the local file's location, the end of the stream.
  // `location` null: the file-URL form of `path`.
  NPError DeliverFile(Instance& instance, const std::string& path, const char* location = nullptr);
  void Print(Instance& instance, NPPrint* printInfo);
  // NPP_Destroy; the instance is gone afterwards.
  NPError Destroy(Instance* instance);

  // --- the browser services ----------------------------------------------------
  Counters& Count() { return counters_; }
  // Whether NPN_GetValue answers NPNVqsxWindowServer (by default it does);
  // without it the host is a browser that hands over only its windows and
  // their display information.
  void AnswerWindowServer(bool answer) { answerWindowServer_ = answer; }
  // The display information every NPWindow of the host points to.
  NPSetWindowCallbackStruct& DisplayInfo() { return display_; }
  // The next `n` allocations succeed, later ones fail (-1: all succeed).
  void LimitAllocations(int32_t n) { allocationsLeft_ = n; }

  // The location of a local file as the browser hands it to the plug-in: bytes
  // a file URL cannot hold literally (blanks, controls, bytes from 0x80) as
  // %XX. None for a path that cannot survive the plug-in's decoding: one with a
  // "%" (every "%" is decoded again), or one with a "|" that needs escapes.
  static std::optional<std::string> FileLocation(const std::string& path);

  // The colour of the page around the plug-in.
  static constexpr ui::ColorRef kPageColor = 0xC0C0C0;

 private:
  BrowserHost();
  void FillBrowserTable(uint16_t version);

  static void* MemAlloc(uint32_t size);
  static void MemFree(void* ptr);
  static JRIEnv* GetJavaEnv();
  static NPError GetBrowserValue(NPP instance, NPNVariable variable, void* value);

  std::unique_ptr<PluginLibrary> library_;
  NP_GetEntryPointsFunc getEntryPoints_ = nullptr;
  NP_InitializeFunc initialize_ = nullptr;
  NP_ShutdownFunc shutdown_ = nullptr;
  NP_GetMIMEDescriptionFunc getMimeDescription_ = nullptr;
  NP_GetValueFunc getValue_ = nullptr;
  bool initialized_ = false;

  NPPluginFuncs pluginTable_;
  NPNetscapeFuncs browserTable_;
  ui::HeadlessWindowServer windows_;
  NPSetWindowCallbackStruct display_;
  std::vector<std::unique_ptr<Instance>> instances_;
  Counters counters_;
  int32_t allocationsLeft_ = -1;
  bool answerWindowServer_ = true;
};

}  // namespace qsx::npapi
