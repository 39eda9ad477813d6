// The window system an instance's view lives in. The browser host of `qsx
// show` hands over its window manager through a value of its own
// (NPNVqsxWindowServer); a browser of the X window system hands over an X
// window to embed in (XEmbed) with its X display, which the library only ever
// gives to Xlib; Windows' browsers hand over a window of the platform, which
// every module shares. Nothing the browser hands over is read as one of the
// library's own types.
#pragma once

#include "platform/npapi/types.h"
#include "platform/ui/types.h"
#include "plugin/plugin_instance.h"

namespace qsx {

// Takes the window system of `window` (usable: its handle is not 0) for the
// record's views. False when none can be had.
bool UseWindowSystemOf(npapi::NPP instance, PluginInstance* record, const npapi::NPWindow& window);
// The parent of the record's view in its window system: the browser's window,
// or the window embedded in it; 0 when there is none.
ui::Hwnd ViewParentOf(const PluginInstance* record);
// Where the view goes in its parent for the record's window: the window's
// rectangle, or all of the embedded window, which is sized to the browser's
// window first.
ui::Rect FitViewArea(const PluginInstance* record);
// The record has no window any more (or is going): its embedding goes.
void ForgetWindowSystem(const PluginInstance* record);
// The library is shut down: the browser's windows are none of its business.
void ShutDownWindowSystems();
// Whether the instance wants its window as an X socket (NPPVpluginNeedsXEmbed):
// the browser embeds (NPNVSupportsXEmbedBool), runs GLib's loop (NPNVToolkit)
// and its display can be opened.
bool WantsXEmbed(npapi::NPP instance);

}  // namespace qsx
