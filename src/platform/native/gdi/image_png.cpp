// PNG files of images: written by the layer's own writer (png_writer.h), and
// read back into images through cairo, for checking what was written.
#include <cairo.h>

#include <cstdint>
#include <fstream>
#include <new>

#include "platform/gdi/devices.h"
#include "platform/native/gdi/cairo_device.h"

namespace qsx::gdi {

namespace {

// Width and height from the PNG header, read before anything is allocated for
// the pixels.
bool PngSize(const std::string& path, int64_t* width, int64_t* height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i)
    if (head[i] != kSignature[i]) return false;
  auto be32 = [&](int at) {
    return (int64_t{head[at]} << 24) | (int64_t{head[at + 1]} << 16) |
           (int64_t{head[at + 2]} << 8) | int64_t{head[at + 3]};
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

// The image's writer, made by the first write and kept, with its buffers, for
// the next; null when memory runs out.
PngWriter* WriterOf(Image::Impl& impl) {
  try {
    if (!impl.png) impl.png = std::make_unique<PngWriter>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return impl.png.get();
}

RgbRows RowsOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  return RgbRows{cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                 cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
}

}  // namespace

bool Image::WritePng(const std::string& path, const TaskRunner& tasks) const {
  PngWriter* writer = WriterOf(*impl_);
  return writer != nullptr && writer->Write(RowsOf(impl_->surface), path, tasks);
}

bool Image::WritePng(const ByteSink& sink, const TaskRunner& tasks) const {
  PngWriter* writer = WriterOf(*impl_);
  return writer != nullptr && writer->Write(RowsOf(impl_->surface), sink, tasks);
}

std::unique_ptr<Image> Image::ReadPng(const std::string& path) {
  int64_t width = 0, height = 0;
  if (!PngSize(path, &width, &height)) return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      width * height > kPixelBudget) {
    return nullptr;
  }
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return nullptr;
  }
  std::unique_ptr<Image> image =
      Create(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
  if (image) {
    cairo_t* cr = cairo_create(image->impl_->surface);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);  // over the white the image starts with
    cairo_destroy(cr);
  }
  cairo_surface_destroy(png);
  return image;
}

}  // namespace qsx::gdi
