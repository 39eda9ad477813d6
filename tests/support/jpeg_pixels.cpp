/*
 * Decodes a JPEG held in memory to RGB rows through libjpeg. DecodeJpeg hands the bytes to Decode,
 * where a fatal library error comes back by longjmp and ends as nullopt. Warnings are dropped, so
 * data that only raises warnings still yields pixels.
 */
#include "support/jpeg_pixels.h"

// clang-format off
#include <cstddef>  // size_t and FILE, which jpeglib.h needs declared before it
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace qsx::test {
namespace {

struct Errors {
  // Must stay the first member: JumpBack casts the library's pointer to the manager back to
  // Errors.
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<Errors*>(info->err)->back, 1);
}

void Silent(j_common_ptr, int) {}

// Kept free of objects with destructors: a jump out of libjpeg skips its frame.
bool Decode(const unsigned char* data, unsigned long size, RgbPixels* out) {
  jpeg_decompress_struct info;
  Errors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = Silent;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  // Set between header and start, since reading the header picks a default; a greyscale file then
  // also gives the three bytes a pixel that the buffer is sized for.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out->width = static_cast<int32_t>(info.output_width);
  out->height = static_cast<int32_t>(info.output_height);
  out->rgb.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * 3);
  while (info.output_scanline < info.output_height) {
    // At width 5, scanline 2 starts at byte 30; jpeg_read_scanlines advances output_scanline,
    // which ends the loop.
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<RgbPixels> DecodeJpeg(const std::string& bytes) {
  RgbPixels pixels;
  if (!Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &pixels)) {
    return std::nullopt;
  }
  return pixels;
}

}  // namespace qsx::test
