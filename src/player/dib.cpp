/*
 * Builds DIB blocks in memory, hands out their rows for filling, and reads header fields back from
 * raw bytes to draw a block. CreateDib checks depth and size, lays out the block and sets the row
 * offsets that StartRows and TakeRow step through. The query functions and DrawDib take plain
 * bytes instead of a Dib and start from HeaderSize, whose nonzero answer is the precondition for
 * the field reads after it.
 */
#include "player/dib.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "base/byte_reader.h"

namespace qsx::player {

namespace {

// Fields of a header whose size HeaderSize has checked: they lie inside it.
uint16_t HeaderU16(std::span<const uint8_t> b, size_t at) {
  return ByteView(b).U16(at).value_or(0);
}
uint32_t HeaderU32(std::span<const uint8_t> b, size_t at) {
  return ByteView(b).U32(at).value_or(0);
}

// Offsets of the fields of the 40-byte header.
enum InfoHeaderField : size_t {
  kInfoSize = 0,
  kInfoWidth = 4,
  kInfoHeight = 8,
  kInfoPlanes = 12,
  kInfoBitCount = 14,
  kInfoCompression = 16,
  kInfoSizeImage = 20,
  kInfoXPelsPerMeter = 24,
  kInfoYPelsPerMeter = 28,
  kInfoClrUsed = 32,
  kInfoClrImportant = 36,
};

// Offsets of the fields of the 12-byte core header.
enum CoreHeaderField : size_t {
  kCoreWidth = 4,
  kCoreHeight = 6,
  kCorePlanes = 8,
  kCoreBitCount = 10,
};

// The size of the header that `b` starts with: 12 for the core form, 40 or
// more for the info form (later forms extend it), 0 when it is neither or the
// bytes do not hold it.
uint32_t HeaderSize(std::span<const uint8_t> b) {
  const auto read = ByteView(b).U32(kInfoSize);
  if (!read) return 0;
  const uint32_t size = *read;
  if (size == kDibCoreHeaderSize) return b.size() >= kDibCoreHeaderSize ? size : 0;
  // A size the span cannot hold is refused here, which lets DrawDib subtract it from the span's
  // length without wrapping. Sizes from 13 to 39 give 0.
  if (size >= kDibInfoHeaderSize && size <= b.size()) return size;
  return 0;
}

bool IsCore(uint32_t headerSize) { return headerSize == kDibCoreHeaderSize; }

int32_t BitCountOf(std::span<const uint8_t> b, uint32_t headerSize) {
  return IsCore(headerSize) ? HeaderU16(b, kCoreBitCount) : HeaderU16(b, kInfoBitCount);
}

// The requested count matters only for 4 and 8 bits, where 0 asks for the full table and a larger
// count is cut to it: at 4 bits, 0 and 300 both give 16 while 10 stays 10.
uint32_t TableEntriesFor(int32_t bitCount, uint32_t colorCount) {
  switch (bitCount) {
    case kDib1Bit:
      return 2;
    case kDib4Bit:
    case kDib8Bit: {
      const uint32_t full = 1u << bitCount;
      return colorCount == 0 ? full : std::min(colorCount, full);
    }
    default:
      return 0;
  }
}

}  // namespace

const std::array<gdi::RgbQuad, 256>& GreyTable() {
  static const std::array<gdi::RgbQuad, 256> table = [] {
    std::array<gdi::RgbQuad, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const auto v = static_cast<uint8_t>(i);
      t[i] = gdi::RgbQuad{v, v, v, 0};
    }
    return t;
  }();
  return table;
}

// Partial bytes round up: a 1-bit row of 9 pixels takes (9 + 7) / 8 = 2 bytes and a 4-bit row of 5
// takes 3. The sums are in 64 bits because 3 * width can pass the 32-bit range.
int64_t DibRowBytes(int32_t bitCount, int32_t width) {
  if (width < 0) return 0;
  const int64_t w = width;
  switch (bitCount) {
    case kDib1Bit:
      return (w + 7) / 8;
    case kDib4Bit:
      return (w + 1) / 2;
    case kDib8Bit:
      return w;
    case kDib24Bit:
      return 3 * w;
    default:
      return 0;
  }
}

int64_t DibRowStride(int32_t bitCount, int32_t width) {
  // Adding 3 before the integer division rounds up: 5 pixels at 24 bits are 15 bytes and (15 + 3)
  // / 4 * 4 = 16. A row size of 0 stays 0.
  return (DibRowBytes(bitCount, width) + 3) / 4 * 4;
}

std::optional<Dib> CreateDib(int32_t bitCount, uint32_t colorCount, int32_t width, int32_t height,
                             std::span<const gdi::RgbQuad> table) {
  if (bitCount != kDib1Bit && bitCount != kDib4Bit && bitCount != kDib8Bit && bitCount != kDib24Bit)
    return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;
  // Widened before multiplying, since the product of two 32-bit sizes can overflow, and checked
  // before memory is taken.
  if (int64_t{width} * height > gdi::kPixelBudget) return std::nullopt;

  const int64_t rowBytes = DibRowBytes(bitCount, width);
  const int64_t stride = DibRowStride(bitCount, width);
  const uint32_t entries = TableEntriesFor(bitCount, colorCount);
  const int64_t tableBytes = int64_t{entries} * 4;
  const int64_t imageBytes = stride * height;
  const int64_t total = kDibInfoHeaderSize + tableBytes + imageBytes;

  Dib dib;
  try {
    // The pixel rows, the resolution fields and table entries beyond the source are not written
    // below and rely on this zero fill.
    dib.block_.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::span<uint8_t> b(dib.block_);
  StoreU32(b, kInfoSize, kDibInfoHeaderSize);
  StoreU32(b, kInfoWidth, static_cast<uint32_t>(width));
  StoreU32(b, kInfoHeight, static_cast<uint32_t>(height));  // positive: bottom row first
  StoreU16(b, kInfoPlanes, 1);
  StoreU16(b, kInfoBitCount, static_cast<uint16_t>(bitCount));
  StoreU32(b, kInfoCompression, 0);
  StoreU32(b, kInfoSizeImage, static_cast<uint32_t>(imageBytes));
  StoreU32(b, kInfoClrUsed, entries);
  StoreU32(b, kInfoClrImportant, entries);

  const std::span<const gdi::RgbQuad> source = table.empty() ? GreyTable() : table;
  // The second bound stops at the end of a short source; the entries after it stay black, and the
  // header still counts them.
  for (uint32_t i = 0; i < entries && i < source.size(); ++i) {
    const size_t at = kDibInfoHeaderSize + size_t{i} * 4;
    b[at] = source[i].blue;
    b[at + 1] = source[i].green;
    b[at + 2] = source[i].red;
    b[at + 3] = 0;
  }

  dib.width_ = width;
  dib.height_ = height;
  dib.bitCount_ = bitCount;
  dib.rowBytes_ = static_cast<int32_t>(rowBytes);
  dib.rowStride_ = static_cast<int32_t>(stride);
  // For 3 x 2 pixels at 8 bits with a full table, the first row is at 40 + 1024 = 1064, the stride
  // is 4 and the last row is at 1068, so the block ends at 1072.
  dib.firstRow_ = static_cast<size_t>(kDibInfoHeaderSize + tableBytes);
  dib.lastRow_ = dib.firstRow_ + static_cast<size_t>(height - 1) * static_cast<size_t>(stride);
  dib.nextRow_ = dib.lastRow_;
  dib.rowsUpward_ = false;
  dib.rowsLeft_ = height;
  return dib;
}

std::span<uint8_t> Dib::MemoryRow(int32_t index) {
  if (index < 0 || index >= height_) return {};
  return std::span<uint8_t>(block_).subspan(
      firstRow_ + static_cast<size_t>(index) * static_cast<size_t>(rowStride_),
      static_cast<size_t>(rowStride_));
}

std::span<const uint8_t> Dib::MemoryRow(int32_t index) const {
  return const_cast<Dib*>(this)->MemoryRow(index);
}

// Moves the position but leaves rowsLeft_ alone, so it belongs before the first TakeRow: called
// later, it restarts at an edge with only the remaining count to hand out.
void Dib::StartRows(bool upward) {
  rowsUpward_ = upward;
  nextRow_ = upward ? firstRow_ : lastRow_;
}

// With two rows at offsets 1064 and 1068, going down, the calls give 1068, then 1064, then an
// empty span.
std::span<uint8_t> Dib::TakeRow() {
  if (rowsLeft_ <= 0) return {};
  --rowsLeft_;
  const std::span<uint8_t> row =
      std::span<uint8_t>(block_).subspan(nextRow_, static_cast<size_t>(rowStride_));
  // The last row handed out leaves nextRow where it is, so it never points
  // outside the block.
  if (rowsLeft_ > 0) {
    if (rowsUpward_)
      nextRow_ += static_cast<size_t>(rowStride_);
    else
      nextRow_ -= static_cast<size_t>(rowStride_);
  }
  return row;
}

int32_t DibWidth(std::span<const uint8_t> header) {
  const uint32_t size = HeaderSize(header);
  if (size == 0) return 0;
  // Core sizes are unsigned 16-bit values, while info fields are reinterpreted as signed, so the
  // result can be negative.
  return IsCore(size) ? HeaderU16(header, kCoreWidth)
                      : static_cast<int32_t>(HeaderU32(header, kInfoWidth));
}

int32_t DibHeight(std::span<const uint8_t> header) {
  const uint32_t size = HeaderSize(header);
  if (size == 0) return 0;
  return IsCore(size) ? HeaderU16(header, kCoreHeight)
                      : static_cast<int32_t>(HeaderU32(header, kInfoHeight));
}

uint32_t DibColorCount(std::span<const uint8_t> header) {
  const uint32_t size = HeaderSize(header);
  if (size == 0) return 0;
  if (!IsCore(size)) {
    // A nonzero count is returned as it stands, even above 256 or beyond what the block holds;
    // DrawDib limits it when it copies the table.
    const uint32_t used = HeaderU32(header, kInfoClrUsed);
    if (used != 0) return used;
  }
  switch (BitCountOf(header, size)) {
    case kDib1Bit:
      return 2;
    case kDib4Bit:
      return 16;
    case kDib8Bit:
      return 256;
    default:
      return 0;
  }
}

int64_t DibPaletteSize(std::span<const uint8_t> header) {
  const uint32_t size = HeaderSize(header);
  if (size == 0) return 0;
  return int64_t{DibColorCount(header)} * (IsCore(size) ? 3 : 4);
}

std::span<const uint8_t> DibBits(std::span<const uint8_t> block) {
  const uint32_t size = HeaderSize(block);
  if (size == 0) return {};
  const int64_t offset = int64_t{size} + DibPaletteSize(block);
  // Compared in 64 bits before narrowing, as a huge colour count can put the offset past 32 bits.
  // An 8-bit core block has its rows at 12 + 256 * 3 = 780.
  if (offset > static_cast<int64_t>(block.size())) return {};
  return block.subspan(static_cast<size_t>(offset));
}

int32_t DrawDib(gdi::DeviceContext& dc, const gdi::Rect& dest, std::span<const uint8_t> dib,
                const gdi::Rect& src, const gdi::Palette* palette) {
  const uint32_t size = HeaderSize(dib);
  if (size == 0) return 0;
  const bool core = IsCore(size);

  gdi::DibView view;
  view.header.width = DibWidth(dib);
  view.header.height = DibHeight(dib);
  view.header.bitCount = static_cast<uint16_t>(BitCountOf(dib, size));
  view.header.planes = core ? HeaderU16(dib, kCorePlanes) : HeaderU16(dib, kInfoPlanes);
  if (!core) {
    view.header.compression = HeaderU32(dib, kInfoCompression);
    view.header.sizeImage = HeaderU32(dib, kInfoSizeImage);
    view.header.clrUsed = HeaderU32(dib, kInfoClrUsed);
    view.header.clrImportant = HeaderU32(dib, kInfoClrImportant);
  }

  // The table as far as the block holds it; indexes beyond it show black.
  std::array<gdi::RgbQuad, 256> colors{};
  const size_t entrySize = core ? 3 : 4;
  const size_t available = (dib.size() - size) / entrySize;
  const size_t count = std::min<size_t>({DibColorCount(dib), available, colors.size()});
  for (size_t i = 0; i < count; ++i) {
    const size_t at = size + i * entrySize;
    colors[i] = gdi::RgbQuad{dib[at], dib[at + 1], dib[at + 2], 0};
  }
  size_t shown = count;
  // Pixel values beyond the stored table must still find an entry: with 4 bits and 10 stored
  // colours, 16 entries are passed and the last 6 are black.
  if (view.header.bitCount <= kDib8Bit)
    shown = std::max<size_t>(count, size_t{1} << view.header.bitCount);
  view.colors = std::span<const gdi::RgbQuad>(colors.data(), std::min(shown, colors.size()));
  view.bits = DibBits(dib);

  // Sizes and the copy's first row in 64 bits: header and rectangles may hold
  // any values. What does not fit the calls' 32 bits is not drawn.
  const int64_t destWidth = int64_t{dest.right} - dest.left;
  const int64_t destHeight = int64_t{dest.bottom} - dest.top;
  const int64_t srcWidth = int64_t{src.right} - src.left;
  const int64_t srcHeight = int64_t{src.bottom} - src.top;
  // The copy counts its source row from the bottom: with height 100 and src from 10 to 30, it
  // starts at row 100 - 30 = 70.
  const int64_t copyRow = int64_t{view.header.height} - src.bottom;
  for (const int64_t v : {destWidth, destHeight, srcWidth, srcHeight, copyRow}) {
    if (v < INT32_MIN || v > INT32_MAX) return 0;
  }

  const gdi::Palette* previous = nullptr;
  // Selected only after the last early return, so none of them leaves the caller's palette
  // replaced.
  if (palette) previous = dc.SelectPalette(palette, true);
  dc.SetStretchBltMode(gdi::kColorOnColor);

  int32_t lines = 0;
  if (destWidth == srcWidth && destHeight == srcHeight) {
    // The whole bitmap is offered as scan lines from 0; a negative height counts as 0 lines
    // instead of wrapping to a huge unsigned number.
    lines = dc.SetDIBitsToDevice(
        dest.left, dest.top, static_cast<int32_t>(destWidth), static_cast<int32_t>(destHeight),
        src.left, static_cast<int32_t>(copyRow), 0,
        static_cast<uint32_t>(std::max(view.header.height, 0)), view, gdi::kDibRgbColors);
  } else {
    lines = dc.StretchDIBits(dest.left, dest.top, static_cast<int32_t>(destWidth),
                             static_cast<int32_t>(destHeight), src.left, src.top,
                             static_cast<int32_t>(srcWidth), static_cast<int32_t>(srcHeight), view,
                             gdi::kDibRgbColors, gdi::kSrcCopy);
  }

  if (palette) dc.SelectPalette(previous, true);
  return lines;
}

}  // namespace qsx::player
