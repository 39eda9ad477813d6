/*
 * Checks a bitmap kept as one block of bytes, with header, colour table and rows in that order,
 * from its making to its drawing. CreateDib builds the block, the row calls hand out places in it,
 * and the header queries read it back, also from hand-made and damaged headers. DrawDib is tested
 * twice: against a trace context that records the device calls it chooses, and against an image
 * whose pixels are read afterwards. Much of it rests on the rows lying bottom row first in memory,
 * so that memory row 0 is the lowest line of the picture.
 */
#include "player/dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "base/byte_reader.h"
#include "platform/gdi/devices.h"

namespace qsx::player {
namespace {

using Bytes = std::vector<uint8_t>;

// What CreateDib is given, followed by what it must make of it. The last two fields are results:
// the padded row length in bytes and the number of colour table entries in the block.
struct CreateCase {
  const char* name;
  int32_t bitCount;
  uint32_t colorCount;
  int32_t width;
  int32_t height;
  int32_t rowStride;
  uint32_t tableEntries;
};

class CreateDibTest : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateDibTest, HeaderTableAndRowsAgree) {
  const CreateCase& c = GetParam();
  // Blue carries the entry's index, while green is 1 and red is 2. An entry that is out of place
  // or has its colour bytes swapped is therefore noticed.
  std::vector<gdi::RgbQuad> table(256);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = gdi::RgbQuad{static_cast<uint8_t>(i), 1, 2, 0};
  auto dib = CreateDib(c.bitCount, c.colorCount, c.width, c.height, table);
  ASSERT_TRUE(dib.has_value());
  const auto block = dib->Block();
  EXPECT_EQ(dib->RowStride(), c.rowStride);
  EXPECT_EQ(DibWidth(block), c.width);
  EXPECT_EQ(DibHeight(block), c.height);
  EXPECT_EQ(DibColorCount(block), c.tableEntries);
  // An entry takes 4 bytes after a 40-byte header, so 16 entries are 64 bytes. The product is
  // worked out in 64 bits to match the query's result.
  EXPECT_EQ(DibPaletteSize(block), int64_t{c.tableEntries} * 4);
  // U32 gives an optional, so the expected value is wrapped to match. Offset 20 is the image size
  // field of the 40-byte header and must count the padded rows.
  const std::optional<uint32_t> imageSize = static_cast<uint32_t>(c.rowStride * c.height);
  EXPECT_EQ(ByteView(block).U32(20), imageSize);
  EXPECT_EQ(block[12], 1);  // planes
  // Planes and bit count are 16-bit little-endian fields. The values here fit in the low byte, so
  // one byte of each is enough to compare.
  EXPECT_EQ(block[14], c.bitCount);
  // The rows follow the table and end the block.
  const auto bits = DibBits(block);
  EXPECT_EQ(bits.size(), static_cast<size_t>(c.rowStride) * c.height);
  // Header, table and rows must fill the block exactly: the 3 x 2 bitmap of 8 bits has 40 + 1024 +
  // 8 = 1072 bytes.
  EXPECT_EQ(block.size(), 40 + c.tableEntries * 4 + bits.size());
  for (uint32_t i = 0; i < c.tableEntries; ++i) {
    EXPECT_EQ(block[40 + 4 * i], i) << "blue of entry " << i;
    EXPECT_EQ(block[40 + 4 * i + 2], 2) << "red of entry " << i;
  }
}

// Rows are padded to a multiple of 4 bytes: 9 pixels of 4 bits are 36 bits, or 5 bytes, and take
// 8, while 3 pixels of 24 bits are 9 bytes and take 12. The table holds no more entries than the
// depth can index, so a count of 300 at 4 bits gives 16, and 24 bits has none whatever count is
// passed.
INSTANTIATE_TEST_SUITE_P(Depths, CreateDibTest,
                         testing::Values(
                             // 1 bit has exactly two entries whatever the count says.
                             CreateCase{"OneBit", 1, 256, 9, 3, 4, 2},
                             CreateCase{"FourBit", 4, 16, 3, 2, 4, 16},
                             CreateCase{"FourBitCountCapped", 4, 300, 9, 1, 8, 16},
                             CreateCase{"EightBitThreeWide", 8, 256, 3, 2, 4, 256},
                             // A count of 0 would leave the table unsized for the readers.
                             CreateCase{"EightBitNoCount", 8, 0, 4, 1, 4, 256},
                             CreateCase{"EightBitFewColours", 8, 10, 5, 1, 8, 10},
                             CreateCase{"TwentyFourBit", 24, 256, 3, 2, 12, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// With an empty table, entry i becomes the grey with blue, green and red all equal to i and the
// fourth byte 0. Entry 128, for instance, starts at 40 + 4 * 128 = 552.
TEST(CreateDib, GreyTableWhenNoneIsGiven) {
  auto dib = CreateDib(8, 256, 1, 1, {});
  ASSERT_TRUE(dib.has_value());
  const auto block = dib->Block();
  for (size_t i : {size_t{0}, size_t{1}, size_t{128}, size_t{255}}) {
    EXPECT_EQ(block[40 + 4 * i], i);
    EXPECT_EQ(block[40 + 4 * i + 1], i);
    EXPECT_EQ(block[40 + 4 * i + 2], i);
    EXPECT_EQ(block[40 + 4 * i + 3], 0);
  }
}

// The count of 16 sets the table's size even though two entries are given. Entry 1 starts at byte
// 44 with blue 4, and bytes 48 to 103 are the 14 entries that were not supplied.
TEST(CreateDib, ShortTableLeavesTheRestBlack) {
  const gdi::RgbQuad two[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  auto dib = CreateDib(4, 16, 1, 1, two);
  ASSERT_TRUE(dib.has_value());
  const auto block = dib->Block();
  EXPECT_EQ(block[44], 4);
  for (size_t at = 48; at < 40 + 64; ++at) EXPECT_EQ(block[at], 0) << at;
}

// Refusal is an empty optional. 65535 x 65535 is 4,294,836,225 pixels, more than a signed 32-bit
// number holds, so the size check has to be done in a wider type.
TEST(CreateDib, RefusesWhatItCannotMake) {
  struct Case {
    int32_t bitCount, width, height;
  };
  const Case cases[] = {
      {2, 4, 4},          {16, 4, 4}, {32, 4, 4},  // depths without a form here
      {8, 0, 4},          {8, 4, 0},  {8, -1, 4},  // empty or negative
      {8, 8193, 8192},                             // one row over the pixel budget
      {24, 65535, 65535},                          // a 16-bit size, far over it
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CreateDib(c.bitCount, 0, c.width, c.height, {}).has_value())
        << c.bitCount << " bits " << c.width << " x " << c.height;
  }
}

TEST(DibRows, StepDownFromTheTopOrUpFromTheBottom) {
  for (const bool upward : {false, true}) {
    auto dib = CreateDib(8, 256, 4, 3, {});
    ASSERT_TRUE(dib.has_value());
    dib->StartRows(upward);
    // Addresses are kept, not contents: the rows of a new bitmap look alike, and only the address
    // tells which one was handed out.
    std::vector<const uint8_t*> taken;
    for (int i = 0; i < 3; ++i) {
      const auto row = dib->TakeRow();
      ASSERT_EQ(row.size(), 4u);
      taken.push_back(row.data());
    }
    // Asked twice, because running out must last: a further call gives an empty row again and does
    // not start over.
    EXPECT_TRUE(dib->TakeRow().empty());
    EXPECT_TRUE(dib->TakeRow().empty());
    for (int i = 0; i < 3; ++i) {
      // Three rows taken downward are memory rows 2, 1, 0; taken upward they are 0, 1, 2.
      const int32_t memoryRow = upward ? i : 2 - i;
      EXPECT_EQ(taken[i], dib->MemoryRow(memoryRow).data()) << "upward " << upward << " row " << i;
    }
  }
}

// StartRows is left out on purpose here: a new bitmap is already set to go downward, and with 5
// rows its top one is memory row 4.
TEST(DibRows, CreatedBitmapStartsAtItsTopRow) {
  auto dib = CreateDib(24, 0, 2, 5, {});
  ASSERT_TRUE(dib.has_value());
  EXPECT_EQ(dib->TakeRow().data(), dib->MemoryRow(4).data());
}

// Hand-made headers: the 12-byte core form and a 40-byte one.
Bytes CoreHeader(uint16_t width, uint16_t height, uint16_t bitCount) {
  // In the core form width and height are 16-bit fields at offsets 4 and 6, followed by planes and
  // bit count. There is no colours-used field, so the depth alone decides the table size.
  Bytes h(12, 0);
  StoreU32(h, 0, 12);
  StoreU16(h, 4, width);
  StoreU16(h, 6, height);
  StoreU16(h, 8, 1);
  StoreU16(h, 10, bitCount);
  return h;
}

// Width and height are signed here, and a negative height is stored as its two's complement bits.
// Fields not set below stay 0. A clrUsed of 0 stands for the full table of the depth.
Bytes InfoHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t clrUsed) {
  Bytes h(40, 0);
  StoreU32(h, 0, 40);
  StoreU32(h, 4, static_cast<uint32_t>(width));
  StoreU32(h, 8, static_cast<uint32_t>(height));
  StoreU16(h, 12, 1);
  StoreU16(h, 14, bitCount);
  StoreU32(h, 32, clrUsed);
  return h;
}

// Takes its argument by value, so the caller's header is untouched. An n above the size would
// lengthen the bytes with zeros.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// Core table entries take 3 bytes and the others 4, so 16 core entries and 12 of the longer kind
// both come to 48. A negative height is returned with its sign. A header that is cut short, empty
// or of an unknown size gives 0 from all four queries.
TEST(DibHeaderQueries, ReadBothHeaderForms) {
  struct Case {
    const char* name;
    Bytes header;
    int32_t width, height;
    uint32_t colors;
    int64_t paletteSize;
  };
  const Case cases[] = {
      {"core 1 bit", CoreHeader(300, 200, 1), 300, 200, 2, 6},
      {"core 4 bit", CoreHeader(65535, 1, 4), 65535, 1, 16, 48},
      {"core 8 bit", CoreHeader(7, 9, 8), 7, 9, 256, 768},
      {"core 24 bit", CoreHeader(7, 9, 24), 7, 9, 0, 0},
      {"info 8 bit, colours used 0", InfoHeader(70000, -5, 8, 0), 70000, -5, 256, 1024},
      {"info 8 bit, colours used 12", InfoHeader(3, 4, 8, 12), 3, 4, 12, 48},
      {"info 4 bit", InfoHeader(3, 4, 4, 0), 3, 4, 16, 64},
      {"info 24 bit", InfoHeader(3, 4, 24, 0), 3, 4, 0, 0},
      {"too short for its size", Cut(InfoHeader(3, 4, 8, 0), 39), 0, 0, 0, 0},
      {"core cut short", Bytes{12, 0, 0, 0, 5, 0}, 0, 0, 0, 0},
      {"unknown header size", Bytes{20, 0, 0, 0, 5, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0,
       0, 0, 0},
      {"empty", Bytes{}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DibWidth(c.header), c.width);
    EXPECT_EQ(DibHeight(c.header), c.height);
    EXPECT_EQ(DibColorCount(c.header), c.colors);
    EXPECT_EQ(DibPaletteSize(c.header), c.paletteSize);
  }
}

TEST(DibHeaderQueries, BitsFollowTheTableOrAreAbsent) {
  // The header is 12 bytes and two entries of 3 bytes follow, so the rows begin at byte 18. The
  // bytes 1 to 6 are the table, and 0xAA is the first byte of the row.
  Bytes core = CoreHeader(1, 1, 1);
  core.insert(core.end(), {1, 2, 3, 4, 5, 6, 0xAA, 0, 0, 0});
  const auto bits = DibBits(core);
  ASSERT_EQ(bits.size(), 4u);
  EXPECT_EQ(bits[0], 0xAA);

  // The table would need nearly 2^34 bytes. Multiplied in 32 bits the size would wrap, so this
  // also checks that the wide value is compared with the block's 64 bytes.
  Bytes info = InfoHeader(1, 1, 8, 0xFFFFFFFFu);  // a table far beyond the block
  info.resize(64);
  EXPECT_TRUE(DibBits(info).empty());
  EXPECT_TRUE(DibBits(Bytes{40, 0, 0}).empty());
}

// --- drawing -----------------------------------------------------------------

TEST(DrawDib, SameSizeCopiesOtherwiseStretches) {
  auto dib = CreateDib(8, 256, 4, 3, {});
  ASSERT_TRUE(dib.has_value());
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);

  // The return value is 3, the bitmap's height, for all three draws, even the last one with a
  // source two rows high.
  EXPECT_EQ(DrawDib(*dc, gdi::Rect{10, 20, 14, 23}, dib->Block(), gdi::Rect{0, 0, 4, 3}, nullptr),
            3);
  EXPECT_EQ(DrawDib(*dc, gdi::Rect{10, 20, 18, 26}, dib->Block(), gdi::Rect{0, 0, 4, 3}, nullptr),
            3);
  // A source running upward is handed on as it is: it mirrors the picture.
  EXPECT_EQ(DrawDib(*dc, gdi::Rect{0, 0, 4, 3}, dib->Block(), gdi::Rect{0, 3, 4, 1}, nullptr), 3);
  // The call returns the mode it replaces, so this reads the stretch mode in force after the
  // draws.
  EXPECT_EQ(dc->SetStretchBltMode(gdi::kBlackOnWhite), gdi::kColorOnColor);

  // Each line gives the target's edges, then the source as left, top, width and height, then the
  // bitmap's depth and size. The upward source runs from 3 to 1, so its height is logged as -2.
  // That differs from the target's 3, and so it goes to the stretching call.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "SetDIBitsToDevice 10 20 14 23 0 0 4 3 8 4 3",
                             "StretchDIBits 10 20 18 26 0 0 4 3 8 4 3",
                             "StretchDIBits 0 0 4 3 0 3 4 -2 8 4 3",
                         }));
}

// The copying call counts the source's first row from the bottom of the bitmap. The source ends at
// row 4 of 8, so 8 - 4 = 4 is passed in place of its top, 1.
TEST(DrawDib, PartOfTheBitmapIsMeasuredFromTheBottomRowWhenCopied) {
  auto dib = CreateDib(24, 0, 10, 8, {});
  ASSERT_TRUE(dib.has_value());
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  // Rows 1 to 3 from the top of 8 begin 4 rows above the bottom.
  DrawDib(*dc, gdi::Rect{0, 0, 3, 3}, dib->Block(), gdi::Rect{2, 1, 5, 4}, nullptr);
  ASSERT_EQ(log.Calls("SetDIBitsToDevice").size(), 1u);
  EXPECT_EQ(log.Calls("SetDIBitsToDevice")[0].args,
            (std::vector<int64_t>{0, 0, 3, 3, 2, 4, 3, 3, 24, 10, 8}));
}

// The first number logged is the palette's entry count and the second the background flag. The
// palette with 3 entries goes in before the drawing, and the context's earlier one, with 20, comes
// back after it. Callers can rely on the context's palette being unchanged.
TEST(DrawDib, PaletteIsSelectedInTheBackgroundForTheCallOnly) {
  auto dib = CreateDib(1, 2, 8, 1, {});
  ASSERT_TRUE(dib.has_value());
  const gdi::PaletteEntry entries[] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  gdi::Palette palette(entries);
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  const gdi::Palette* before = dc->CurrentPalette();
  DrawDib(*dc, gdi::Rect{0, 0, 8, 1}, dib->Block(), gdi::Rect{0, 0, 8, 1}, &palette);
  EXPECT_EQ(dc->CurrentPalette(), before);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "SelectPalette 3 1",
                             "SetDIBitsToDevice 0 0 8 1 0 0 8 1 1 8 1",
                             "SelectPalette 20 1",
                         }));
}

// One byte missing from the last row is enough to refuse the drawing. The second block, of 30
// bytes, ends inside the 40-byte header. Both give 0 without reaching the device.
TEST(DrawDib, BlockThatDoesNotHoldItsRowsDrawsNothing) {
  auto dib = CreateDib(8, 256, 4, 3, {});
  ASSERT_TRUE(dib.has_value());
  const auto block = dib->Block();
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  EXPECT_EQ(DrawDib(*dc, gdi::Rect{0, 0, 4, 3}, block.first(block.size() - 1),
                    gdi::Rect{0, 0, 4, 3}, nullptr),
            0);
  EXPECT_EQ(DrawDib(*dc, gdi::Rect{0, 0, 4, 3}, block.first(30), gdi::Rect{0, 0, 4, 3}, nullptr),
            0);
  EXPECT_TRUE(log.Calls("SetDIBitsToDevice").empty());
}

TEST(DrawDib, SizesBeyondThirtyTwoBitsDrawNothing) {
  // Header and rectangles come from files: a row or a size that does not fit
  // the device calls' 32 bits used to overflow while it was worked out.
  auto dib = CreateDib(8, 256, 4, 3, {});
  ASSERT_TRUE(dib.has_value());
  Bytes topDown(dib->Block().begin(), dib->Block().end());
  // Bytes 8 to 11 are the height, lowest byte first, and together make 0x80000006.
  topDown[8] = 0x06, topDown[9] = 0x00, topDown[10] = 0x00, topDown[11] = 0x80;  // height -2^31 + 6
  // The edges fit in 32 bits but what is worked out from them does not: INT32_MAX - INT32_MIN is
  // 2^32 - 1. In the last case both sizes are 4 x 3, so it is a copy, and its first row from the
  // bottom would be 3 - (INT32_MIN + 3) = 2^31, one more than the largest int32_t.
  struct Case {
    const char* name;
    gdi::Rect dest;
    gdi::Rect src;
    bool topDown;
  } cases[] = {
      {"a height far below zero", {0, 0, 10, 6}, {0, 0, 10, 18}, true},
      {"a target wider than 32 bits", {INT32_MIN, 0, INT32_MAX, 3}, {0, 0, 4, 3}, false},
      {"a source taller than 32 bits", {0, 0, 4, 3}, {0, INT32_MIN, 4, INT32_MAX}, false},
      {"a copy whose first row is beyond 32 bits",
       {0, 0, 4, 3},
       {0, INT32_MIN, 4, INT32_MIN + 3},
       false},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log);
    const std::span<const uint8_t> block =
        c.topDown ? std::span<const uint8_t>(topDown) : dib->Block();
    EXPECT_EQ(DrawDib(*dc, c.dest, block, c.src, nullptr), 0) << c.name;
  }
}

TEST(DrawDib, CoreHeaderBitmapIsDrawnWithItsTable) {
  Bytes core = CoreHeader(2, 1, 1);
  // Six bytes are the two table entries, black and white, and the last four are the single row, 2
  // bits padded to 4 bytes.
  core.insert(core.end(), {0, 0, 0, 255, 255, 255, 0x80, 0, 0, 0});
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  EXPECT_EQ(DrawDib(*dc, gdi::Rect{0, 0, 2, 1}, core, gdi::Rect{0, 0, 2, 1}, nullptr), 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SetDIBitsToDevice 0 0 2 1 0 0 2 1 1 2 1"}));
}

// --- pixels ------------------------------------------------------------------

constexpr gdi::ColorRef kRedPixel = 0x0000FF;
// A ColorRef has red in its lowest byte and blue in its highest, while pixels in the bitmap's
// memory start with blue. The byte arrays in Quad therefore look reversed beside these constants.
constexpr gdi::ColorRef kGreenPixel = 0x00FF00;
constexpr gdi::ColorRef kBluePixel = 0xFF0000;
constexpr gdi::ColorRef kWhitePixel = 0xFFFFFF;

// A 2 x 2 24-bit bitmap: top row red, green; bottom row blue, white. Memory
// holds the bottom row first, each pixel blue, green, red.
Dib Quad() {
  auto dib = CreateDib(24, 0, 2, 2, {});
  const uint8_t bottom[] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF};
  const uint8_t top[] = {0, 0, 0xFF, 0, 0xFF, 0};
  // Two pixels are 6 bytes in a row of 8. Only those 6 are written, and the padding stays as
  // CreateDib left it.
  std::copy(std::begin(bottom), std::end(bottom), dib->MemoryRow(0).begin());
  std::copy(std::begin(top), std::end(top), dib->MemoryRow(1).begin());
  // The optional's content is an lvalue, so without the move the return would ask for a copy of
  // the bitmap.
  return std::move(*dib);
}

// Draws into a 40 x 40 image and reads single pixels back. The tests count on the image being
// white before anything is drawn.
class DibPixels : public testing::Test {
 protected:
  // Pixel (x, y) of the image as seen from `at`.
  gdi::ColorRef At(gdi::Point at, int32_t x, int32_t y) const {
    return image->PixelAt(at.x + x, at.y + y);
  }
  std::unique_ptr<gdi::Image> image = gdi::Image::Create(40, 40);
  // Declared after the image so that it is destroyed before the image it draws into. Antialiasing
  // is off because the tests compare exact colours, which blended edges would spoil.
  std::unique_ptr<gdi::DeviceContext> dc =
      gdi::CreateImageDC(*image, gdi::CairoOptions{.antialias = false});
};

TEST_F(DibPixels, BottomRowInMemoryIsShownAtTheBottom) {
  const Dib dib = Quad();
  DrawDib(*dc, gdi::Rect{10, 10, 12, 12}, dib.Block(), gdi::Rect{0, 0, 2, 2}, nullptr);
  EXPECT_EQ(At({10, 10}, 0, 0), kRedPixel);
  EXPECT_EQ(At({10, 10}, 1, 0), kGreenPixel);
  EXPECT_EQ(At({10, 10}, 0, 1), kBluePixel);
  EXPECT_EQ(At({10, 10}, 1, 1), kWhitePixel);
  EXPECT_EQ(At({10, 10}, 2, 0), kWhitePixel);  // nothing beside it
}

TEST_F(DibPixels, StretchRepeatsEachPixelWhereACopyWouldNot) {
  const Dib dib = Quad();
  DrawDib(*dc, gdi::Rect{0, 0, 4, 4}, dib.Block(), gdi::Rect{0, 0, 2, 2}, nullptr);
  // Pixel (x, y) must show source pixel (x / 2, y / 2): (3, 1) comes from (1, 0), which is green.
  // A stretch that smoothed between neighbours would give mixed colours here.
  const gdi::ColorRef expected[4][4] = {{kRedPixel, kRedPixel, kGreenPixel, kGreenPixel},
                                        {kRedPixel, kRedPixel, kGreenPixel, kGreenPixel},
                                        {kBluePixel, kBluePixel, kWhitePixel, kWhitePixel},
                                        {kBluePixel, kBluePixel, kWhitePixel, kWhitePixel}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At({0, 0}, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(DibPixels, UpwardSourceOrMirroredDestinationTurnsThePicture) {
  const Dib dib = Quad();
  // A source whose top lies below its bottom: upside down.
  DrawDib(*dc, gdi::Rect{0, 0, 2, 2}, dib.Block(), gdi::Rect{0, 2, 2, 0}, nullptr);
  // Turned upside down, the bottom row's blue is at the top left, and the top row's green is at
  // the bottom right.
  EXPECT_EQ(At({0, 0}, 0, 0), kBluePixel);
  EXPECT_EQ(At({0, 0}, 1, 1), kGreenPixel);
  // A destination running right to left: mirrored side to side.
  DrawDib(*dc, gdi::Rect{22, 20, 20, 22}, dib.Block(), gdi::Rect{0, 0, 2, 2}, nullptr);
  // The edges 22 and 20 still cover columns 20 and 21, so the pixels are read from 20. Left and
  // right change places while top and bottom stay, which is why white appears at the lower left.
  EXPECT_EQ(At({20, 20}, 0, 0), kGreenPixel);
  EXPECT_EQ(At({20, 20}, 1, 0), kRedPixel);
  EXPECT_EQ(At({20, 20}, 0, 1), kWhitePixel);
}

TEST_F(DibPixels, PaletteDepthsIndexTheirTable) {
  // RgbQuad starts with blue, so entry 0 is red, entry 1 green and entry 2 blue.
  const gdi::RgbQuad table[] = {{0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}};
  struct Case {
    int32_t bitCount;
    uint8_t firstByte;  // of the only row
    std::vector<gdi::ColorRef> pixels;
  };
  // The bits 0, 1, 0 pick red, green, red. The nibbles of 0x21 are 2 and then 1, giving blue and
  // then green. The number of pixels listed also sets the bitmap's width.
  const Case cases[] = {
      {1, 0b01000000, {kRedPixel, kGreenPixel, kRedPixel}},  // high bit first
      {4, 0x21, {kBluePixel, kGreenPixel}},                  // high nibble first
      {8, 0x02, {kBluePixel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitCount);
    // The cases draw at the same place, so pixels left from the one before could pass for the
    // result of a draw that did nothing.
    image->Fill(kWhitePixel);
    const int32_t width = static_cast<int32_t>(c.pixels.size());
    auto dib = CreateDib(c.bitCount, 3, width, 1, table);
    ASSERT_TRUE(dib.has_value());
    dib->MemoryRow(0)[0] = c.firstByte;
    DrawDib(*dc, gdi::Rect{0, 0, width, 1}, dib->Block(), gdi::Rect{0, 0, width, 1}, nullptr);
    for (int32_t x = 0; x < width; ++x) EXPECT_EQ(At({0, 0}, x, 0), c.pixels[x]) << x;
  }
}

}  // namespace
}  // namespace qsx::player
