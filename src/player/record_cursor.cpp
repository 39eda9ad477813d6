/*
 * Decodes the variable-sized values of figure records: byte runs, lengths, colours and points.
 * Reads made of several parts go through Take, which parses on a temporary cursor over the
 * readable window and moves the real position once the whole value was there. Points are read one
 * coordinate at a time instead, and come out already divided by the player's scale and clamped.
 */
#include "player/record_cursor.h"

#include <algorithm>
#include <cmath>

#include "player/figure_player.h"

namespace qsx::player {

template <typename Read>
bool RecordCursor::Take(Read read) {
  ByteCursor in(Window());
  if (!read(in)) return false;
  Advance(static_cast<uint32_t>(in.Position()));
  return true;
}

bool RecordCursor::ReadBytes(uint8_t* dst, uint32_t n) {
  return Take([&](ByteCursor& in) { return in.Bytes(dst, n); });
}

bool RecordCursor::Skip(int64_t n) {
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
    // The top bit of the first word only marks this form and is masked off: bytes FF 01 80 00 00
    // give w = 0x8001 and w2 = 0, so the value is 65536.
    v = (static_cast<uint32_t>(w & 0x7FFF) << 16) | w2;
    n = 5;
    return true;
  });
  if (!read) return false;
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

uint32_t FigurePlayer::ReadColorTable(uint32_t first, uint32_t count, bool wide) {
  if (count == 0 || first + count > image.colorTable.size() || first > image.colorTable.size())
    return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    gdi::ColorRef c = 0;
    const uint32_t n = ReadColor(c, wide);
    // Running out of data keeps the entries stored so far, and the total covers just those.
    if (n == 0) break;
    gdi::RgbQuad& entry = image.colorTable[first + i];
    entry.blue = gdi::BlueOf(c);
    entry.green = gdi::GreenOf(c);
    entry.red = gdi::RedOf(c);
    entry.reserved = 0;
    total += n;
  }
  return total;
}

int32_t ClampCoordinate(double v) {
  if (!(v > -kMaxDeviceCoordinate)) return -kMaxDeviceCoordinate;  // also NaN
  if (v > kMaxDeviceCoordinate) return kMaxDeviceCoordinate;
  return static_cast<int32_t>(v);
}

// Answers the nominal size even when the data runs out; a missing coordinate then counts as a raw
// 0.
uint32_t FigurePlayer::ReadPoint(gdi::Point& point) {
  if (wideCoordinates) {
    uint32_t x = 0, y = 0;
    ReadDword(x);
    ReadDword(y);
    auto convert = [this](uint32_t raw) {
      const double v = FixedToDouble(static_cast<int32_t>(raw));
      // The half is added before the division and the result is cut toward zero: at scale 1, 2.5
      // becomes 3 but -2.7 becomes -2.
      return ClampCoordinate(std::trunc((v + 0.5) / scale));
    };
    point = gdi::Point{convert(x), convert(y)};
    return 8;
  }
  uint16_t x = 0, y = 0;
  ReadWord(x);
  ReadWord(y);
  auto convert = [this](uint16_t raw) {
    return ClampCoordinate(std::trunc(static_cast<int16_t>(raw) / static_cast<double>(scale)));
  };
  point = gdi::Point{convert(x), convert(y)};
  return 4;
}

}  // namespace qsx::player
