// JPEG files of the layer's images, through libjpeg-turbo: baseline, 8-bit
// YCbCr, the quality asked for; at quality 90 and above the colours keep the
// image's full resolution (4:4:4), below it they are halved both ways (4:2:0),
// as image tools commonly choose.
#include <cairo.h>

// clang-format off
#include <cstddef>  // size_t and FILE, which jpeglib.h needs declared before it
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/devices.h"
#include "platform/native/gdi/cairo_device.h"

namespace qsx::gdi {

namespace {

// libjpeg reports its errors through error_exit, whose default ends the
// process: here it jumps back to the writer, which answers failure.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

void Silent(j_common_ptr, int) {}

// The compression itself, kept free of objects with destructors: a jump out
// of libjpeg skips this function's frame. The file is left in `*out`
// (malloc'd by libjpeg, freed by the caller) even after a failure.
bool Compress(cairo_surface_t* surface, int quality, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = Silent;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
  info.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
  // The surface's pixels as they lie in memory: 0x00RRGGBB words.
  info.input_components = 4;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  info.in_color_space = JCS_EXT_BGRX;
#else
  info.in_color_space = JCS_EXT_XRGB;
#endif
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (quality >= 90) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&info, TRUE);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const ptrdiff_t stride = cairo_image_surface_get_stride(surface);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = data + static_cast<ptrdiff_t>(info.next_scanline) * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool Image::WritesJpeg() { return true; }

bool Image::WriteJpeg(const ByteSink& sink, int quality) const {
  if (quality < 1 || quality > 100) return false;
  cairo_surface_flush(impl_->surface);
  unsigned char* file = nullptr;
  unsigned long size = 0;
  const bool made = Compress(impl_->surface, quality, &file, &size);
  const bool written = made && sink(file, size);
  std::free(file);
  return written;
}

}  // namespace qsx::gdi
