/*
 * Runs picture rows in two codings, raw and packed, through DecodeBitmapRows and checks the bytes
 * that end up in the bitmap. For each table entry the test makes a bitmap with CreateDib, sets the
 * row direction with StartRows, decodes into it, and compares the rows in memory order along with
 * the count of input bytes read. The header and colour table are copied before decoding, so a
 * write in front of the rows shows as a difference. A last test, apart from the decoder, checks
 * which kinds Format2PixelFormat accepts and the depth and colours it gives them.
 */
#include "player/bitmap_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qsx::player {
namespace {

using Bytes = std::vector<uint8_t>;

// One decoding to try. The tables below fill the fields by position, so a field added in the
// middle would shift the meaning of the values after it.
struct RowsCase {
  const char* name;
  int32_t bitCount;
  int32_t width;
  int32_t height;
  // Passed to StartRows: true puts the first decoded row in memory row 0, false puts it in memory
  // row height - 1.
  bool upward;
  RowCoding coding;
  Bytes data;
  std::vector<Bytes> memoryRows;  // bottom row of the picture first, padding included
  // Input bytes the decoder reports as read, which may be fewer than data holds. A raw bitmap with
  // 4-byte rows given 6 bytes reads 4, since the 2 left over do not make a row.
  size_t consumed;
};

class DecodeRowsTest : public testing::TestWithParam<RowsCase> {};

TEST_P(DecodeRowsTest, FillsTheRows) {
  const RowsCase& c = GetParam();
  // Only the rows matter here, so no colours are passed. The palette depths still get a colour
  // table in the block, and the last check covers it too.
  auto dib = CreateDib(c.bitCount, 0, c.width, c.height, {});
  ASSERT_TRUE(dib.has_value());
  // The block less its bits is what stands before the rows. The copy has to be taken before
  // decoding, or a stray write would be in both sides of the comparison.
  const Bytes headAndTable(dib->Block().begin(), dib->Block().end() - DibBits(dib->Block()).size());
  // DecodeBitmapRows takes no direction of its own, so it must be set on the bitmap first.
  dib->StartRows(c.upward);

  EXPECT_EQ(DecodeBitmapRows(c.data, c.coding, *dib), c.consumed);

  // Stops on an entry that lists the wrong number of rows, because the loop below would index past
  // the end of memoryRows.
  ASSERT_EQ(c.memoryRows.size(), static_cast<size_t>(c.height));
  for (int32_t i = 0; i < c.height; ++i) {
    // The row comes with its full stride, so 3 bytes of pixels compare as 4 and the padding must
    // still be zero after decoding.
    const auto row = dib->MemoryRow(i);
    EXPECT_EQ(Bytes(row.begin(), row.end()), c.memoryRows[i]) << "memory row " << i;
  }
  // Nothing lands outside the rows.
  EXPECT_EQ(Bytes(dib->Block().begin(), dib->Block().begin() + headAndTable.size()), headAndTable);
}

constexpr RowCoding kRaw = RowCoding::kRaw;
// Codes the packed cases use: a literal code n is followed by n + 1 units, and 125 n sets the unit
// size to n bytes. 127 n writes n + 1 units of zeros, 255 n the same of 0xFF. A code from 0x80 to
// 0xFC reads one unit and writes it code - 0x80 + 1 times, and 253 0 writes that kept unit once
// more. 126 has no operand and switches on XOR with the previous row; 254 n fills n + 1 rows from
// the previous one.
constexpr RowCoding kPacked = RowCoding::kPacked;

// Raw input holds whole bytes per row, with the pixel bits rounded up: 9 pixels of 1 bit take 2
// bytes, and 3 pixels of 4 bits are 12 bits and take 2 as well. The bitmap pads rows to a multiple
// of 4, but the input has no padding. With upward false the first input row is the last memory
// row, which is why 1, 2, 3 is listed second in the first case.
INSTANTIATE_TEST_SUITE_P(
    Raw, DecodeRowsTest,
    testing::Values(
        RowsCase{"EightBitThreeWideIsPadded",
                 8,
                 3,
                 2,
                 false,
                 kRaw,
                 {1, 2, 3, 4, 5, 6},
                 {{4, 5, 6, 0}, {1, 2, 3, 0}},
                 6},
        RowsCase{"UpwardFirstRowIsTheBottom",
                 8,
                 3,
                 2,
                 true,
                 kRaw,
                 {1, 2, 3, 4, 5, 6},
                 {{1, 2, 3, 0}, {4, 5, 6, 0}},
                 6},
        RowsCase{"OneBitNineWide", 1, 9, 1, false, kRaw, {0xAA, 0x80}, {{0xAA, 0x80, 0, 0}}, 2},
        RowsCase{"FourBitThreeWide", 4, 3, 1, false, kRaw, {0x12, 0x30}, {{0x12, 0x30, 0, 0}}, 2},
        RowsCase{"TwentyFourBit",
                 24,
                 2,
                 1,
                 false,
                 kRaw,
                 {1, 2, 3, 4, 5, 6},
                 {{1, 2, 3, 4, 5, 6, 0, 0}},
                 6},
        // A part row is not read; the rows it does not reach stay zero.
        RowsCase{"ShortDataLeavesRowsZero",
                 8,
                 4,
                 3,
                 false,
                 kRaw,
                 {1, 2, 3, 4, 5, 6},
                 {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}},
                 4},
        RowsCase{
            "DataAfterTheLastRowIsNotRead", 8, 2, 1, false, kRaw, {1, 2, 3}, {{1, 2, 0, 0}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// In XorWithThePreviousRow the top row is 0F F0, so after 126 the literal FF FF comes out as F0
// 0F. In CopyThePreviousRow 254 1 fills two rows with 12 34 before a literal fills the last. A
// copy that asks for more rows than are left stops at the last one: 254 9 with one row to go fills
// it, and the 5 bytes read leave the literal behind it untouched.
INSTANTIATE_TEST_SUITE_P(
    Packed, DecodeRowsTest,
    testing::Values(
        // 125 03, 0x81 and a 3-byte unit, then 253 00 repeats it once more.
        RowsCase{"UnitRepeatAndRepeatKept",
                 24,
                 3,
                 1,
                 false,
                 kPacked,
                 {125, 3, 0x81, 0x10, 0x20, 0x30, 253, 0},
                 {{0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0, 0, 0}},
                 8},
        RowsCase{"SixZerosThenSixOnes",
                 8,
                 12,
                 1,
                 false,
                 kPacked,
                 {127, 5, 255, 5},
                 {{0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                 4},
        RowsCase{"ZerosTakeTheirPlace",
                 8,
                 8,
                 1,
                 false,
                 kPacked,
                 {255, 1, 127, 3, 1, 0xAA, 0xBB},
                 {{0xFF, 0xFF, 0, 0, 0, 0, 0xAA, 0xBB}},
                 7},
        RowsCase{"LiteralCountsUnits",
                 8,
                 4,
                 1,
                 false,
                 kPacked,
                 {125, 2, 1, 0xA, 0xB, 0xC, 0xD},
                 {{0xA, 0xB, 0xC, 0xD}},
                 7},
        RowsCase{"UpwardFirstRowIsTheBottom",
                 8,
                 2,
                 2,
                 true,
                 kPacked,
                 {1, 0x12, 0x34, 1, 0x56, 0x78},
                 {{0x12, 0x34, 0, 0}, {0x56, 0x78, 0, 0}},
                 6},
        RowsCase{"XorWithThePreviousRow",
                 8,
                 2,
                 2,
                 false,
                 kPacked,
                 {1, 0x0F, 0xF0, 126, 1, 0xFF, 0xFF},
                 {{0xF0, 0x0F, 0, 0}, {0x0F, 0xF0, 0, 0}},
                 7},
        RowsCase{"CopyThePreviousRow",
                 8,
                 2,
                 4,
                 false,
                 kPacked,
                 {1, 0x12, 0x34, 254, 1, 1, 0x56, 0x78},
                 {{0x56, 0x78, 0, 0}, {0x12, 0x34, 0, 0}, {0x12, 0x34, 0, 0}, {0x12, 0x34, 0, 0}},
                 8},
        RowsCase{"CopyStopsAtTheLastRow",
                 8,
                 2,
                 2,
                 false,
                 kPacked,
                 {1, 0x12, 0x34, 254, 9, 1, 0x99, 0x99},
                 {{0x12, 0x34, 0, 0}, {0x12, 0x34, 0, 0}},
                 5},
        RowsCase{"RowsTheDataDoesNotReachAreZero",
                 8,
                 2,
                 3,
                 false,
                 kPacked,
                 {1, 0x12, 0x34},
                 {{0, 0, 0, 0}, {0, 0, 0, 0}, {0x12, 0x34, 0, 0}},
                 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Data the format leaves undefined: every case stays inside the bitmap.
INSTANTIATE_TEST_SUITE_P(
    Faults, DecodeRowsTest,
    testing::Values(
        // Five 0xFF into a 3-byte row: two are dropped, the next code starts row 2.
        RowsCase{"RunPastTheRowEndIsCut",
                 8,
                 3,
                 2,
                 false,
                 kPacked,
                 {255, 4, 2, 0x11, 0x22, 0x33},
                 {{0x11, 0x22, 0x33, 0}, {0xFF, 0xFF, 0xFF, 0}},
                 6},
        RowsCase{"LiteralPastTheRowEndIsReadWhole",
                 8,
                 2,
                 2,
                 false,
                 kPacked,
                 {3, 0xA, 0xB, 0xC, 0xD, 1, 0xE, 0xF},
                 {{0xE, 0xF, 0, 0}, {0xA, 0xB, 0, 0}},
                 8},
        RowsCase{"RepeatPastTheRowEndIsCut",
                 24,
                 1,
                 2,
                 false,
                 kPacked,
                 {125, 3, 0xFC, 1, 2, 3, 0x80, 4, 5, 6},
                 {{4, 5, 6, 0}, {1, 2, 3, 0}},
                 10},
        RowsCase{"RunPastTheBitmapEnd",
                 8,
                 2,
                 1,
                 false,
                 kPacked,
                 {255, 255, 1, 0x11, 0x22},
                 {{0xFF, 0xFF, 0, 0}},
                 2},
        RowsCase{"UnitLongerThanTheRow",
                 8,
                 3,
                 2,
                 false,
                 kPacked,
                 {125, 8, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 2, 0xA, 0xB, 0xC},
                 {{0xA, 0xB, 0xC, 0}, {1, 2, 3, 0}},
                 15},
        RowsCase{"LongestUnitRepeated",
                 8,
                 1,
                 1,
                 false,
                 kPacked,
                 [] {
                   // The 3 code bytes and 255 unit bytes make the 258 expected as consumed. 0xFC
                   // asks for 125 copies, but the bitmap is a single byte, so just the first unit
                   // byte, 1, is stored while the unit is still read whole.
                   Bytes d{125, 255, 0xFC};
                   for (int i = 0; i < 255; ++i) d.push_back(static_cast<uint8_t>(i + 1));
                   return d;
                 }(),
                 {{1, 0, 0, 0}},
                 258},
        RowsCase{"UnitOfZeroWritesNothing",
                 8,
                 2,
                 1,
                 false,
                 kPacked,
                 {125, 0, 255, 3, 0x81, 5, 125, 1, 1, 0x12, 0x34},
                 {{0x12, 0x34, 0, 0}},
                 11},
        // Before the first row there is no previous row: it reads as zeros.
        RowsCase{"CopyBeforeAnyRowGivesZeroRows",
                 8,
                 2,
                 3,
                 false,
                 kPacked,
                 {254, 1, 1, 0x12, 0x34},
                 {{0x12, 0x34, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                 5},
        RowsCase{"XorBeforeAnyRowKeepsTheRow",
                 8,
                 2,
                 1,
                 false,
                 kPacked,
                 {126, 1, 0x12, 0x34},
                 {{0x12, 0x34, 0, 0}},
                 4},
        RowsCase{"CopyInsideARowReplacesIt",
                 8,
                 2,
                 3,
                 false,
                 kPacked,
                 {1, 0x12, 0x34, 126, 0, 0x99, 254, 0, 1, 0x56, 0x78},
                 {{0x56, 0x78, 0, 0}, {0x12, 0x34, 0, 0}, {0x12, 0x34, 0, 0}},
                 11},
        RowsCase{"RepeatKeptBeforeAnyUnitWritesNothing",
                 8,
                 2,
                 1,
                 false,
                 kPacked,
                 {253, 5, 1, 0x12, 0x34},
                 {{0x12, 0x34, 0, 0}},
                 5},
        RowsCase{"DataEndsInsideALiteral",
                 8,
                 4,
                 2,
                 false,
                 kPacked,
                 {3, 1, 2},
                 {{0, 0, 0, 0}, {1, 2, 0, 0}},
                 3},
        RowsCase{
            "DataEndsInsideAUnit", 24, 1, 1, false, kPacked, {125, 3, 0x80, 7}, {{7, 0, 0, 0}}, 4},
        RowsCase{"DataEndsBeforeAnOperand", 8, 2, 1, false, kPacked, {127}, {{0, 0, 0, 0}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The kind is a code and not a bit count: 8 gives 24 bits, while 24 is refused.
TEST(Format2PixelFormat, KnownKindsOnly) {
  struct Case {
    uint8_t kind;
    int32_t bitCount;
    uint32_t colors;
    bool grey;
  };
  // Kinds 4 and 12 agree in depth and colour count and differ only in the grey flag. The 24-bit
  // kind has a count of 0, as its pixels hold their colours themselves.
  const Case known[] = {{1, 1, 2, false},
                        {3, 4, 16, false},
                        {4, 8, 256, false},
                        {8, 24, 0, false},
                        {12, 8, 256, true}};
  for (const Case& c : known) {
    const auto f = Format2PixelFormat(c.kind);
    // ASSERT keeps the lines below from reading an empty optional. The int conversion makes a
    // failure print the kind as a number, where a uint8_t would print as a character.
    ASSERT_TRUE(f.has_value()) << int{c.kind};
    EXPECT_EQ(f->bitCount, c.bitCount);
    EXPECT_EQ(f->colorCount, c.colors);
    EXPECT_EQ(f->grey, c.grey);
  }
  // The gaps between the known kinds and both ends of the byte range must give no format.
  for (const uint8_t kind : {0, 2, 5, 7, 9, 11, 13, 24, 255})
    EXPECT_FALSE(Format2PixelFormat(kind).has_value()) << int{kind};
}

}  // namespace
}  // namespace qsx::player
