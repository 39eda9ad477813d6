// Bitmap rows of any bytes, raw and packed, decoded into bitmaps of every depth
// (no input may write outside the rows) and drawn; and bitmap blocks of any bytes (header, colour
// table, rows) drawn with any source and target rectangles.
//   byte 0: bits 0-2 the kind, bit 3 packed, bit 4 rows upward, bit 5 a block
//   bitmaps: bytes 1-2 width, 3-4 height, 5 colours, then the row data
//   blocks: bytes 1-8 the target and source rectangles (bit 6: far out), then
//   the block
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "platform/gdi/devices.h"
#include "player/bitmap_rows.h"
#include "player/dib.h"

namespace {

using namespace qsx;

constexpr uint8_t kKinds[] = {player::kBitmapKind1Bit, player::kBitmapKind4Bit,
                              player::kBitmapKind8Bit, player::kBitmapKind24Bit,
                              player::kBitmapKindGrey, 0,  // not a kind
                              player::kBitmapKind8Bit, player::kBitmapKind24Bit};

// Small sizes keep an input quick; the decoder's bounds do not depend on them.
int32_t Side(uint16_t value) { return 1 + value % 300; }

void Draw(std::span<const uint8_t> block, const gdi::Rect& dest, const gdi::Rect& src) {
  gdi::TraceLog log;
  auto trace = gdi::CreateTraceDC(log);
  player::DrawDib(*trace, dest, block, src, nullptr);
  auto image = gdi::Image::Create(32, 24);
  if (!image) __builtin_trap();
  auto onImage = gdi::CreateImageDC(*image);
  player::DrawDib(*onImage, dest, block, src, nullptr);
}

void DecodeAndDraw(uint8_t flags, std::span<const uint8_t> data) {
  if (data.size() < 5) return;
  const auto format = player::Format2PixelFormat(kKinds[flags & 7]);
  if (!format) return;
  const ByteView head(data);
  const int32_t width = Side(head.U16(0).value_or(0));
  const int32_t height = Side(head.U16(2).value_or(0));
  std::vector<gdi::RgbQuad> table(data[4]);
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = gdi::RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 0, 0};
  }
  auto dib = player::CreateDib(format->bitCount, format->colorCount, width, height,
                               format->grey ? std::span<const gdi::RgbQuad>() : table);
  if (!dib) __builtin_trap();  // every size here is within the budget
  dib->StartRows((flags & 0x10) != 0);
  const auto rows = data.subspan(5);
  const size_t used = player::DecodeBitmapRows(
      rows, (flags & 0x08) != 0 ? player::RowCoding::kPacked : player::RowCoding::kRaw, *dib);
  if (used > rows.size()) __builtin_trap();
  // The padding after each row's pixels stays zero.
  for (int32_t y = 0; y < height; ++y) {
    const auto row = dib->MemoryRow(y);
    for (size_t i = static_cast<size_t>(dib->RowBytes()); i < row.size(); ++i) {
      if (row[i] != 0) __builtin_trap();
    }
  }
  // A bitmap made here is always drawn whole.
  gdi::TraceLog log;
  auto trace = gdi::CreateTraceDC(log);
  const gdi::Rect whole{0, 0, width, height};
  if (player::DrawDib(*trace, whole, dib->Block(), whole, nullptr) != height) __builtin_trap();
  if (player::DibWidth(dib->Block()) != width || player::DibHeight(dib->Block()) != height) {
    __builtin_trap();
  }
  Draw(dib->Block(), gdi::Rect{-3, 2, 29, 20}, whole);
}

// Small coordinates, or ones near the ends of 32 bits.
int32_t Coordinate(uint8_t b, bool far) {
  const int32_t v = static_cast<int8_t>(b);
  return far ? v * (1 << 24) + (v < 0 ? -v : v) : v * 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> input(data, size);
  if ((data[0] & 0x20) == 0) {
    DecodeAndDraw(data[0], input.subspan(1));
    return 0;
  }
  if (size < 9) return 0;
  // An exact copy, so that a read past the block is a read past the buffer.
  const std::vector<uint8_t> block(data + 9, data + size);
  const bool far = (data[0] & 0x40) != 0;
  const gdi::Rect dest{Coordinate(data[1], far), Coordinate(data[2], far), Coordinate(data[3], far),
                       Coordinate(data[4], far)};
  const gdi::Rect src{Coordinate(data[5], far), Coordinate(data[6], far), Coordinate(data[7], far),
                      Coordinate(data[8], far)};
  (void)player::DibColorCount(block);
  (void)player::DibPaletteSize(block);
  if (player::DibBits(block).size() > block.size()) __builtin_trap();
  Draw(block, dest, src);
  return 0;
}
