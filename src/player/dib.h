// Device-independent bitmaps as the players build and draw them: one block with
// a 40-byte header, a colour table and bottom-up rows of a stride rounded up to
// four bytes. Both record generations use these helpers; they hold no player
// state, and the row stepping of a bitmap being built lives with the bitmap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"

namespace qsx::player {

// Header sizes of the two header forms a DIB may start with.
enum DibHeaderSize : uint32_t { kDibCoreHeaderSize = 12, kDibInfoHeaderSize = 40 };

// Depths a DIB is made with.
enum DibBitCount : int32_t { kDib1Bit = 1, kDib4Bit = 4, kDib8Bit = 8, kDib24Bit = 24 };

// Grey colour table: entry i is (i, i, i).
const std::array<gdi::RgbQuad, 256>& GreyTable();

// Bytes of one row of `width` pixels before padding, and the padded stride;
// 0 for a depth without a DIB form or a negative width.
int64_t DibRowBytes(int32_t bitCount, int32_t width);
int64_t DibRowStride(int32_t bitCount, int32_t width);

class Dib {
 public:
  // The whole block: header, colour table, rows.
  std::span<const uint8_t> Block() const { return block_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitCount() const { return bitCount_; }
  // Bytes of pixels in a row, and the row stride in memory (a multiple of 4).
  int32_t RowBytes() const { return rowBytes_; }
  int32_t RowStride() const { return rowStride_; }
  // Row `index` in memory order: 0 is the bottom row of the picture.
  std::span<uint8_t> MemoryRow(int32_t index);
  std::span<const uint8_t> MemoryRow(int32_t index) const;

  // Row stepping while the rows are produced. Upward: from the first row in
  // memory (the picture's bottom) up; otherwise from the last row (its top)
  // down. CreateDib leaves the stepping at the last row, going down.
  void StartRows(bool upward);
  // The next row to fill (RowStride() bytes), or an empty span when every row
  // has been handed out.
  std::span<uint8_t> TakeRow();
  int32_t RowsLeft() const { return rowsLeft_; }

 private:
  friend std::optional<Dib> CreateDib(int32_t, uint32_t, int32_t, int32_t,
                                      std::span<const gdi::RgbQuad>);
  Dib() = default;

  std::vector<uint8_t> block_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitCount_ = 0;
  int32_t rowBytes_ = 0;
  int32_t rowStride_ = 0;

  size_t firstRow_ = 0;  // offsets into block_
  size_t lastRow_ = 0;
  size_t nextRow_ = 0;
  bool rowsUpward_ = false;
  int32_t rowsLeft_ = 0;
};

// A bitmap of `width` x `height` pixels, all rows zero. The colour table has 2
// entries for 1 bit, `colorCount` (at most 2^bitCount) for 4 and 8 bits and
// none for 24 bits; its entries come from `table` (entries it does not hold
// are black), or from the grey table when `table` is empty. None for another
// depth, a size that is not positive, a bitmap over gdi::kPixelBudget pixels,
// or memory that runs out.
std::optional<Dib> CreateDib(int32_t bitCount, uint32_t colorCount, int32_t width, int32_t height,
                             std::span<const gdi::RgbQuad> table);

// Queries of a DIB block or header, the 40-byte or the 12-byte core form. A
// header that is too short or of another size gives 0 (DibBits: empty).
int32_t DibWidth(std::span<const uint8_t> header);
int32_t DibHeight(std::span<const uint8_t> header);
// Colours in the table: the colours-used field when nonzero (40-byte form),
// otherwise 2, 16 or 256 for 1, 4 or 8 bits and 0 for other depths.
uint32_t DibColorCount(std::span<const uint8_t> header);
// Bytes of the colour table: 4 per colour (40-byte form), 3 (core form).
int64_t DibPaletteSize(std::span<const uint8_t> header);
// The pixel rows: what follows the header and the colour table, to the end of
// `block`; empty when the block ends before them.
std::span<const uint8_t> DibBits(std::span<const uint8_t> block);

// Draws the `src` rectangle of the DIB into `dest`; (0, 0, width, height) is
// the whole bitmap. When both have the same size the pixels are copied (src's
// y measured from the top row), else they are stretched with COLORONCOLOR and
// src goes to the stretch as given (its y from the bottom row; a src running
// upward mirrors the picture). A palette is selected as a background palette
// for the call. Answers the scan lines drawn, 0 when nothing was (also for a
// block that does not hold its rows).
int32_t DrawDib(gdi::DeviceContext& dc, const gdi::Rect& dest, std::span<const uint8_t> dib,
                const gdi::Rect& src, const gdi::Palette* palette);

}  // namespace qsx::player
