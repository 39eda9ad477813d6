/*
 * Turns rows of 32-bit pixels into a complete PNG in memory and, on request, writes it to disk.
 * Encode converts each row to RGB, filters it against the row above and gathers the results in one
 * buffer, which libdeflate compresses in a single call before the stream is cut into chunks.
 * Compressor and work buffers live in Impl and are reused, so calls on one writer must not
 * overlap.
 */
#include "platform/native/gdi/png_writer.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qsx::gdi {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kRenderingIntentPerceptual = 0;
constexpr int kBytesPerPixel = 3;
// IDAT chunks are cut at this size so that no reader meets one huge chunk.
constexpr size_t kIdatChunkBytes = size_t{1} << 18;
// Lengths of the chunks are 31-bit.
constexpr uint64_t kMaxChunkLength = 0x7FFFFFFF;

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t length) {
  PutBe32(out, static_cast<uint32_t>(length));
  // The checksum covers type and data but not the size, so start is taken after the size is
  // appended.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (length > 0) out.insert(out.end(), data, data + length);
  PutBe32(out, libdeflate_crc32(0, out.data() + start, length + 4));
}

// Pixels of one row as the file's red, green, blue bytes.
void RowToRgb(const uint8_t* row, int32_t width, uint8_t* rgb) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t pixel;
    // A byte pointer need not be aligned for a 32-bit read, hence memcpy. The shifts work on the
    // value: 0xFF102030 gives 0x10, 0x20, 0x30.
    std::memcpy(&pixel, row + 4 * static_cast<size_t>(x), 4);
    rgb[0] = static_cast<uint8_t>(pixel >> 16);
    rgb[1] = static_cast<uint8_t>(pixel >> 8);
    rgb[2] = static_cast<uint8_t>(pixel);
    rgb += kBytesPerPixel;
  }
}

// Picks whichever of a, b and c lies nearest to a + b - c. Ties go to a, then b, as decoders
// expect: for 10, 25 and 20, p is 15, pa and pc are both 5, and a wins.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// `out` = `cur` filtered against `prev` (the row above, zeros for the first).
void FilterRow(PngFilter filter, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  // Neighbours come from the unfiltered rows, so out must not overlap cur. Differences wrap modulo
  // 256, which a decoder undoes by adding: 5 - 10 is stored as 251.
  switch (filter) {
    case PngFilter::kNone:
      std::memcpy(out, cur, n);
      return;
    case PngFilter::kSub:
      for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - (i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0));
      return;
    case PngFilter::kUp:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      return;
    case PngFilter::kAverage:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0;
        // The sum is an int and keeps its ninth bit: 200 and 101 average to 150.
        out[i] = static_cast<uint8_t>(cur[i] - ((left + prev[i]) >> 1));
      }
      return;
    case PngFilter::kPaeth:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0;
        const int upLeft = i >= kBytesPerPixel ? prev[i - kBytesPerPixel] : 0;
        out[i] = static_cast<uint8_t>(cur[i] - Paeth(left, prev[i], upLeft));
      }
      return;
  }
}

}  // namespace

struct PngWriter::Impl {
  PngOptions options;
  libdeflate_compressor* compressor = nullptr;
  // Kept from image to image: the filtered rows, the zlib stream, the current
  // and the previous row as RGB.
  std::vector<uint8_t> filtered;
  std::vector<uint8_t> compressed;
  std::vector<uint8_t> rowA;
  std::vector<uint8_t> rowB;
  std::vector<uint8_t> file;  // what Write writes

  ~Impl() { libdeflate_free_compressor(compressor); }
};

PngWriter::PngWriter(const PngOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

PngWriter::~PngWriter() = default;

bool PngWriter::Encode(const RgbRows& rows, std::vector<uint8_t>& png) {
  png.clear();
  // Too short a stride is refused, and with it a negative one, so rows can only run downwards in
  // memory.
  if (rows.data == nullptr || rows.width <= 0 || rows.height <= 0 ||
      rows.stride < 4 * static_cast<ptrdiff_t>(rows.width)) {
    return false;
  }
  const uint64_t rowBytes = uint64_t{kBytesPerPixel} * static_cast<uint64_t>(rows.width);
  // One more byte per row holds the filter type: 100 x 50 pixels make 301 * 50 = 15050 bytes.
  const uint64_t filteredBytes = (rowBytes + 1) * static_cast<uint64_t>(rows.height);
  if (filteredBytes > kMaxChunkLength * 16) return false;  // far beyond any image the layer makes
  Impl& s = *impl_;
  try {
    // Made on first use and kept; a level libdeflate rejects shows up here as a failed Encode.
    if (s.compressor == nullptr) {
      s.compressor = libdeflate_alloc_compressor(s.options.level);
      if (s.compressor == nullptr) return false;
    }
    s.filtered.resize(filteredBytes);
    s.rowA.assign(rowBytes, 0);
    s.rowB.assign(rowBytes, 0);  // the row above the first: zeros
    s.compressed.resize(libdeflate_zlib_compress_bound(s.compressor, filteredBytes));

    uint8_t* cur = s.rowA.data();
    uint8_t* prev = s.rowB.data();
    uint8_t* out = s.filtered.data();
    const auto filter = s.options.filter;
    for (int32_t y = 0; y < rows.height; ++y) {
      RowToRgb(rows.data + rows.stride * static_cast<ptrdiff_t>(y), rows.width, cur);
      *out++ = static_cast<uint8_t>(filter);
      FilterRow(filter, cur, prev, rowBytes, out);
      out += rowBytes;
      // The row just converted becomes the row above for the next one.
      std::swap(cur, prev);
    }
    const size_t zlibBytes = libdeflate_zlib_compress(
        s.compressor, s.filtered.data(), filteredBytes, s.compressed.data(), s.compressed.size());
    if (zlibBytes == 0) return false;

    // Rounds up: 300000 bytes make two chunks, of 262144 and 37856 bytes.
    const size_t chunks = (zlibBytes + kIdatChunkBytes - 1) / kIdatChunkBytes;
    // A chunk adds 12 bytes of size, type and checksum to its data: IHDR is 12 + 13, sRGB 12 + 1,
    // IEND 12.
    png.reserve(sizeof kSignature + 25 + 13 + zlibBytes + 12 * chunks + 12);
    png.insert(png.end(), kSignature, kSignature + sizeof kSignature);
    std::vector<uint8_t> header;
    PutBe32(header, static_cast<uint32_t>(rows.width));
    PutBe32(header, static_cast<uint32_t>(rows.height));
    header.insert(header.end(), {kBitDepth, kColorTypeRgb, 0, 0, 0});  // deflate, adaptive, none
    PutChunk(png, "IHDR", header.data(), header.size());
    // The pixels are sRGB; saying so keeps colour-managed viewers from guessing.
    PutChunk(png, "sRGB", &kRenderingIntentPerceptual, 1);
    for (size_t at = 0; at < zlibBytes; at += kIdatChunkBytes)
      PutChunk(png, "IDAT", s.compressed.data() + at, std::min(kIdatChunkBytes, zlibBytes - at));
    PutChunk(png, "IEND", nullptr, 0);
    return true;
  } catch (const std::bad_alloc&) {
    png.clear();
    return false;
  }
}

bool PngWriter::Write(const RgbRows& rows, const std::string& path) {
  std::vector<uint8_t>& png = impl_->file;
  if (!Encode(rows, png)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // Closing flushes buffered bytes and can fail too, so its result counts, and it runs even after
  // a short write.
  return std::fclose(file) == 0 && written;
}

}  // namespace qsx::gdi
