// Reading a figure's records. A RecordCursor is the read position inside the
// figure and the end no read may pass: the figure's end, or the end of a scope
// of it that is being played (RecordCursor::Scope). A RecordReader is one
// record's data as its header states it, read through the cursor. Nothing read
// through either leaves the figure, whatever the lengths inside the records say.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>

#include "base/byte_reader.h"
#include "platform/gdi/types.h"

namespace qsx::player {

class RecordCursor {
 public:
  RecordCursor() = default;
  // Over the whole of `records`.
  explicit RecordCursor(std::span<const uint8_t> records)
      : start_(records.data()), pos_(records.data()), end_(records.data() + records.size()) {}

  // Bytes a read may take now, and those bytes.
  uint32_t Available() const { return static_cast<uint32_t>(end_ - pos_); }
  std::span<const uint8_t> Unread() const { return {pos_, Available()}; }
  // The read position, counted from the first byte of the figure's records.
  uint32_t Offset() const { return static_cast<uint32_t>(pos_ - start_); }

  // The read primitives. Each fails when the bytes are not there; on failure
  // nothing is consumed and the destination is left as it was. Multi-byte
  // values are little-endian.
  bool ReadByte(uint8_t& out) { return ReadValue(out); }
  bool ReadWord(uint16_t& out) { return ReadValue(out); }
  bool ReadDword(uint32_t& out) { return ReadValue(out); }
  bool ReadBytes(uint8_t* dst, uint32_t n);  // n = 0 succeeds
  // Negative counts fail: they come from records that read more than their
  // length. Skip(0) succeeds, also at the end.
  bool Skip(int64_t n);
  // Lengths and counts of record headers: 1, 3 or 5 bytes (the long form puts
  // the high half first). `size` receives the byte count.
  bool ReadVarLength(uint32_t& value, uint32_t& size);
  // A colour of 4 bytes (red, green, blue, unused) or, wide, of four 16-bit
  // values. Answers the bytes read, 0 when the data runs out (`color` unchanged).
  uint32_t ReadColor(gdi::ColorRef& color, bool wide);

  // Moves the read position back to `offset` (one this cursor has passed).
  void Rewind(uint32_t offset) { pos_ = start_ + offset; }

  // While a Scope lives, reads end `length` bytes after the position it was
  // made at (or where they ended before, if that is nearer); when it goes, the
  // end is what it was.
  class Scope {
   public:
    Scope(RecordCursor& cursor, uint32_t length) : cursor_(cursor), end_(cursor.end_) {
      if (length < cursor.Available()) cursor.end_ = cursor.pos_ + length;
    }
    ~Scope() { cursor_.end_ = end_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RecordCursor& cursor_;
    const uint8_t* end_;
  };

 private:
  template <std::unsigned_integral T>
  bool ReadValue(T& out) {
    const auto value = ByteView(Unread()).Unsigned<T>(0);
    if (!value) return false;
    out = *value;
    pos_ += sizeof(T);
    return true;
  }
  // Runs `read` on a byte cursor over the unread bytes and consumes what it
  // read; a failed read consumes nothing.
  template <typename Read>
  bool Take(Read read);

  const uint8_t* start_ = nullptr;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// One record's data: `length` bytes, as the record's header states, from where
// the cursor stands when the reader is made. Its operation reads through it
// with the cursor's primitives; the reader keeps count, so that what is left of
// the record is known without any arithmetic of the operation's own. A record
// may read past its stated length (as far as the cursor lets it: its fields do
// not fit its length); then less than nothing is left, and SkipRest fails.
class RecordReader {
 public:
  RecordReader(RecordCursor& cursor, int64_t length)
      : RecordReader(cursor, cursor.Offset(), length) {}
  // A record whose data began at `start` (an offset the cursor has passed).
  RecordReader(RecordCursor& cursor, uint32_t start, int64_t length)
      : cursor_(cursor), start_(start), length_(length) {}

  bool ReadByte(uint8_t& out) { return cursor_.ReadByte(out); }
  bool ReadWord(uint16_t& out) { return cursor_.ReadWord(out); }
  bool ReadDword(uint32_t& out) { return cursor_.ReadDword(out); }
  bool ReadBytes(uint8_t* dst, uint32_t n) { return cursor_.ReadBytes(dst, n); }
  bool Skip(int64_t n) { return cursor_.Skip(n); }
  bool ReadVarLength(uint32_t& value, uint32_t& size) { return cursor_.ReadVarLength(value, size); }
  uint32_t ReadColor(gdi::ColorRef& color, bool wide) { return cursor_.ReadColor(color, wide); }

  // The stated length; what has been read of it; what is left (negative once
  // the record has read past it).
  int64_t Length() const { return length_; }
  int64_t Read() const { return int64_t{cursor_.Offset()} - start_; }
  int64_t Left() const { return length_ - Read(); }
  // Skips what is left: false when the record read past its length or its data
  // runs past what the cursor holds.
  bool SkipRest() { return cursor_.Skip(Left()); }
  // Bytes the cursor holds from the read position on.
  uint32_t Available() const { return cursor_.Available(); }
  std::span<const uint8_t> Unread() const { return cursor_.Unread(); }
  // Back to the record's first byte of data.
  void Rewind() { cursor_.Rewind(start_); }
  RecordCursor& Cursor() { return cursor_; }

 private:
  RecordCursor& cursor_;
  uint32_t start_;
  int64_t length_;
};

}  // namespace qsx::player
