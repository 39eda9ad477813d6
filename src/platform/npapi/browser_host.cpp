/*
 * Plays the browser's side of NPAPI for a plug-in library, on a window system of its own. Load
 * finds the exported functions; the plug-in's function table is then filled by GetEntryPoints or
 * InitializeWithTable, and instance and stream calls go through that table. While it is empty they
 * call nothing and report an error, zero or nothing. Calls in the other direction arrive in static
 * functions without a host argument, so they find their host, its counters and its window server
 * through activeHost. DeliverFile runs a whole stream from NewStream to DestroyStream; the
 * destructor ends instances, library and window system in that order.
 */
#include "platform/npapi/browser_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/ui/window.h"

namespace qsx::npapi {

namespace {

// The browser services reach the host through this; one host at a time.
BrowserHost* activeHost = nullptr;

constexpr char kBrowserWindowName[] = "Browser";
constexpr char kPluginWindowName[] = "QX_NETSCAPE";
// The most DeliverFile reads from the file, and so passes to the plug-in, in one Write.
constexpr size_t kDeliveryBlock = 64 * 1024;

// The owner must have been stored as a WindowServer pointer, because it is cast back from void* to
// exactly that type.
ui::LResult BrowserWindowProc(void* owner, ui::Hwnd hwnd, uint32_t message, ui::WParam wParam,
                              ui::LParam lParam) {
  return ui::DefWindowProc(*static_cast<ui::WindowServer*>(owner), hwnd, message, wParam, lParam);
}

// Clamps instead of truncating, for the 16-bit fields of NPRect: -5 becomes 0 and 70000 becomes
// 65535, where a plain cast would give 65531 and 4464.
uint16_t ToWord(int32_t v) {
  return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, std::numeric_limits<uint16_t>::max()));
}

}  // namespace

BrowserHost::BrowserHost() {
  // A window system of no display: the plug-in asks for the window manager.
  display_.type = NP_SETWINDOW;
  // The host's own window code (its browser windows) works on this window system too.
  ui::UseServer(&windows_);
}

// Returns null on failure and puts the reason in error if the caller gave one. The host becomes
// activeHost only once the required entry points are found, so a failed load leaves an earlier
// active host in place.
std::unique_ptr<BrowserHost> BrowserHost::Load(const std::string& libraryPath, std::string* error) {
  auto fail = [&](std::string reason) -> std::unique_ptr<BrowserHost> {
    if (error) *error = std::move(reason);
    return nullptr;
  };
  std::string reason = "cannot be loaded";
  std::unique_ptr<PluginLibrary> library = LoadPluginLibrary(libraryPath, &reason);
  if (library == nullptr) return fail(std::move(reason));
  std::unique_ptr<BrowserHost> host(new BrowserHost());
  auto find = [&](const char* name) { return library->EntryPoint(name); };
  host->getEntryPoints_ = reinterpret_cast<NP_GetEntryPointsFunc>(find("NP_GetEntryPoints"));
  host->initialize_ = reinterpret_cast<NP_InitializeFunc>(find("NP_Initialize"));
  host->shutdown_ = reinterpret_cast<NP_ShutdownFunc>(find("NP_Shutdown"));
  host->getMimeDescription_ =
      reinterpret_cast<NP_GetMIMEDescriptionFunc>(find("NP_GetMIMEDescription"));
  host->getValue_ = reinterpret_cast<NP_GetValueFunc>(find("NP_GetValue"));
  // Only these three are required. MimeDescription and GetValue check their own pointers and
  // answer null or an error without them.
  if (!host->getEntryPoints_ || !host->initialize_ || !host->shutdown_) {
    return fail("not a plug-in library: an entry point is missing");
  }
  host->library_ = std::move(library);
  activeHost = host.get();
  return host;
}

// The order matters: instances are destroyed while the library is still initialized, and
// activeHost stays set through Shutdown so that memory the plug-in returns there is still freed
// and counted. The library goes last, since the calls before it run its code.
BrowserHost::~BrowserHost() {
  while (!instances_.empty()) Destroy(instances_.back().get());
  if (initialized_) Shutdown();
  if (activeHost == this) activeHost = nullptr;
  ui::UseServer(nullptr);
  library_.reset();
}

// --- exports -------------------------------------------------------------------

NPError BrowserHost::GetEntryPoints() {
  pluginTable_ = NPPluginFuncs{};
  pluginTable_.size = sizeof(NPPluginFuncs);
  return GetEntryPoints(&pluginTable_);
}

NPError BrowserHost::GetEntryPoints(NPPluginFuncs* table) { return getEntryPoints_(table); }

// Clears the table first, so each browser function not set here is null to the plug-in. The
// version is the caller's choice, which lets a caller see how the library answers different ones.
void BrowserHost::FillBrowserTable(uint16_t version) {
  browserTable_ = NPNetscapeFuncs{};
  browserTable_.size = sizeof(NPNetscapeFuncs);
  browserTable_.version = version;
  browserTable_.memalloc = &BrowserHost::MemAlloc;
  browserTable_.memfree = &BrowserHost::MemFree;
  browserTable_.getJavaEnv = &BrowserHost::GetJavaEnv;
  browserTable_.getvalue = &BrowserHost::GetBrowserValue;
}

NPError BrowserHost::Initialize(uint16_t version) {
  FillBrowserTable(version);
  return Initialize(&browserTable_);
}

NPError BrowserHost::Initialize(NPNetscapeFuncs* table, NPPluginFuncs* pluginTable) {
  const NPError result = initialize_(table, pluginTable);
  // The library keeps the table even when it refuses its version.
  if (table != nullptr) initialized_ = true;
  return result;
}

// Hands over both tables in one call, so that the library can fill pluginTable_ during
// initialization rather than through GetEntryPoints.
NPError BrowserHost::InitializeWithTable(uint16_t version) {
  pluginTable_ = NPPluginFuncs{};
  pluginTable_.size = sizeof(NPPluginFuncs);
  FillBrowserTable(version);
  return Initialize(&browserTable_, &pluginTable_);
}

NPError BrowserHost::Shutdown() {
  // Cleared before the call, so that the destructor does not shut the library down a second time.
  initialized_ = false;
  return shutdown_();
}

const char* BrowserHost::MimeDescription() const {
  return getMimeDescription_ ? getMimeDescription_() : nullptr;
}

// Passes a null instance: the question is put to the library as a whole.
NPError BrowserHost::GetValue(NPPVariable variable, void* value) const {
  if (!getValue_) return NPERR_GENERIC_ERROR;
  return getValue_(nullptr, variable, value);
}

// --- windows -------------------------------------------------------------------

ui::Hwnd BrowserHost::CreateBrowserWindow(int32_t width, int32_t height) {
  ui::WindowSpec params;
  params.className = "BrowserWindow";
  params.name = kBrowserWindowName;
  params.style = ui::kWsOverlapped | ui::kWsVisible;
  params.rect = ui::Rect{0, 0, width, height};
  params.proc = &BrowserWindowProc;
  // Converted to the base class before it becomes a void*, because BrowserWindowProc casts it back
  // to that base; a pointer to the derived object need not have the same address.
  params.owner = static_cast<ui::WindowServer*>(&windows_);
  params.background = kPageColor;
  return windows_.CreateWindow(params);
}

// Without an area the plug-in gets the whole client rectangle. The clip rectangle always equals
// the area, apart from the clamping to 16 bits.
NPWindow BrowserHost::WindowFor(ui::Hwnd hwnd, std::optional<ui::Rect> area) {
  ui::Rect client;
  windows_.GetClientRect(hwnd, &client);
  const ui::Rect r = area.value_or(client);
  NPWindow window;
  window.window = reinterpret_cast<void*>(static_cast<uintptr_t>(hwnd));
  window.x = r.left;
  window.y = r.top;
  // A negative extent becomes 0; converted to unsigned it would turn into a huge width.
  window.width = static_cast<uint32_t>(std::max(r.Width(), 0));
  window.height = static_cast<uint32_t>(std::max(r.Height(), 0));
  window.clipRect = NPRect{ToWord(r.top), ToWord(r.left), ToWord(r.bottom), ToWord(r.right)};
  window.ws_info = &display_;
  window.type = NPWindowTypeWindow;
  return window;
}

ui::Hwnd BrowserHost::FindPluginWindow(ui::Hwnd browserWindow) const {
  for (ui::Hwnd child : windows_.GetChildren(browserWindow)) {
    if (windows_.GetWindowText(child) == kPluginWindowName) return child;
  }
  return 0;
}

// Returns the number of messages dispatched. A result of 10000 means the bound was reached, so
// messages may still be waiting.
int32_t BrowserHost::PumpMessages() {
  int32_t count = 0;
  ui::Msg msg;
  // Bounded, so that a window that never validates cannot hang the host.
  while (count < 10000 && windows_.PeekMessage(&msg, 0, ui::kPmRemove)) {
    windows_.DispatchMessage(msg);
    ++count;
  }
  return count;
}

bool BrowserHost::Screenshot(ui::Hwnd hwnd, const std::string& pngPath) const {
  return windows_.WriteWindowPng(hwnd, pngPath);
}

// --- instances -----------------------------------------------------------------

BrowserHost::Instance* BrowserHost::NewInstance(uint16_t mode, NPError* result) {
  // Each instance is allocated on its own, so the address of its npp, which the plug-in is given,
  // stays the same when the vector grows.
  auto instance = std::make_unique<Instance>();
  char mime[] = "application/x-QSX-viewer";
  NPError status = NPERR_INVALID_FUNCTABLE_ERROR;
  if (pluginTable_.newp) {
    status = pluginTable_.newp(mime, &instance->npp, mode, 0, nullptr, nullptr, nullptr);
  }
  if (result) *result = status;
  // The instance is kept even when the plug-in refused it, so the returned pointer is not null and
  // only result tells of the failure. It still goes through Destroy later.
  instances_.push_back(std::move(instance));
  return instances_.back().get();
}

NPError BrowserHost::SetWindow(Instance& instance, ui::Hwnd hwnd, std::optional<ui::Rect> area) {
  // The NPWindow is stored in the instance, so the pointer given to the plug-in outlives this
  // call; the next call with a window handle overwrites it.
  instance.window = WindowFor(hwnd, area);
  return SetWindow(instance, &instance.window);
}

NPError BrowserHost::SetWindow(Instance& instance, NPWindow* window) {
  if (!pluginTable_.setwindow) return NPERR_INVALID_FUNCTABLE_ERROR;
  return pluginTable_.setwindow(&instance.npp, window);
}

NPError BrowserHost::NewStream(Instance& instance, const char* mimeType, uint16_t* streamType) {
  if (!pluginTable_.newstream) return NPERR_INVALID_FUNCTABLE_ERROR;
  // NPAPI takes the type as a mutable char*, so the plug-in gets a copy, which lasts only for this
  // call.
  std::string type(mimeType ? mimeType : "");
  return pluginTable_.newstream(&instance.npp, type.data(), &instance.stream, 0, streamType);
}

int32_t BrowserHost::WriteReady(Instance& instance) {
  return pluginTable_.writeready ? pluginTable_.writeready(&instance.npp, &instance.stream) : 0;
}

// Returns -1 without a write function, which DeliverFile takes as the end of the delivery. Lengths
// above the int32_t maximum are cut to it.
int32_t BrowserHost::Write(Instance& instance, int32_t offset, std::span<const uint8_t> bytes) {
  if (!pluginTable_.write) return -1;
  const auto length = static_cast<int32_t>(
      std::min<size_t>(bytes.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
  return pluginTable_.write(&instance.npp, &instance.stream, offset, length,
                            const_cast<uint8_t*>(bytes.data()));
}

void BrowserHost::StreamAsFile(Instance& instance, const char* location) {
  if (pluginTable_.asfile) pluginTable_.asfile(&instance.npp, &instance.stream, location);
}

NPError BrowserHost::DestroyStream(Instance& instance, NPReason reason) {
  if (!pluginTable_.destroystream) return NPERR_INVALID_FUNCTABLE_ERROR;
  return pluginTable_.destroystream(&instance.npp, &instance.stream, reason);
}

NPError BrowserHost::DeliverFile(Instance& instance, const std::string& path,
                                 const char* location) {
  std::string fileLocation;
  if (location == nullptr) {
    const auto encoded = FileLocation(path);
    if (!encoded) return NPERR_INVALID_PARAM;
    fileLocation = *encoded;
    location = fileLocation.c_str();
  }
  // The instance owns the string because stream.url only points into it.
  instance.url = "file:///" + std::string(location);
  instance.stream.url = instance.url.c_str();
  uint16_t streamType = NP_NORMAL;
  const NPError status = NewStream(instance, "application/x-QSX-viewer", &streamType);
  if (status != NPERR_NO_ERROR) return status;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::vector<uint8_t> block(kDeliveryBlock);
    int64_t offset = 0;
    while (true) {
      const int32_t ready = WriteReady(instance);
      // A plug-in that reports 0 or less is still offered one byte, so the loop moves on instead
      // of waiting for it; one that reports 100000 gets at most a block of 65536.
      const size_t want = std::min<size_t>(block.size(), static_cast<size_t>(std::max(ready, 1)));
      const size_t got = std::fread(block.data(), 1, want, file);
      if (got == 0) break;
      // The offset is counted in 64 bits but handed over in 32, so past 2 GiB the plug-in sees it
      // stay at the maximum.
      const int32_t taken = Write(
          instance,
          static_cast<int32_t>(std::min<int64_t>(offset, std::numeric_limits<int32_t>::max())),
          std::span<const uint8_t>(block.data(), got));
      if (taken < 0) break;
      offset += static_cast<int64_t>(got);
    }
    std::fclose(file);
  }
  if (streamType == NP_ASFILE || streamType == NP_ASFILEONLY) StreamAsFile(instance, location);
  DestroyStream(instance, NPRES_DONE);
  return NPERR_NO_ERROR;
}

void BrowserHost::Print(Instance& instance, NPPrint* printInfo) {
  if (pluginTable_.print) pluginTable_.print(&instance.npp, printInfo);
}

NPError BrowserHost::Destroy(Instance* instance) {
  // Compares addresses without following the pointer, so null or an instance already destroyed
  // gets an error.
  const auto it = std::find_if(instances_.begin(), instances_.end(),
                               [&](const auto& owned) { return owned.get() == instance; });
  if (it == instances_.end()) return NPERR_INVALID_INSTANCE_ERROR;
  NPError status = NPERR_INVALID_FUNCTABLE_ERROR;
  if (pluginTable_.destroy) {
    NPSavedData* saved = nullptr;
    status = pluginTable_.destroy(&instance->npp, &saved);
  }
  // Removed whatever the plug-in answered, which also lets the destructor's loop come to an end.
  instances_.erase(it);
  return status;
}

// --- browser services ----------------------------------------------------------

void* BrowserHost::MemAlloc(uint32_t size) {
  BrowserHost* host = activeHost;
  if (host == nullptr) return nullptr;
  ++host->counters_.memAllocCalls;
  // Zero refuses the allocation, a positive number counts down to that, and a negative one sets no
  // limit. With 2 left, two calls get past this check and the third returns null. Refused calls
  // are counted in memAllocCalls too.
  if (host->allocationsLeft_ == 0) return nullptr;
  if (host->allocationsLeft_ > 0) --host->allocationsLeft_;
  // malloc may answer null for size 0, which the plug-in could not tell from a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) ++host->counters_.liveBlocks;
  return block;
}

void BrowserHost::MemFree(void* ptr) {
  BrowserHost* host = activeHost;
  if (host == nullptr) return;
  ++host->counters_.memFreeCalls;
  if (ptr == nullptr) return;
  // Only blocks that are not null count here, matching MemAlloc, so liveBlocks is the number not
  // yet returned.
  --host->counters_.liveBlocks;
  std::free(ptr);
}

JRIEnv* BrowserHost::GetJavaEnv() {
  if (activeHost) ++activeHost->counters_.javaEnvCalls;
  return nullptr;
}

NPError BrowserHost::GetBrowserValue(NPP instance, NPNVariable variable, void* value) {
  (void)instance;
  if (activeHost == nullptr || value == nullptr) return NPERR_INVALID_PARAM;
  switch (variable) {
    case NPNVqsxWindowServer:
      // Lets the host act as a browser that does not know this variable.
      if (!activeHost->answerWindowServer_) return NPERR_GENERIC_ERROR;
      *static_cast<ui::WindowServer**>(value) = &activeHost->windows_;
      return NPERR_NO_ERROR;
    case NPNVSupportsXEmbedBool:
      // Its windows are on no X display.
      *static_cast<NPBool*>(value) = 0;
      return NPERR_NO_ERROR;
    default:
      return NPERR_GENERIC_ERROR;
  }
}

// Percent-encodes spaces, control characters and bytes from 0x7F up; other characters stay as they
// are. Returns nothing for a path that cannot be written unambiguously, which DeliverFile reports
// as NPERR_INVALID_PARAM.
std::optional<std::string> BrowserHost::FileLocation(const std::string& path) {
  // A percent sign already in the path would look like one of the escapes written below.
  if (path.find('%') != std::string::npos) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string location;
  bool escaped = false;
  for (const char ch : path) {
    // Where char is signed, byte 0xE9 would be negative and give a wrong index into kHex; as
    // unsigned it gives 14 and 9, so "%E9".
    const auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte >= 0x7F) {
      location += '%';
      location += kHex[byte >> 4];
      location += kHex[byte & 0xF];
      escaped = true;
    } else {
      location += ch;
    }
  }
  // With an escape decoded, the plug-in takes the first bar for a drive colon.
  if (escaped && path.find('|') != std::string::npos) return std::nullopt;
  return location;
}

}  // namespace qsx::npapi
