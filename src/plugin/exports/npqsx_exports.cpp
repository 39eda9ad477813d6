// The exported names of the plug-in library: what a browser looks up after
// loading it. Everything else in the library stays hidden.
#include "platform/npapi/types.h"
#include "plugin/plugin_entry.h"

#define QSX_EXPORT extern "C" __attribute__((visibility("default")))

using qsx::npapi::NPError;

QSX_EXPORT NPError NP_GetEntryPoints(qsx::npapi::NPPluginFuncs* pluginFuncs) {
  return qsx::NP_GetEntryPoints(pluginFuncs);
}

// As browsers other than Windows' call it: with the plug-in's table to fill.
// A null table leaves it to an NP_GetEntryPoints before, as on Windows.
QSX_EXPORT NPError NP_Initialize(qsx::npapi::NPNetscapeFuncs* browserFuncs,
                                 qsx::npapi::NPPluginFuncs* pluginFuncs) {
  return qsx::NP_Initialize(browserFuncs, pluginFuncs);
}

QSX_EXPORT NPError NP_Shutdown() { return qsx::NP_Shutdown(); }

QSX_EXPORT const char* NP_GetMIMEDescription() { return qsx::NP_GetMIMEDescription(); }

QSX_EXPORT NPError NP_GetValue(void* future, qsx::npapi::NPPVariable variable, void* value) {
  return qsx::NP_GetValue(future, variable, value);
}
