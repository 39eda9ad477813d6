// One plug-in instance: the record the library keeps in the instance's plug-in
// data, the instance operations the browser calls through the plug-in table,
// and the management of the instance's view.
#pragma once

#include <cstdint>

#include "platform/npapi/types.h"

namespace qsx {

class PluginView;

// Allocated with the browser's allocator (NPN_MemAlloc) by NPP_New and released
// with NPN_MemFree by NPP_Destroy. Byte-packed, fields in this order.
#pragma pack(push, 1)
struct PluginInstance {
  // The window description last passed to NPP_SetWindow; not owned.
  npapi::NPWindow* window;
  // The handle in that window: where the view is made; 0 while there is no
  // usable window.
  uint32_t windowHandle;
  // Embedded or full page, as NPP_New was told; nothing reads it.
  uint16_t mode;
  // The decoded path of the show file (new[]); owned; null until the file came.
  char* fileName;
  // Owned; null while there is none.
  PluginView* view;
};
#pragma pack(pop)

// The view for the record's window and file: made anew (and the show loaded
// again) when both are known. 0 when there is no file name yet or the view
// cannot be made; otherwise the view's CreateAndLoad.
int32_t CreateInstanceView(PluginInstance* record);
// 1 when a view was deleted.
int32_t DestroyInstanceView(PluginInstance* record);
// Moves the view to the stored window's rectangle and repaints it; 1 when there
// was a view and a window.
int32_t FitInstanceView(PluginInstance* record);

// The instance operations.
npapi::NPError NPP_New(npapi::NPMIMEType pluginType, npapi::NPP instance, uint16_t mode,
                       int16_t argc, char* argn[], char* argv[], npapi::NPSavedData* saved);
npapi::NPError NPP_Destroy(npapi::NPP instance, npapi::NPSavedData** save);
npapi::NPError NPP_SetWindow(npapi::NPP instance, npapi::NPWindow* window);
npapi::NPError NPP_NewStream(npapi::NPP instance, npapi::NPMIMEType type, npapi::NPStream* stream,
                             npapi::NPBool seekable, uint16_t* stype);
npapi::NPError NPP_DestroyStream(npapi::NPP instance, npapi::NPStream* stream,
                                 npapi::NPReason reason);
void NPP_StreamAsFile(npapi::NPP instance, npapi::NPStream* stream, const char* fname);
int32_t NPP_WriteReady(npapi::NPP instance, npapi::NPStream* stream);
int32_t NPP_Write(npapi::NPP instance, npapi::NPStream* stream, int32_t offset, int32_t len,
                  void* buffer);
void NPP_Print(npapi::NPP instance, npapi::NPPrint* printInfo);
void NPP_URLNotify(npapi::NPP instance, const char* url, npapi::NPReason reason, void* notifyData);

// The answer of NPP_WriteReady: every block is taken whole.
constexpr int32_t kWriteReadyBytes = 0x0FFFFFFF;

}  // namespace qsx
