// The pixel rows of the newer generation's bitmap records, raw or run-length
// packed, decoded straight into the rows of a Dib, and the pixel formats those
// records name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "player/dib.h"

namespace qsx::player {

// Pixel formats of a bitmap record.
enum Format2BitmapKind : uint8_t {
  kBitmapKind1Bit = 1,
  kBitmapKind4Bit = 3,
  kBitmapKind8Bit = 4,
  kBitmapKind24Bit = 8,
  kBitmapKindGrey = 12,  // 8-bit values shown as greys
};

struct BitmapPixelFormat {
  int32_t bitCount = 0;
  uint32_t colorCount = 0;  // entries of the colour table
  bool grey = false;        // the table is the grey table, not the figure's
};

// The format of a kind; none for a kind that is not drawn.
std::optional<BitmapPixelFormat> Format2PixelFormat(uint8_t kind);

// Codes of packed rows. Run lengths count units of u bytes; u starts at 1.
enum PackedRowCode : uint8_t {
  kPackLiteralLast = 124,  // 0..124: (code + 1) units of literal bytes
  kPackSetUnit = 125,      // u = the next byte
  kPackXorPrevious = 126,  // the row being filled is XORed with the previous one when complete
  kPackZeros = 127,        // (c + 1) units of 0x00
  kPackRepeatFirst = 128,  // 128..252: one unit, written (code & 0x7F) + 1 times
  kPackRepeatLast = 252,
  kPackRepeatKept = 253,    // the last repeated unit, c + 1 more times
  kPackCopyPrevious = 254,  // the previous row into the next c + 1 rows
  kPackOnes = 255,          // (c + 1) units of 0xFF
};

enum class RowCoding { kRaw, kPacked };

// Fills the rows `dib` has still to hand out (in the order StartRows set) from
// `data`, and answers the bytes of `data` read. Rows the data does not reach
// stay zero, and so does the padding after each row's pixels.
//
// Packed rows are kept inside the bitmap this way:
// - a code never writes past the end of the row it starts in: what a run, a
//   literal or a unit would put beyond it is dropped (the literal's bytes are
//   still read), and the next code begins the next row;
// - decoding ends when the last row is complete; the codes after it are not
//   read;
// - before any row is complete there is no previous row: it reads as zeros,
//   so code 254 then gives zero rows and a row under code 126 is kept as it
//   was decoded;
// - code 254 inside a row starts its copies at that row (its bytes so far are
//   replaced) and cancels a pending code 126;
// - code 253 before any repeated unit writes nothing.
// Every code reads at least one byte, so the work is bounded by the size of
// the data and of the bitmap.
size_t DecodeBitmapRows(std::span<const uint8_t> data, RowCoding coding, Dib& dib);

}  // namespace qsx::player
