// PNG files of the layer's opaque images, written with libdeflate: one fixed
// filter for every row instead of a choice per row, which is where most of the
// time of a general PNG writer goes for slide images, at about the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qsx::gdi {

// The pixels of an opaque image as the layer keeps them: 32 bits per pixel,
// 0x??RRGGBB in the machine's byte order (the top byte is not read), rows
// `stride` bytes apart, top row first.
struct RgbRows {
  const uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The row filters of the PNG format (the byte before each row).
enum class PngFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct PngOptions {
  PngFilter filter = PngFilter::kUp;
  int level = 6;  // libdeflate's level, 1 (fastest) to 12
};

// Encodes images as 8-bit RGB PNG files: IHDR, sRGB, IDAT chunks, IEND. One
// writer keeps its compressor and buffers from one image to the next; it is
// not for use by two threads at once (give each thread its own).
class PngWriter {
 public:
  explicit PngWriter(const PngOptions& options = {});
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The whole file in `png` (replaced). False, with `png` empty, for a size
  // of zero or below, rows that overlap, or when memory runs out.
  bool Encode(const RgbRows& rows, std::vector<uint8_t>& png);
  // Encodes and writes the file at `path`; false when either fails.
  bool Write(const RgbRows& rows, const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qsx::gdi
