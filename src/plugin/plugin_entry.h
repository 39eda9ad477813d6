// The library's face towards the browser: the entry points that hand over the
// two function tables, and the browser services reached through the saved
// browser table.
#pragma once

#include <cstdint>

#include "platform/npapi/types.h"

namespace qsx {

// Fills the plug-in table (version 9, the slots from new to event) and keeps
// its address.
npapi::NPError NP_GetEntryPoints(npapi::NPPluginFuncs* pluginFuncs);
// Keeps the browser table, checks its version and, for minor versions from 9,
// fills the URL-notify and Java-class slots of the kept plug-in table. With a
// plug-in table (as browsers other than Windows' call it, without
// NP_GetEntryPoints), fills that table first as NP_GetEntryPoints does and
// then its value slot (NPP_GetValue), where the table's size holds it.
npapi::NPError NP_Initialize(npapi::NPNetscapeFuncs* browserFuncs,
                             npapi::NPPluginFuncs* pluginFuncs = nullptr);
// Forgets the browser table (and the browser's window system).
npapi::NPError NP_Shutdown();
// What browsers on Linux ask of a library: the plug-in's name and description.
npapi::NPError NP_GetValue(void* future, npapi::NPPVariable variable, void* value);
// "MIME type:extension:open-dialog name".
const char* NP_GetMIMEDescription();

// The browser services; each answers as if refused (null, nothing done) when
// there is no browser table or the table has no such slot.
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
npapi::JRIEnv* NPN_GetJavaEnv();
// NPERR_GENERIC_ERROR when the browser has no such service.
npapi::NPError NPN_GetValue(npapi::NPP instance, npapi::NPNVariable variable, void* value);

// What an instance answers about itself: the plug-in's name and description,
// and whether it wants an X socket.
npapi::NPError NPP_GetValue(npapi::NPP instance, int32_t variable, void* value);

// Highest major and lowest minor browser version taken; the minor version from
// which the browser has the URL-notify and Java-class slots.
constexpr uint16_t kHighestBrowserMajor = 0;
constexpr uint16_t kNotifySlotsMinor = 9;
constexpr uint16_t kPluginTableVersion = (npapi::NP_VERSION_MAJOR << 8) | npapi::NP_VERSION_MINOR;

}  // namespace qsx
