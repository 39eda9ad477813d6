// The exported names of the plug-in library on Windows: the three entry points
// a browser looks up after loading it, with the platform's calling convention
// for them (stdcall), exported under their plain names by npqsx32.def.
#include "platform/npapi/types.h"
#include "plugin/plugin_entry.h"

using qsx::npapi::NPError;

extern "C" {

NPError __stdcall NP_GetEntryPoints(qsx::npapi::NPPluginFuncs* pluginFuncs) {
  return qsx::NP_GetEntryPoints(pluginFuncs);
}

NPError __stdcall NP_Initialize(qsx::npapi::NPNetscapeFuncs* browserFuncs) {
  return qsx::NP_Initialize(browserFuncs);
}

NPError __stdcall NP_Shutdown() { return qsx::NP_Shutdown(); }

}  // extern "C"
