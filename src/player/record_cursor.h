// The read position inside a figure's records. Every read is checked against
// both `remaining` (the bytes the current record scope may still consume) and
// the end of the figure's data, so that no read leaves the figure, whatever the
// lengths inside the records say.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <span>

#include "base/byte_reader.h"
#include "platform/gdi/types.h"

namespace qsx::player {

struct RecordCursor {
  const uint8_t* dataStart = nullptr;  // first byte of the figure's records
  const uint8_t* readPos = nullptr;    // next byte to read
  int32_t dataLength = 0;              // bytes of records from dataStart
  uint32_t remaining = 0;              // bytes the reads may still consume

  // Points the cursor at a figure's records; nothing may be read until
  // `remaining` is set (PlayFormat2 sets it to dataLength).
  void Attach(const uint8_t* data, int32_t length) {
    dataStart = readPos = data;
    dataLength = length < 0 ? 0 : length;
    remaining = 0;
  }

  // Bytes that lie between readPos and the end of the figure's data.
  uint32_t BytesToEnd() const {
    if (dataStart == nullptr || readPos < dataStart) return 0;
    const int64_t used = readPos - dataStart;
    const int64_t left = static_cast<int64_t>(dataLength) - used;
    return left > 0 ? static_cast<uint32_t>(left) : 0;
  }
  // Bytes a read may take now: `remaining`, but never past the figure's end.
  uint32_t Available() const { return std::min(remaining, BytesToEnd()); }

  // Each read fails when the data runs out; on failure nothing is consumed and
  // the destination is left as it was. Multi-byte values are little-endian.
  bool ReadByte(uint8_t& out) { return ReadValue(out); }
  bool ReadWord(uint16_t& out) { return ReadValue(out); }
  bool ReadDword(uint32_t& out) { return ReadValue(out); }
  bool ReadBytes(uint8_t* dst, uint32_t n);  // n = 0 succeeds
  // Negative counts fail: they come from records that read more than their
  // length.
  bool Skip(int64_t n);
  // Lengths and counts of record headers: 1, 3 or 5 bytes (the long form puts
  // the high half first). `size` receives the byte count.
  bool ReadVarLength(uint32_t& value, uint32_t& size);
  // A colour of 4 bytes (red, green, blue, unused) or, wide, of four 16-bit
  // values. Answers the bytes read, 0 when the data runs out (`color` unchanged).
  uint32_t ReadColor(gdi::ColorRef& color, bool wide);

 private:
  // The bytes a read may take now.
  ByteView Window() const { return ByteView(std::span<const uint8_t>(readPos, Available())); }
  template <std::unsigned_integral T>
  bool ReadValue(T& out) {
    const auto value = Window().Unsigned<T>(0);
    if (!value) return false;
    out = *value;
    Advance(sizeof(T));
    return true;
  }
  // Runs `read` on a cursor over the window and consumes what it read; a
  // failed read consumes nothing.
  template <typename Read>
  bool Take(Read read);
  void Advance(uint32_t n) {
    readPos += n;
    remaining -= n;
  }
};

}  // namespace qsx::player
