/*
 * Turns a record's pixel bytes into bitmap rows and maps its kind byte to a depth and colour table
 * size. Both decoders take rows from the Dib one at a time, stop when it has none left or the data
 * runs out, and return how far they read. For packed data one loop parses the codes, while a row
 * writer clips their output, completes rows and keeps the one before for XOR and copying.
 */
#include "player/bitmap_rows.h"

#include <algorithm>
#include <array>

namespace qsx::player {

std::optional<BitmapPixelFormat> Format2PixelFormat(uint8_t kind) {
  switch (kind) {
    case kBitmapKind1Bit:
      return BitmapPixelFormat{kDib1Bit, 2, false};
    case kBitmapKind4Bit:
      return BitmapPixelFormat{kDib4Bit, 16, false};
    case kBitmapKind8Bit:
      return BitmapPixelFormat{kDib8Bit, 256, false};
    case kBitmapKind24Bit:
      return BitmapPixelFormat{kDib24Bit, 0, false};
    case kBitmapKindGrey:
      return BitmapPixelFormat{kDib8Bit, 256, true};
    default:
      return std::nullopt;
  }
}

namespace {

size_t DecodeRawRows(std::span<const uint8_t> data, Dib& dib) {
  const size_t rowBytes = static_cast<size_t>(dib.RowBytes());
  size_t pos = 0;
  // Rows in the data carry no padding, and a cut last row is not copied: with 3 bytes a row, 8
  // bytes of data fill two rows and 6 is returned.
  for (std::span<uint8_t> row = dib.TakeRow(); !row.empty() && data.size() - pos >= rowBytes;
       row = dib.TakeRow()) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), rowBytes, row.begin());
    pos += rowBytes;
  }
  return pos;
}

// The row being filled by packed codes, and the row before it.
class PackedRows {
 public:
  explicit PackedRows(Dib& dib)
      : dib_(dib), rowBytes_(static_cast<size_t>(dib.RowBytes())), row_(dib.TakeRow()) {}

  bool Done() const { return row_.empty(); }
  // Bytes the current row can still take.
  size_t Space() const { return rowBytes_ - produced_; }
  // The mark lasts until the row completes, so it covers the whole row even when set halfway
  // through.
  void MarkXor() { xorPending_ = true; }

  void Write(std::span<const uint8_t> bytes) {
    const size_t n = std::min(bytes.size(), Space());
    std::copy_n(bytes.begin(), n, row_.begin() + static_cast<std::ptrdiff_t>(produced_));
    produced_ += n;
  }
  void Fill(uint8_t value, size_t count) {
    const size_t n = std::min(count, Space());
    std::fill_n(row_.begin() + static_cast<std::ptrdiff_t>(produced_), n, value);
    produced_ += n;
  }
  // `unit` written `times` times, as far as the row reaches.
  void Repeat(std::span<const uint8_t> unit, size_t times) {
    if (unit.empty()) return;
    for (size_t i = 0; i < times && Space() > 0; ++i) Write(unit);
  }

  // Ends the row when the last code filled it.
  void FinishIfFull() {
    // A partly filled row stays current, and the next code continues it.
    if (Done() || produced_ < rowBytes_) return;
    if (xorPending_ && !previous_.empty()) {
      for (size_t i = 0; i < rowBytes_; ++i) row_[i] ^= previous_[i];
    }
    NextRow();
  }

  // The previous row (zeros when there is none) into `count` rows, starting
  // with the current one.
  void CopyPrevious(size_t count) {
    // Each pass makes the row just written the previous one, so a single source row spreads over
    // all the copies.
    for (size_t i = 0; i < count && !Done(); ++i) {
      if (previous_.empty())
        std::fill(row_.begin(), row_.end(), uint8_t{0});
      else
        std::copy(previous_.begin(), previous_.end(), row_.begin());
      NextRow();
    }
  }

 private:
  void NextRow() {
    // Only a view of the finished row in the Dib is kept, after any XOR, so XOR chains build on
    // final pixels.
    previous_ = row_;
    row_ = dib_.TakeRow();
    produced_ = 0;
    xorPending_ = false;
  }

  Dib& dib_;
  // The limit for writing: row_ spans the padded stride, so its own size would let pixels run into
  // the padding.
  size_t rowBytes_;
  std::span<uint8_t> row_;
  std::span<const uint8_t> previous_;
  size_t produced_ = 0;
  bool xorPending_ = false;
};

size_t DecodePackedRows(std::span<const uint8_t> data, Dib& dib) {
  PackedRows rows(dib);
  size_t unitSize = 1;
  std::array<uint8_t, 255> kept{};  // u is one byte, so a unit fits
  // Outlives a change of unitSize: a later code 253 repeats the unit at the size it was stored
  // with.
  size_t keptSize = 0;
  size_t pos = 0;
  const auto operand = [&](uint8_t& out) {
    if (pos >= data.size()) return false;
    out = data[pos++];
    return true;
  };

  while (!rows.Done() && pos < data.size()) {
    const uint8_t code = data[pos++];
    uint8_t c = 0;
    if (code <= kPackLiteralLast) {
      // With 3-byte units, code 2 asks for 9 bytes, or what is left of the data.
      const size_t n = std::min((size_t{code} + 1) * unitSize, data.size() - pos);
      rows.Write(data.subspan(pos, n));
      pos += n;
    } else if (code == kPackSetUnit) {
      if (!operand(c)) break;
      // Zero is accepted: literals, fills and new repeats then produce nothing, yet each still
      // consumes its code.
      unitSize = c;
    } else if (code == kPackXorPrevious) {
      rows.MarkXor();
    } else if (code == kPackZeros) {
      if (!operand(c)) break;
      rows.Fill(0x00, (size_t{c} + 1) * unitSize);
    } else if (code <= kPackRepeatLast) {
      // Earlier branches took everything up to 127, so this is 128..252; code 130 writes its unit
      // 3 times.
      keptSize = std::min(unitSize, data.size() - pos);
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), keptSize, kept.begin());
      pos += keptSize;
      rows.Repeat(std::span<const uint8_t>(kept.data(), keptSize), size_t{code & 0x7Fu} + 1);
    } else if (code == kPackRepeatKept) {
      if (!operand(c)) break;
      rows.Repeat(std::span<const uint8_t>(kept.data(), keptSize), size_t{c} + 1);
    } else if (code == kPackCopyPrevious) {
      if (!operand(c)) break;
      rows.CopyPrevious(size_t{c} + 1);
      // CopyPrevious has already moved on to a fresh row, so there is nothing to finish.
      continue;
    } else {  // kPackOnes
      if (!operand(c)) break;
      rows.Fill(0xFF, (size_t{c} + 1) * unitSize);
    }
    rows.FinishIfFull();
  }
  return pos;
}

}  // namespace

size_t DecodeBitmapRows(std::span<const uint8_t> data, RowCoding coding, Dib& dib) {
  return coding == RowCoding::kRaw ? DecodeRawRows(data, dib) : DecodePackedRows(data, dib);
}

}  // namespace qsx::player
