/*
 * Drives the byte-level readers that turn record data into numbers, colours and points. A cursor
 * holds the position and the end of readable data; a Scope draws that end nearer for its lifetime,
 * and a RecordReader measures one record while moving the same cursor. The free functions
 * ReadColorTable and ReadPoint take their bytes from a cursor too. The cases pin down what short
 * input does: cursor reads fail and consume nothing, while ReadPoint fills in zeros.
 */
#include "player/record_cursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "player/figure_play.h"
#include "player/format2_player.h"

namespace qsx::player {
namespace {

RecordCursor CursorOver(const std::vector<uint8_t>& bytes) { return RecordCursor(bytes); }

struct VarLengthCase {
  std::vector<uint8_t> bytes;
  bool ok;
  uint32_t value;
  uint32_t size;
};

// A first byte below 0xFF is the value itself. 0xFF announces a 16-bit word, and if that word has
// its top bit set, its low 15 bits are the high half and a second word follows. So the words
// 0x8001 and 0x5678 give 1 * 65536 + 0x5678 = 0x15678, and the largest value that fits is
// 0x7FFFFFFF.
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
    uint32_t value = 0xDEAD, size = 0xBEEF;
    ASSERT_EQ(cursor.ReadVarLength(value, size), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(cursor.Available(), c.bytes.size() - c.size);
    } else {
      // A failed read consumes nothing.
      EXPECT_EQ(cursor.Offset(), 0u);
      EXPECT_EQ(cursor.Available(), c.bytes.size());
      EXPECT_EQ(value, 0xDEADu);
    }
  }
}

// Components come in red, green, blue order, with a fourth that is read but dropped, as bytes or
// as 16-bit words. A short read returns 0 and leaves the colour as it was, even if only the last
// unused byte is missing.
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
    EXPECT_EQ(cursor.Available(), c.bytes.size() - c.read);
  }
}

TEST(RecordCursor, SkipAndBytesAtTheEnd) {
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  RecordCursor c = CursorOver(four);
  // A refused skip does not move to the end: all four bytes are still there for the Skip(4) below.
  EXPECT_FALSE(c.Skip(5));
  EXPECT_EQ(c.Available(), 4u);
  EXPECT_FALSE(c.Skip(-1));
  EXPECT_TRUE(c.Skip(4));
  EXPECT_EQ(c.Available(), 0u);
  EXPECT_TRUE(c.Skip(0));  // also at the end
  uint8_t dst[2] = {9, 9};
  EXPECT_TRUE(c.ReadBytes(dst, 0));
  EXPECT_FALSE(c.ReadBytes(dst, 1));
  EXPECT_EQ(dst[0], 9);
}

TEST(RecordCursor, AScopeEndsTheReadsUntilItGoes) {
  // A scope of two bytes within four; one that claims more than is left holds
  // what is left.
  const std::vector<uint8_t> bytes = {0xAA, 0xBB, 0xCC, 0xDD};
  RecordCursor c(bytes);
  uint8_t b = 0;
  ASSERT_TRUE(c.ReadByte(b));
  {
    // The scope starts at the cursor's position, not at the start of the data, so it covers 0xBB
    // and 0xCC.
    RecordCursor::Scope scope(c, 2);
    EXPECT_EQ(c.Available(), 2u);
    uint16_t w = 0;
    EXPECT_TRUE(c.ReadWord(w));
    EXPECT_EQ(w, 0xCCBB);
    EXPECT_FALSE(c.ReadByte(b));
    EXPECT_FALSE(c.Skip(1));
    {
      // An inner scope cannot reach past the outer one. Otherwise a nested record with a false
      // length could read bytes that belong to whatever follows its parent.
      RecordCursor::Scope wider(c, 1000);
      EXPECT_EQ(c.Available(), 0u);
    }
  }
  // Leaving the scopes restores the end but not the position: three bytes stay consumed and only
  // 0xDD is left.
  EXPECT_EQ(c.Available(), 1u);
  ASSERT_TRUE(c.ReadByte(b));
  EXPECT_EQ(b, 0xDD);
}

TEST(RecordReader, CountsWhatItsRecordReadAndWhatIsLeft) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  RecordCursor c(bytes);
  c.Skip(1);
  // A record of 4 bytes from offset 1.
  RecordReader in(c, 4);
  uint16_t w = 0;
  ASSERT_TRUE(in.ReadWord(w));
  EXPECT_EQ(in.Length(), 4);
  EXPECT_EQ(in.Read(), 2);
  EXPECT_EQ(in.Left(), 2);
  // Two of the four bytes are unread, so the shared cursor moves from offset 3 to 5, the start of
  // the next record.
  ASSERT_TRUE(in.SkipRest());
  EXPECT_EQ(c.Offset(), 5u);
  // Reads past the stated length go on within the cursor; then less than
  // nothing is left and the rest cannot be skipped.
  RecordReader shortOne(c, 1);
  uint32_t d = 0;
  // Four bytes are read from a record of one, which makes Left 1 - 4 = -3. Left is therefore
  // signed, and callers must expect values below zero.
  ASSERT_TRUE(shortOne.ReadDword(d));
  EXPECT_EQ(d, 0x09080706u);
  EXPECT_EQ(shortOne.Left(), -3);
  EXPECT_FALSE(shortOne.SkipRest());
  // Back to its first byte.
  shortOne.Rewind();
  // Rewinding moves the shared cursor itself, from offset 9 back to 5, so the next reader starts
  // there.
  EXPECT_EQ(c.Offset(), 5u);
  // A record that claims more than the cursor holds cannot skip its rest.
  RecordReader longOne(c, 100);
  EXPECT_FALSE(longOne.SkipRest());
  EXPECT_EQ(c.Offset(), 5u);
}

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

TEST(ReadColorTable, RangeIsCheckedBeforeAnythingIsRead) {
  const std::vector<uint8_t> bytes(40, 0x11);
  RecordCursor in(bytes);
  std::array<gdi::RgbQuad, 256> table{};
  table[250].red = 7;
  // Entries 250 to 259 would be needed. The whole request is turned down rather than cut to the
  // six that fit, and no input is consumed.
  EXPECT_EQ(ReadColorTable(in, table, 250, 10, false), 0u);  // beyond entry 255
  EXPECT_EQ(table[250].red, 7);
  EXPECT_EQ(ReadColorTable(in, table, 0, 0, false), 0u);
  EXPECT_EQ(in.Available(), 40u);
}

TEST(ReadColorTable, EntriesAreBlueGreenRed) {
  const std::vector<uint8_t> bytes = {0x10, 0x20, 0x30, 0x00, 0x01, 0x02, 0x03, 0x00};
  RecordCursor in(bytes);
  std::array<gdi::RgbQuad, 256> table{};
  // Entries 254 and 255 are the last two, so this range just fits. Each takes four bytes, the
  // first of which goes to red.
  EXPECT_EQ(ReadColorTable(in, table, 254, 2, false), 8u);
  const gdi::RgbQuad& e = table[254];
  EXPECT_EQ(e.red, 0x10);
  EXPECT_EQ(e.green, 0x20);
  EXPECT_EQ(e.blue, 0x30);
  EXPECT_EQ(table[255].blue, 0x03);
}

// Truncation is toward zero: -10 / 2.75 is -3.6 and gives -3. In the wide form the added half
// turns -1.0 into -0.5, which divided by 2 truncates to 0, while 10.5 / 2 gives 5. The returned
// size is that of a complete point even when bytes are missing.
TEST(ReadPoint, PointsAreScaledAndTruncated) {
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
    RecordCursor in(c.bytes);
    gdi::Point p{99, 99};
    EXPECT_EQ(ReadPoint(in, c.wide, c.scale, p), c.read);
    EXPECT_EQ(p, c.expected);
  }
}

TEST(ReadPoint, PointsBeyondTheDeviceRangeAreClamped) {
  const std::vector<uint8_t> bytes = {0xFF, 0x7F, 0x00, 0x80};  // 32767, -32768
  RecordCursor in(bytes);
  gdi::Point p;
  // 32767 / 1e-6 is about 3.3e10, too large for int32_t, so the limit has to be applied before the
  // conversion to an integer.
  ReadPoint(in, false, 1e-6f, p);
  EXPECT_EQ(p, (gdi::Point{kMaxDeviceCoordinate, -kMaxDeviceCoordinate}));
}

}  // namespace
}  // namespace qsx::player
