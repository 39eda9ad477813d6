// The device that draws on an HTML canvas (Canvas 2D, in the worker that runs
// the wasm, on an OffscreenCanvas). Calls go straight to the canvas through
// small JavaScript functions (canvas_calls.js): the canvas lives in the same
// thread as the wasm, so there is nothing to gain from batching calls into a
// buffer, and nothing the device asks of the canvas needs an answer except
// the ids of new bitmaps.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/device_context.h"

namespace qsx::gdi {

struct CanvasOptions {
  int32_t canvas = 0;  // the page's canvas id (0: the viewer's own canvas)
  int32_t width = 0;   // HORZRES / VERTRES
  int32_t height = 0;
  int32_t dpi = 96;
  bool antialias = true;
};

// A device context drawing on canvas `options.canvas`.
std::unique_ptr<DeviceContext> CreateCanvasDC(const CanvasOptions& options);

}  // namespace qsx::gdi
