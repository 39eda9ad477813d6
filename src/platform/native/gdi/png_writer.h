// PNG files of the layer's opaque images, written with libdeflate: one fixed
// filter for every row instead of a choice per row, which is where most of the
// time of a general PNG writer goes for slide images, at about the same size.
//
// The rows are compressed in strips of a fixed number of rows (from the
// image's width alone), each strip a deflate stream of its own, and the
// strips joined into the one zlib stream of the file. So a large image is
// compressed on several threads at once when the caller has them, the
// buffers stay the size of a strip whatever the image, and the bytes of the
// file depend on the pixels alone: the same on one thread or many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"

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
  int level = 6;  // libdeflate's level, 0 (stored) to 12
};

// Encodes images as 8-bit RGB PNG files: IHDR, sRGB, IDAT chunks, IEND. One
// writer keeps its buffers from one image to the next; it is not for use by
// two threads at once (give each thread its own). The strips are compressed
// on the threads of `tasks` when it is given (with buffers of each thread's
// own, kept for its next strip), else one after another on the calling one.
class PngWriter {
 public:
  explicit PngWriter(const PngOptions& options = {});
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The whole file in `png` (replaced). False, with `png` empty, for a size
  // of zero or below, rows that overlap, or when memory runs out.
  bool Encode(const RgbRows& rows, std::vector<uint8_t>& png, const TaskRunner& tasks = {});
  // Encodes and hands the file to `sink`; false when either fails.
  bool Write(const RgbRows& rows, const ByteSink& sink, const TaskRunner& tasks = {});
  // Encodes and writes the file at `path`; false when either fails.
  bool Write(const RgbRows& rows, const std::string& path, const TaskRunner& tasks = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The rows of each strip of an image `width` pixels wide (the last strip
// takes what is left): about 512 KiB of filtered rows.
int32_t PngStripRows(int32_t width);

// The pieces of the writer, for their tests.
namespace png_internal {

// `out` = row `cur` (width pixels of the layer) as RGB bytes, less the row
// above, `prev` (null: the first row, nothing above), byte by byte: the Up
// filter. Writes up to 4 bytes past the row's 3 * width (the caller leaves
// room). `PortableUpRow` is the plain loop the fast one must match.
void UpRow(const uint8_t* cur, const uint8_t* prev, int32_t width, uint8_t* out);
void PortableUpRow(const uint8_t* cur, const uint8_t* prev, int32_t width, uint8_t* out);

// Makes the deflate stream `stream` (`size` bytes) that decodes to exactly
// `decodedBytes` bytes into one that can be followed by another: its final
// block marked as not final, and an empty stored block after it to reach a
// whole byte. False, `out` untouched, when the stream is not a valid deflate
// stream of that length ending within its bytes.
bool MakeJoinable(const uint8_t* stream, size_t size, size_t decodedBytes,
                  std::vector<uint8_t>& out);

// A deflate block that decodes to `rows` rows of the byte `filter` and
// `rowBytes` zeros each, appended to `out` (which ends at a whole byte): what
// rows the same as the row above are under the Up filter. Not final unless
// `last`; either way it ends at a whole byte (an empty stored block after it
// when it is not final). `rows` and `rowBytes` at least 1.
void AppendZeroRows(size_t rows, size_t rowBytes, uint8_t filter, bool last,
                    std::vector<uint8_t>& out);

// `data` as stored deflate blocks, appended to `out`; the last is final when
// `last` is true.
void AppendStored(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out);

// The Adler-32 of the bytes of A followed by those of B, from the Adler-32 of
// each and the length of B.
uint32_t CombineAdler32(uint32_t adlerA, uint32_t adlerB, uint64_t lengthB);

}  // namespace png_internal

}  // namespace qsx::gdi
