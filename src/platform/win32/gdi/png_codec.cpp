/*
 * Converts between arrays of 0x00RRGGBB pixels and PNG data, with zlib doing the compression and
 * the checksums. Writing lays out unfiltered RGB rows, deflates them and wraps the result in
 * chunks, and the file writer just stores those bytes. Reading walks the chunks, joins the
 * compressed pieces, inflates them in one go and then undoes the row filters from top to bottom.
 * Alpha is accepted on reading but blended away, so it doesn't survive a round trip. Failure shows
 * as an empty vector or false, but the reader also lets std::bad_alloc through to its caller.
 */
#include "platform/win32/gdi/png_codec.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gdi/device_context.h"

namespace qsx::gdi {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Compressed data beyond this is no image the layer could hold.
constexpr uint64_t kMaxCompressed = uint64_t{1} << 30;

// Closes the file on every early return. The result of fclose is lost here, which is why
// WriteRgbPng closes by hand.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// PNG numbers are big-endian: 640 is written as 00 00 02 80.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

uint32_t GetU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The length counts the data alone, while the CRC covers type and data.
void AppendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // For a null buffer crc32 returns its start value, which would throw away the CRC of the type,
  // so empty data such as IEND's is skipped.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  PutU32(out, static_cast<uint32_t>(crc));
}

// Picks the neighbour closest to a + b - c; ties go to a, then b, an order both ends of the format
// must share. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and the
// result is 20.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return {};
  try {
    // Each row: filter byte 0 (none), then R, G, B.
    const size_t rowBytes = 1 + static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* out = raw.data() + static_cast<size_t>(y) * rowBytes;
      *out++ = 0;
      const uint32_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int32_t x = 0; x < width; ++x) {
        *out++ = static_cast<uint8_t>(in[x] >> 16);
        *out++ = static_cast<uint8_t>(in[x] >> 8);
        *out++ = static_cast<uint8_t>(in[x]);
      }
    }
    // compressBound gives the worst case; compress2 then overwrites packedSize with the real
    // length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
      return {};
    packed.resize(packedSize);
    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    // 8 bits, RGB, deflate, adaptive filters, not interlaced.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature);
    AppendChunk(file, "IHDR", header);
    AppendChunk(file, "IDAT", packed);
    AppendChunk(file, "IEND", {});
    return file;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// Encoding comes before opening, so a failed encode leaves an existing file untouched.
bool WriteRgbPng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height) {
  const std::vector<uint8_t> png = EncodeRgbPng(pixels, width, height);
  if (png.empty()) return false;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), f.get()) == png.size();
  // Buffered data may fail only at the close, so its result counts too. fclose stands first so
  // that it runs even after a short write, and release keeps File from closing again.
  return std::fclose(f.release()) == 0 && written;
}

// The outputs are meaningful only when this returns true: a bad filter byte can leave the pixels
// half filled and the sizes unset.
bool ReadRgbPng(const std::string& path, std::vector<uint32_t>* pixels, int32_t* width,
                int32_t* height) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, f.get()) != 8 || std::memcmp(signature, kSignature, 8) != 0)
    return false;
  int64_t w = 0, h = 0;
  int channels = 0;
  bool sawHeader = false;
  std::vector<uint8_t> packed;
  for (;;) {
    uint8_t head[8];
    if (std::fread(head, 1, 8, f.get()) != 8) return false;
    const uint32_t length = GetU32(head);
    // Checked before the length sizes a buffer or a seek. The sum limits all IDAT chunks together,
    // and the first test keeps the length within a 32-bit long for fseek.
    if (length > 0x7FFFFFFF || packed.size() + length > kMaxCompressed) return false;
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IHDR") {
      uint8_t d[13];
      if (length != 13 || std::fread(d, 1, 13, f.get()) != 13) return false;
      w = GetU32(d);
      h = GetU32(d + 4);
      // 8-bit RGB or RGBA, deflate, adaptive filters, not interlaced.
      if (d[8] != 8 || (d[9] != 2 && d[9] != 6) || d[10] != 0 || d[11] != 0 || d[12] != 0)
        return false;
      // Bounds the size before the row and pixel buffers are allocated from it.
      if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide || w * h > kPixelBudget)
        return false;
      channels = d[9] == 6 ? 4 : 3;
      sawHeader = true;
    } else if (type == "IDAT") {
      if (!sawHeader) return false;
      // The compressed stream may be split across IDAT chunks at any byte, so the pieces are
      // joined before inflating.
      const size_t at = packed.size();
      packed.resize(at + length);
      if (length != 0 && std::fread(packed.data() + at, 1, length, f.get()) != length) return false;
    } else if (type == "IEND") {
      break;
    } else if (std::fseek(f.get(), static_cast<long>(length), SEEK_CUR) != 0) {
      return false;
    }
    uint8_t crc[4];
    if (std::fread(crc, 1, 4, f.get()) != 4) return false;
  }
  if (!sawHeader) return false;
  const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(channels);
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(h));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // The inflated size must match exactly; a shorter stream would leave rows that were never
  // filled.
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return false;
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // The row above the first one counts as zeros.
  std::vector<uint8_t> previous(stride, 0);
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* row = raw.data() + static_cast<size_t>(y) * (stride + 1);
    const uint8_t filter = row[0];
    uint8_t* line = row + 1;
    for (size_t i = 0; i < stride; ++i) {
      // The neighbours are the same channel one pixel to the left (a), above (b) and above left
      // (c). Decoding in place works because a is already final when it is read.
      const int a = i >= static_cast<size_t>(channels) ? line[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<size_t>(channels) ? previous[i - channels] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          // Sums wrap modulo 256: 250 + 10 gives 4.
          line[i] = static_cast<uint8_t>(line[i] + a);
          break;
        case 2:
          line[i] = static_cast<uint8_t>(line[i] + b);
          break;
        case 3:
          // The sum of a and b is taken as int and must not wrap before halving: 200 and 100 give
          // 150.
          line[i] = static_cast<uint8_t>(line[i] + (a + b) / 2);
          break;
        case 4:
          line[i] = static_cast<uint8_t>(line[i] + Paeth(a, b, c));
          break;
        default:
          return false;
      }
    }
    std::memcpy(previous.data(), line, stride);
    uint32_t* out = pixels->data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t* p = line + x * channels;
      uint32_t r = p[0], g = p[1], b = p[2];
      if (channels == 4) {
        // Over white.
        const uint32_t alpha = p[3];
        // Adding 127 rounds to nearest. Black at alpha 128 gives (32385 + 127) / 255 = 127; alpha
        // 0 gives 255 and alpha 255 keeps the colour.
        r = (r * alpha + 255 * (255 - alpha) + 127) / 255;
        g = (g * alpha + 255 * (255 - alpha) + 127) / 255;
        b = (b * alpha + 255 * (255 - alpha) + 127) / 255;
      }
      out[x] = (r << 16) | (g << 8) | b;
    }
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

}  // namespace qsx::gdi
