#include "plugin/plugin_instance.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "plugin/file_location.h"
#include "plugin/plugin_entry.h"
#include "plugin/window_system.h"
#include "view/plugin_view.h"

namespace qsx {

namespace {

using npapi::NPError;

PluginInstance* RecordOf(npapi::NPP instance) {
  return instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
}

// The window handle an NPWindow carries; 0 when there is none. A value that does
// not fit a handle of the window system is no handle either.
uint32_t HandleOf(const npapi::NPWindow* window) {
  if (window == nullptr) return 0;
  const auto value = reinterpret_cast<uintptr_t>(window->window);
  return value <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

int32_t CreateInstanceView(PluginInstance* record) {
  if (record == nullptr || record->fileName == nullptr) return 0;
  DestroyInstanceView(record);
  // A view that cannot be allocated leaves the instance without one.
  record->view = new (std::nothrow) PluginView();
  if (record->view == nullptr) return 0;
  // A failure keeps the view object: without a window when the parent is
  // missing, empty when the show did not load.
  return record->view->CreateAndLoad(ViewParentOf(record), record->fileName);
}

int32_t DestroyInstanceView(PluginInstance* record) {
  if (record == nullptr || record->view == nullptr) return 0;
  delete record->view;
  record->view = nullptr;
  return 1;
}

int32_t FitInstanceView(PluginInstance* record) {
  if (record == nullptr || record->view == nullptr || record->window == nullptr) return 0;
  const ui::Rect area = FitViewArea(record);
  record->view->MoveWindow(area.left, area.top, area.Width(), area.Height(), true);
  return 1;
}

NPError NPP_New(npapi::NPMIMEType pluginType, npapi::NPP instance, uint16_t mode, int16_t argc,
                char* argn[], char* argv[], npapi::NPSavedData* saved) {
  (void)pluginType;
  (void)argc;
  (void)argn;
  (void)argv;
  (void)saved;
  if (instance == nullptr) return npapi::NPERR_INVALID_INSTANCE_ERROR;
  auto* record = static_cast<PluginInstance*>(NPN_MemAlloc(sizeof(PluginInstance)));
  instance->pdata = record;
  if (record == nullptr) return npapi::NPERR_OUT_OF_MEMORY_ERROR;
  record->window = nullptr;
  record->windowHandle = 0;
  record->fileName = nullptr;
  record->view = nullptr;
  record->mode = mode;
  return npapi::NPERR_NO_ERROR;
}

NPError NPP_Destroy(npapi::NPP instance, npapi::NPSavedData** save) {
  (void)save;  // no saved data
  PluginInstance* record = RecordOf(instance);
  if (record == nullptr) return npapi::NPERR_INVALID_INSTANCE_ERROR;
  delete[] record->fileName;
  record->fileName = nullptr;
  DestroyInstanceView(record);
  ForgetWindowSystem(record);
  NPN_MemFree(record);
  instance->pdata = nullptr;
  return npapi::NPERR_NO_ERROR;
}

NPError NPP_SetWindow(npapi::NPP instance, npapi::NPWindow* window) {
  PluginInstance* record = RecordOf(instance);
  if (record == nullptr) return npapi::NPERR_INVALID_INSTANCE_ERROR;
  const uint32_t handle = HandleOf(window);
  if (handle == 0) {
    record->windowHandle = 0;
    record->window = window;
    DestroyInstanceView(record);
    ForgetWindowSystem(record);
    return npapi::NPERR_NO_ERROR;
  }
  // The stored pointer, not the handle, tells a first window from a later one.
  if (record->window != nullptr && handle == record->windowHandle) {
    record->window = window;
    FitInstanceView(record);
  } else {
    // The view of the window before goes before the window it lived in.
    DestroyInstanceView(record);
    UseWindowSystemOf(instance, record, *window);
    record->window = window;
    record->windowHandle = handle;
    CreateInstanceView(record);
  }
  return npapi::NPERR_NO_ERROR;
}

NPError NPP_NewStream(npapi::NPP instance, npapi::NPMIMEType type, npapi::NPStream* stream,
                      npapi::NPBool seekable, uint16_t* stype) {
  (void)type;
  (void)stream;
  (void)seekable;
  if (instance == nullptr) return npapi::NPERR_INVALID_INSTANCE_ERROR;
  // The show is always read from the local file.
  if (stype != nullptr) *stype = npapi::NP_ASFILE;
  return npapi::NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(npapi::NPP instance, npapi::NPStream* stream, npapi::NPReason reason) {
  (void)stream;
  (void)reason;
  return instance == nullptr ? npapi::NPERR_INVALID_INSTANCE_ERROR : npapi::NPERR_NO_ERROR;
}

void NPP_StreamAsFile(npapi::NPP instance, npapi::NPStream* stream, const char* fname) {
  (void)stream;
  PluginInstance* record = RecordOf(instance);
  // A null location: the download failed.
  if (record == nullptr || fname == nullptr) return;
  const size_t length = std::strlen(fname);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return;
  std::memcpy(copy, fname, length + 1);
  // The copy is decoded in place; when memory for the decoding runs out it
  // stays undecoded and is used as it is.
  DecodeFileLocation(copy);
  delete[] record->fileName;
  record->fileName = copy;
  CreateInstanceView(record);
}

int32_t NPP_WriteReady(npapi::NPP instance, npapi::NPStream* stream) {
  (void)instance;
  (void)stream;
  return kWriteReadyBytes;
}

int32_t NPP_Write(npapi::NPP instance, npapi::NPStream* stream, int32_t offset, int32_t len,
                  void* buffer) {
  (void)instance;
  (void)stream;
  (void)offset;
  (void)buffer;
  // Accepted and dropped: the show is read from the local file.
  return len;
}

void NPP_URLNotify(npapi::NPP instance, const char* url, npapi::NPReason reason, void* notifyData) {
  (void)instance;
  (void)url;
  (void)reason;
  (void)notifyData;
}

}  // namespace qsx
