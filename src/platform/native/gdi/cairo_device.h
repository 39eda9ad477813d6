// Inside the graphics layer: the device that draws with cairo, on an image, a
// PDF or SVG page, or a compatible bitmap. It gives the drawing calls the
// pixel rules of the platform's graphics interface (right and bottom edges
// excluded, hairlines of one device pixel, counter-clockwise arcs, bottom-up
// device-independent bitmaps).
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/gdi/device_context.h"
#include "platform/gdi/devices.h"

namespace qsx::gdi {

// Pixels of a compatible bitmap: an RGB image surface.
class CairoBitmap final : public Bitmap::Storage {
 public:
  explicit CairoBitmap(cairo_surface_t* surface) : surface_(surface) {}  // takes the reference
  ~CairoBitmap() override { cairo_surface_destroy(surface_); }
  CairoBitmap(const CairoBitmap&) = delete;
  CairoBitmap& operator=(const CairoBitmap&) = delete;
  cairo_surface_t* Surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

struct Image::Impl {
  cairo_surface_t* surface = nullptr;  // CAIRO_FORMAT_RGB24
};

// Where a cairo device draws: a surface, the transform from device units to
// surface units and the part of the surface it may touch.
struct CairoTarget {
  cairo_surface_t* surface = nullptr;  // referenced by the device
  double scale = 1.0;                  // surface units per device unit
  Point origin;                        // surface position of device (0, 0), in surface units
  bool clipped = false;
  Rect clip;           // in surface units, when `clipped`
  bool raster = true;  // an image (pixel-snapped, large glyphs as paths)
};

// A device drawing on `target` (null surface: a memory device with no bitmap
// selected yet), answering `caps`.
std::unique_ptr<Device> CreateCairoDevice(const CairoTarget& target, const DeviceCaps& caps);

// Makes `c` the source colour of `cr`.
inline void SetColor(cairo_t* cr, ColorRef c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// A new RGB image surface of the given size, or null when the size is refused
// (non-positive, over kMaxSurfaceSide or kPixelBudget) or memory runs out.
cairo_surface_t* CreateRgbSurface(int32_t width, int32_t height);

}  // namespace qsx::gdi
