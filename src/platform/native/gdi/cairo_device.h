// Inside the graphics layer: the device that draws with cairo, on an image, a
// PDF or SVG page, or a compatible bitmap. It gives the drawing calls the
// pixel rules of the platform's graphics interface (right and bottom edges
// excluded, hairlines of one device pixel, counter-clockwise arcs, bottom-up
// device-independent bitmaps).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/gdi/devices.h"
#include "platform/native/gdi/png_writer.h"
#include "platform/gdi/shape_geometry.h"

namespace qsx::gdi {

// Pixels of a compatible bitmap of an image device: an RGB image surface (a
// PDF or SVG page's bitmaps record their drawing instead, devices.h).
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
  // Made by the first WritePng and kept, with its buffers, for the next.
  std::unique_ptr<PngWriter> png;
};

// What went wrong on a document's surfaces: the first refusal, named, for the
// document to report. Shared by a page's device and its memory devices.
struct CairoErrors {
  std::string first;  // empty while nothing failed
  // The largest image drawn on the page being made: a PDF surface writes its
  // images when the page ends, and a refusal then names it.
  std::string largestImage;
  int64_t largestPixels = 0;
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
  // The document's kind for messages ("PDF", "SVG", "image"); SVG pages also
  // mark bitmaps drawn without smoothing (see VectorDocument).
  const char* kind = "image";
  std::shared_ptr<CairoErrors> errors;  // null: failures are not reported
};

// A device drawing on `target` (null surface: a memory device with no bitmap
// selected yet), answering `caps`.
std::unique_ptr<Device> CreateCairoDevice(const CairoTarget& target, const DeviceCaps& caps);

// Makes `c` the source colour of `cr`.
inline void SetColor(cairo_t* cr, ColorRef c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// Strokes `flat` (a flattened path, in user units of `cr`) with the pen where
// it can be seen on `cr`, a piece at a time: pieces of at most `maxSegments`
// segments (0: any number), the dash pattern running on from piece to piece.
// The pen's width, joins and caps are set on `cr` already.
void StrokeVisible(cairo_t* cr, const DrawState& s, const PenSpec& pen, const cairo_path_t& flat,
                   size_t maxSegments);

// An SVG page writes the location of a bitmap drawn without smoothing with this
// in front of its data; the SVG writer turns it into the rendering hint.
inline constexpr char kUnsmoothedImageMarker[] = "qsx-unsmoothed:";

// A new RGB image surface of the given size, or null when the size is refused
// (non-positive, over kMaxSurfaceSide or kPixelBudget) or memory runs out.
cairo_surface_t* CreateRgbSurface(int32_t width, int32_t height);

}  // namespace qsx::gdi
