/*
 * Checks how little-endian bytes are pulled out of a record, first through a bare cursor and then
 * through a player's own read routines. The cursor tests attach a byte vector, set `remaining` by
 * hand and compare the result, the value and what is left. The player tests load bytes through a
 * fixture and call the probe, whose cursor, scale and image they set or inspect directly. The two
 * layers treat shortage differently: a bare cursor read fails and leaves its output alone, while a
 * point read fills in zeros and still reports its full size.
 */
#include "player/record_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/figure_player.h"
#include "support/player_probe.h"

namespace qsx::player {
namespace {

// The cursor points into `bytes`, so the vector must outlive it. `Attach` sets the figure's
// bounds; `remaining` is the record's own limit and is set separately, here to the same length.
RecordCursor CursorOver(const std::vector<uint8_t>& bytes) {
  RecordCursor c;
  c.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  c.remaining = static_cast<uint32_t>(bytes.size());
  return c;
}

struct VarLengthCase {
  std::vector<uint8_t> bytes;
  bool ok;
  uint32_t value;
  uint32_t size;
};

// A first byte below 0xFF is the value itself. After 0xFF comes a word; if its top bit is set, its
// low 15 bits are the high half and another word follows: 0x8001 then 0x5678 gives 0x15678. The
// largest encodable value is therefore 0x7FFFFFFF.
TEST(RecordCursor, VarLengthForms) {
  const VarLengthCase cases[] = {
      {{0x05}, true, 5, 1},
      {{0xFE}, true, 0xFE, 1},
      {{0xFF, 0x34, 0x12}, true, 0x1234, 3},
      {{0xFF, 0x01, 0x80, 0x78, 0x56}, true, 0x15678, 5},  // high half first
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 0x7FFFFFFF, 5},
      {{0xFF}, false, 0, 0},
      {{0xFF, 0x34}, false, 0, 0},
      {{0xFF, 0x01, 0x80, 0x78}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    RecordCursor cursor = CursorOver(c.bytes);
    // Neither marker is an expected result, so a value written by a failing read would show.
    uint32_t value = 0xDEAD, size = 0xBEEF;
    ASSERT_EQ(cursor.ReadVarLength(value, size), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(cursor.remaining, c.bytes.size() - c.size);
    } else {
      // A failed read consumes nothing.
      EXPECT_EQ(cursor.readPos, c.bytes.data());
      EXPECT_EQ(cursor.remaining, c.bytes.size());
      EXPECT_EQ(value, 0xDEADu);
    }
  }
}

// The first component goes into the lowest byte and the fourth is consumed but dropped. Too few
// bytes give a return of 0 and leave the colour as it was.
TEST(RecordCursor, ColorForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool wide;
    uint32_t read;
    gdi::ColorRef color;
  };
  const Case cases[] = {
      {{0x10, 0x20, 0x30, 0x40}, false, 4, 0x00302010},
      {{0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x99, 0x00}, true, 8, 0x00302010},
      // A wide component above 255 spills into its neighbour.
      {{0x00, 0x01, 0, 0, 0, 0, 0, 0}, true, 8, 0x00000100},
      {{0x10, 0x20, 0x30}, false, 0, 0x12345678},
      {{0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x99}, true, 0, 0x12345678},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    RecordCursor cursor = CursorOver(c.bytes);
    gdi::ColorRef color = 0x12345678;
    EXPECT_EQ(cursor.ReadColor(color, c.wide), c.read);
    EXPECT_EQ(color, c.color);
    EXPECT_EQ(cursor.remaining, c.bytes.size() - c.read);
  }
}

TEST(RecordCursor, SkipAndBytesAtTheEnd) {
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  RecordCursor c = CursorOver(four);
  EXPECT_FALSE(c.Skip(5));
  EXPECT_EQ(c.remaining, 4u);
  // A negative count must be refused, since it would move the cursor backwards.
  EXPECT_FALSE(c.Skip(-1));
  EXPECT_TRUE(c.Skip(4));
  EXPECT_EQ(c.remaining, 0u);
  EXPECT_TRUE(c.Skip(0));  // also at the end
  uint8_t dst[2] = {9, 9};
  // Zero bytes can be read even with nothing left, so callers need no special case for empty
  // payloads.
  EXPECT_TRUE(c.ReadBytes(dst, 0));
  EXPECT_FALSE(c.ReadBytes(dst, 1));
  EXPECT_EQ(dst[0], 9);
}

TEST(RecordCursor, NeverReadsPastTheFigureWhateverRemainingSays) {
  // `remaining` larger than the figure (as a lying length would make it): the
  // reads stop at the figure's last byte.
  const std::vector<uint8_t> bytes = {0xAA, 0xBB, 0xCC};
  RecordCursor c;
  // The vector holds a third byte on purpose: an overrun would read real memory and succeed
  // quietly, and the failed `ReadByte` below shows that it does not.
  c.Attach(bytes.data(), 2);  // the figure is the first two bytes
  c.remaining = 1000;
  // The smaller limit wins: 1000 claimed, 2 in the figure, so 2.
  EXPECT_EQ(c.Available(), 2u);
  uint16_t w = 0;
  EXPECT_TRUE(c.ReadWord(w));
  EXPECT_EQ(w, 0xBBAA);
  uint8_t b = 0;
  EXPECT_FALSE(c.ReadByte(b));
  EXPECT_FALSE(c.Skip(1));
}

// Reads of 4, 2 and 1 bytes use up the seven exactly, so the last read finds nothing.
TEST(RecordCursor, LittleEndianValues) {
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  RecordCursor c = CursorOver(bytes);
  uint32_t d = 0;
  uint16_t w = 0;
  uint8_t b = 0;
  ASSERT_TRUE(c.ReadDword(d));
  ASSERT_TRUE(c.ReadWord(w));
  ASSERT_TRUE(c.ReadByte(b));
  EXPECT_EQ(d, 0x04030201u);
  EXPECT_EQ(w, 0x0605);
  EXPECT_EQ(b, 0x07);
  EXPECT_FALSE(c.ReadByte(b));
}

class PlayerReads : public ::testing::Test {
 protected:
  // The bytes are stored in the fixture before attaching, so tests may pass temporaries.
  void Over(const std::vector<uint8_t>& bytes) {
    data = bytes;
    probe.Attach(data);
  }
  std::vector<uint8_t> data;
  FigurePlayer player;
  // Must stay declared after `player`, because members are initialised in declaration order and
  // the probe is built from it.
  FigurePlayer::Probe probe{player};
};

TEST_F(PlayerReads, ColorTableRangeIsChecked) {
  // Forty bytes are enough for ten 4-byte entries, so the refusal can only come from the range:
  // 250 + 10 is 260, past the 256 entries.
  Over(std::vector<uint8_t>(40, 0x11));
  probe.image.colorTable[250].red = 7;
  EXPECT_EQ(probe.ReadColorTable(250, 10, false), 0u);  // beyond entry 255
  EXPECT_EQ(probe.image.colorTable[250].red, 7);
  EXPECT_EQ(probe.ReadColorTable(0, 0, false), 0u);
  EXPECT_EQ(probe.cursor.remaining, 40u);
}

TEST_F(PlayerReads, ColorTableEntriesAreBlueGreenRed) {
  Over({0x10, 0x20, 0x30, 0x00, 0x01, 0x02, 0x03, 0x00});
  // 254 + 2 is exactly 256, the last range that fits. Within each entry the first byte lands in
  // `red`, the second in `green` and the third in `blue`.
  EXPECT_EQ(probe.ReadColorTable(254, 2, false), 8u);
  const gdi::RgbQuad& e = probe.image.colorTable[254];
  EXPECT_EQ(e.red, 0x10);
  EXPECT_EQ(e.green, 0x20);
  EXPECT_EQ(e.blue, 0x30);
  EXPECT_EQ(probe.image.colorTable[255].blue, 0x03);
}

TEST_F(PlayerReads, PointsAreScaledAndTruncated) {
  struct Case {
    bool wide;
    std::vector<uint8_t> bytes;
    float scale;
    gdi::Point expected;
    uint32_t read;
  };
  const Case cases[] = {
      // 16-bit: trunc(v / scale).
      {false, {0x13, 0x01, 0xF6, 0xFF}, 2.75f, {100, -3}, 4},  // 275, -10
      // 16.16: trunc((v + 0.5) / scale); 10.0 and -1.0.
      {true, {0, 0, 10, 0, 0, 0, 0xFF, 0xFF}, 2.0f, {5, 0}, 8},
      // Missing bytes read as 0 and do not fail.
      {false, {0x10, 0x00}, 1.0f, {16, 0}, 4},
      {true, {}, 1.0f, {0, 0}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Over(c.bytes);
    probe.wideCoordinates = c.wide ? 1 : 0;
    probe.scale = c.scale;
    // Starting from 99 proves that missing bytes really store 0 in the point.
    gdi::Point p{99, 99};
    EXPECT_EQ(probe.ReadPoint(p), c.read);
    EXPECT_EQ(p, c.expected);
  }
}

TEST_F(PlayerReads, PointsBeyondTheDeviceRangeAreClamped) {
  Over({0xFF, 0x7F, 0x00, 0x80});  // 32767, -32768
  // 32767 / 1e-6 is about 3.3e10, too large for 32 bits, so the clamp has to come before the
  // conversion to an integer.
  probe.scale = 1e-6f;
  gdi::Point p;
  probe.ReadPoint(p);
  EXPECT_EQ(p, (gdi::Point{kMaxDeviceCoordinate, -kMaxDeviceCoordinate}));
}

}  // namespace
}  // namespace qsx::player
