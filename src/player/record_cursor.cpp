#include "player/record_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/figure_player.h"

namespace qsx::player {

uint32_t RecordCursor::BytesToEnd() const {
  if (dataStart == nullptr || readPos < dataStart) return 0;
  const int64_t used = readPos - dataStart;
  const int64_t left = static_cast<int64_t>(dataLength) - used;
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

uint32_t RecordCursor::Available() const { return std::min(remaining, BytesToEnd()); }

bool RecordCursor::ReadByte(uint8_t& out) {
  if (Available() < 1) return false;
  out = readPos[0];
  Advance(1);
  return true;
}

bool RecordCursor::ReadWord(uint16_t& out) {
  if (Available() < 2) return false;
  out = static_cast<uint16_t>(readPos[0] | (readPos[1] << 8));
  Advance(2);
  return true;
}

bool RecordCursor::ReadDword(uint32_t& out) {
  if (Available() < 4) return false;
  out = static_cast<uint32_t>(readPos[0]) | (static_cast<uint32_t>(readPos[1]) << 8) |
        (static_cast<uint32_t>(readPos[2]) << 16) | (static_cast<uint32_t>(readPos[3]) << 24);
  Advance(4);
  return true;
}

bool RecordCursor::ReadBytes(uint8_t* dst, uint32_t n) {
  if (n == 0) return true;
  if (n > Available()) return false;
  std::memcpy(dst, readPos, n);
  Advance(n);
  return true;
}

bool RecordCursor::Skip(int64_t n) {
  if (n < 0 || n > static_cast<int64_t>(Available())) return false;
  Advance(static_cast<uint32_t>(n));
  return true;
}

bool RecordCursor::ReadVarLength(uint32_t& value, uint32_t& size) {
  const uint8_t* const start = readPos;
  const uint32_t before = remaining;
  uint8_t b = 0;
  if (!ReadByte(b)) return false;
  if (b != 0xFF) {
    value = b;
    size = 1;
    return true;
  }
  uint16_t w = 0;
  if (!ReadWord(w)) {
    readPos = start;
    remaining = before;
    return false;
  }
  if ((w & 0x8000) == 0) {
    value = w;
    size = 3;
    return true;
  }
  uint16_t w2 = 0;
  if (!ReadWord(w2)) {
    readPos = start;
    remaining = before;
    return false;
  }
  value = (static_cast<uint32_t>(w & 0x7FFF) << 16) | w2;
  size = 5;
  return true;
}

uint32_t RecordCursor::ReadColor(gdi::ColorRef& color, bool wide) {
  if (!wide) {
    uint32_t v = 0;
    if (!ReadDword(v)) return 0;
    color = v & 0x00FFFFFF;
    return 4;
  }
  if (Available() < 8) return 0;
  uint16_t r = 0, g = 0, b = 0, unused = 0;
  ReadWord(r);
  ReadWord(g);
  ReadWord(b);
  ReadWord(unused);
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

uint32_t FigurePlayer::ReadPoint(gdi::Point& point) {
  if (wideCoordinates) {
    uint32_t x = 0, y = 0;
    ReadDword(x);
    ReadDword(y);
    auto convert = [this](uint32_t raw) {
      const double v = FixedToDouble(static_cast<int32_t>(raw));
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
