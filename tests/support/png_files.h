// PNG files and deflate streams as the tests check them, owing nothing to the
// writer's own code: zlib inflates and deflates, the rows are unfiltered here,
// and pngcheck gives its verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qsx::test {

struct DecodedPng {
  std::string error;  // empty when the file decoded
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top first
};

// An 8-bit RGB PNG without interlace: its chunks (CRCs checked), its IDAT
// chunks' zlib stream inflated by zlib (the Adler-32 checked, nothing after its
// end) and its rows unfiltered, any of the five filters.
DecodedPng DecodePng(const std::vector<uint8_t>& png);

// What `pngcheck` says of the file at `path` when it finds a fault; empty
// when it finds none.
std::string PngCheckFaults(const std::string& path);

// `data` as a raw deflate stream (no zlib header) from zlib at `level`, with
// `strategy` (zlib's Z_DEFAULT_STRATEGY 0, Z_FILTERED 1, Z_HUFFMAN_ONLY 2,
// Z_RLE 3, Z_FIXED 4).
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level, int strategy);
// A raw deflate stream inflated by zlib; `ok` false when it is not one, or
// when bytes follow its final block.
std::vector<uint8_t> RawInflate(const std::vector<uint8_t>& stream, bool* ok);
// zlib's Adler-32 of `data`.
uint32_t Adler32(const std::vector<uint8_t>& data);

}  // namespace qsx::test
