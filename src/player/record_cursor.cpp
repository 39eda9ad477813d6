/*
 * Reads that need more than one plain value all go through Take, which parses on a temporary byte
 * cursor and moves the read position only on success.
 */
#include "player/record_cursor.h"

namespace qsx::player {

template <typename Read>
bool RecordCursor::Take(Read read) {
  // The temporary cursor sees the unread bytes up to the current end, so an active Scope limits
  // these reads too.
  ByteCursor in(Unread());
  if (!read(in)) return false;
  pos_ += in.Position();
  return true;
}

bool RecordCursor::ReadBytes(uint8_t* dst, uint32_t n) {
  return Take([&](ByteCursor& in) { return in.Bytes(dst, n); });
}

bool RecordCursor::Skip(int64_t n) {
  // Tested before the cast, which would turn -1 into a huge unsigned count.
  if (n < 0) return false;
  return Take([&](ByteCursor& in) { return in.Skip(static_cast<uint64_t>(n)); });
}

bool RecordCursor::ReadVarLength(uint32_t& value, uint32_t& size) {
  uint32_t v = 0;
  uint32_t n = 0;
  const bool read = Take([&](ByteCursor& in) {
    uint8_t b = 0;
    if (!in.Byte(b)) return false;
    if (b != 0xFF) {
      v = b;
      n = 1;
      return true;
    }
    uint16_t w = 0;
    if (!in.Word(w)) return false;
    if ((w & 0x8000) == 0) {
      v = w;
      n = 3;
      return true;
    }
    uint16_t w2 = 0;
    if (!in.Word(w2)) return false;
    // Bytes FF 01 80 02 00 give w = 0x8001 and w2 = 2, so the value is 0x10002 and the size 5.
    v = (static_cast<uint32_t>(w & 0x7FFF) << 16) | w2;
    n = 5;
    return true;
  });
  if (!read) return false;
  // Assigned only now, so a failed read leaves both outputs untouched.
  value = v;
  size = n;
  return true;
}

uint32_t RecordCursor::ReadColor(gdi::ColorRef& color, bool wide) {
  if (!wide) {
    uint32_t v = 0;
    if (!ReadDword(v)) return 0;
    color = v & 0x00FFFFFF;
    return 4;
  }
  uint16_t r = 0, g = 0, b = 0, unused = 0;
  const bool read = Take([&](ByteCursor& in) {
    return in.Left() >= 8 && in.Word(r) && in.Word(g) && in.Word(b) && in.Word(unused);
  });
  if (!read) return 0;
  // The full 16-bit values are combined: a value above 255 spills into the
  // neighbouring component.
  color = (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(g) << 8) | r;
  return 8;
}

}  // namespace qsx::player
