/*
 * Plays hand-built records of the older figure generation and checks what its bitmaps, backgrounds
 * and colour maps leave behind. Format1Figure assembles the record bytes and a player runs them
 * against a device context. Results are then read in one of three ways: as pixels of an in-memory
 * image, as calls noted in the trace log, or as warnings. The pixel tests go through Draw(), which
 * makes a new image for each case. The other tests use the fixture's log, options and warnings, so
 * state left over from an earlier case matters there.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/play_warning.h"
#include "support/player_fixture.h"

namespace qsx::player {
namespace {

using test::ByteWriter;
using test::Format1Figure;
using test::Format1Test;
using test::Rgb;

// A ColorRef keeps red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
constexpr gdi::ColorRef kIndexColors[] = {0x0A0A0A, 0x0000FF, 0x00FF00, 0xFF0000};
constexpr gdi::ColorRef kOtherColor = 0xC8C8C8;
constexpr gdi::ColorRef kIndex255 = 0x00FFFF;
// No palette colour is white, so a white pixel inside the bitmap's rectangle means that nothing
// was drawn there.
constexpr gdi::ColorRef kWhite = 0xFFFFFF;

// A whole palette: entries 0 to 3 and 255 distinct, the others grey.
std::vector<Rgb> TestPalette() {
  // The grey must equal kOtherColor, because ColorOf() gives the colour expected for an index
  // without looking at this palette.
  std::vector<Rgb> entries(256, Rgb{0xC8, 0xC8, 0xC8});
  for (size_t i = 0; i < 4; ++i) {
    const gdi::ColorRef c = kIndexColors[i];
    // Takes a ColorRef apart from the low byte up: 0x0000FF becomes red 0xFF, green 0, blue 0.
    entries[i] = Rgb{uint8_t(c & 0xFF), uint8_t(c >> 8), uint8_t(c >> 16)};
  }
  // Yellow, the same colour as kIndex255 written in red, green, blue order.
  entries[255] = Rgb{0xFF, 0xFF, 0x00};
  return entries;
}

// The colour a pixel should have for a palette index. It mirrors TestPalette(), so a change to one
// needs the same change in the other.
gdi::ColorRef ColorOf(int index) {
  if (index == 255) return kIndex255;
  if (index >= 0 && index < 4) return kIndexColors[index];
  return kOtherColor;
}

// Bitmaps drawn on an image at scale 1 (extent 100 x 100 in 110 x 110): the
// corners (10, 10) and (50, 40) make a device rectangle of x 10..49 and
// y 70..99, so a bitmap of 4 x 3 pixels shows each pixel as a 10 x 10 square.
class Format1BitmapPixels : public test::PlayerTest {
 protected:
  // Plays one figure on a fresh white image. The colour map goes in ahead of the record that the
  // callback adds, so palette indexes in the bitmap have colours to resolve to.
  void Draw(const std::function<void(Format1Figure&)>& bitmap) {
    image = gdi::Image::Create(110, 110);
    ASSERT_NE(image, nullptr);
    image->Fill(kWhite);
    imageDc = gdi::CreateImageDC(*image, {false, 96});
    Format1Figure f;
    f.Extent(100, 100).ColorMap(0, TestPalette());
    bitmap(f);
    PlayRecordsOn(*imageDc, f.Records(), kFormat1, gdi::Rect{0, 0, 110, 110});
  }
  // Colour of bitmap pixel (column, row) of a 4 x 3 bitmap, row 0 at the top.
  gdi::ColorRef Pixel(int column, int row) const {
    // Reads the middle of the 10 x 10 square, away from its edges. Column 3, row 2 is read at (45,
    // 95).
    return image->PixelAt(10 + 10 * column + 5, 70 + 10 * row + 5);
  }

  std::unique_ptr<gdi::Image> image;
  std::unique_ptr<gdi::DeviceContext> imageDc;
};

TEST_F(Format1BitmapPixels, PackedRowsFirstRowAtTheTop) {
  struct Case {
    const char* name;
    // A count byte of 0x01 to 0x7F is followed by that many literal bytes. With the high bit set,
    // its low seven bits repeat the next byte, so 0x84 0x01 is four 1s. 0x00 n repeats the
    // previous row n times, and 0x80 starts a fill with 255.
    std::vector<uint8_t> packed;
    int rows[3][4];  // palette indexes, first decoded row first
  };
  // Output runs on across row ends: 0x86 0x01 0x84 0x02 writes six 1s and four 2s, so the second
  // row is 1 1 2 2 and the third begins 2 2. Bytes that the data never reaches stay 0, and a copy
  // with no row before it gives a row of 0. Runs and copies stop at the end of the bitmap: 0xFF
  // 0x02 asks for 127 bytes where only four are left. A literal of five with two bytes remaining
  // writes just those two.
  const Case cases[] = {
      {"literal, run and filled rows",
       {0x04, 0, 1, 2, 3, 0x84, 0x01, 0x80, 0x04},
       {{0, 1, 2, 3}, {1, 1, 1, 1}, {255, 255, 255, 255}}},
      {"run and two copies", {0x84, 0x02, 0x00, 0x02}, {{2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}}},
      {"copies beyond the rows left",
       {0x84, 0x01, 0x00, 0x09, 0x84, 0x03},
       {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
      {"copy before any byte",
       {0x00, 0x01, 0x84, 0x03, 0x84, 0x02},
       {{0, 0, 0, 0}, {3, 3, 3, 3}, {2, 2, 2, 2}}},
      {"bytes beyond a row are not counted",
       {0x86, 0x01, 0x84, 0x02},
       {{1, 1, 1, 1}, {1, 1, 2, 2}, {2, 2, 0, 0}}},
      {"data ends early", {0x84, 0x03}, {{3, 3, 3, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"run past the buffer",
       {0x84, 0x01, 0x84, 0x01, 0xFF, 0x02},
       {{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}}},
      {"literal cut by the data",
       {0x84, 0x01, 0x05, 0x03, 0x03},
       {{1, 1, 1, 1}, {3, 3, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Draw([&](Format1Figure& f) { f.Bitmap({10, 10}, {50, 40}, 4, 3, 8, c.packed); });
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
        EXPECT_EQ(Pixel(column, row), ColorOf(c.rows[row][column]));
      }
    }
  }
}

TEST_F(Format1BitmapPixels, Depths) {
  struct Case {
    const char* name;
    uint16_t width, height, depth;
    std::vector<uint8_t> packed;
    // Three corners of the 4 x 3 grid are enough to tell a wrong bit order, row length or row
    // direction.
    gdi::ColorRef topLeft, topRight, bottomLeft;  // kWhite: nothing drawn
  };
  // Packed rows are not padded: at 4 bits a row is two bytes, so 0x12 0x30 gives pixels 1, 2, 3, 0
  // and the last pair, 0x33, lands in the third row. At 1 bit the high bit is the left pixel: 0xA0
  // is 1010, on at the left and off at the right. At 24 bits three literal bytes and a run of nine
  // make one 12-byte row, stored blue, green, red, so 0x10 0x20 0x30 reads back as 0x102030.
  const Case cases[] = {
      {"1 bit, rows padded to four bytes",
       4,
       3,
       1,
       {0x01, 0xA0, 0x01, 0x50, 0x00, 0x01},
       ColorOf(1),
       ColorOf(0),
       ColorOf(0)},
      {"4 bits",
       4,
       3,
       4,
       {0x02, 0x12, 0x30, 0x82, 0x00, 0x82, 0x33},
       ColorOf(1),
       ColorOf(0),
       ColorOf(3)},
      {"24 bits without a colour table",
       4,
       3,
       24,
       {0x03, 0x10, 0x20, 0x30, 0x89, 0x40, 0x00, 0x02},
       0x102030,
       0x404040,
       0x102030},
      {"2 bits decoded, not drawn", 4, 3, 2, {0x81, 0x55, 0x00, 0x02}, kWhite, kWhite, kWhite},
      {"depth 5 decoded, not drawn", 4, 3, 5, {0x8C, 0x40, 0x00, 0x02}, kWhite, kWhite, kWhite},
      {"width of 32768", 0x8000, 3, 8, {0x84, 0x01}, kWhite, kWhite, kWhite},
      {"height 0", 4, 0, 8, {0x84, 0x01}, kWhite, kWhite, kWhite},
      {"over the pixel budget", 30000, 30000, 8, {0x84, 0x01}, kWhite, kWhite, kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Draw([&](Format1Figure& f) {
      f.Bitmap({10, 10}, {50, 40}, c.width, c.height, c.depth, c.packed);
    });
    // The places read are fixed on the image and do not depend on the case's width or height, so a
    // refused bitmap shows the white fill at all three.
    EXPECT_EQ(Pixel(0, 0), c.topLeft);
    EXPECT_EQ(Pixel(3, 0), c.topRight);
    EXPECT_EQ(Pixel(0, 2), c.bottomLeft);
  }
}

class Format1BitmapsTest : public Format1Test {};

TEST_F(Format1BitmapsTest, BitmapFillsItsMappedRectangleFromTheTopRow) {
  Format1Figure f = Figure();
  f.ColorMap(0, {{1, 2, 3}, {4, 5, 6}});
  // One row of 16 pixels at 1 bit is two bytes: 0x82 0xFF sets them all, and 0x00 0x02 repeats the
  // row for the other two.
  f.Bitmap({100, 100}, {116, 103}, 16, 3, 1, {0x82, 0xFF, 0x00, 0x02});
  Play(f);
  const auto calls = log.Calls("StretchDIBits");
  ASSERT_EQ(calls.size(), 1u);
  // Destination x 100..116, y 997..1000; the whole source, running upward.
  EXPECT_EQ(std::vector<int64_t>(calls[0].args.begin(), calls[0].args.begin() + 8),
            (std::vector<int64_t>{100, 997, 116, 1000, 0, 3, 16, -3}));
}

TEST_F(Format1BitmapsTest, BitmapsTakeTheirPixelsFromTheSlidesBudget) {
  // As in the newer generation: a bitmap beyond what is left is not drawn,
  // later records still play, and a smaller bitmap still fits.
  BitmapBudget budget(60);
  // The options hold only a pointer, so the budget has to outlive the call to Play().
  options.bitmapBudget = &budget;
  Format1Figure f = Figure();
  f.ColorMap(0, {{1, 2, 3}, {4, 5, 6}});
  f.Bitmap({100, 100}, {116, 103}, 16, 3, 1, {0x82, 0xFF, 0x00, 0x02});  // 48: drawn
  f.Bitmap({100, 100}, {116, 103}, 16, 3, 1, {0x82, 0xFF, 0x00, 0x02});  // passed over
  f.Bitmap({100, 100}, {108, 103}, 4, 3, 1, {0x82, 0xFF, 0x00, 0x02});   // 12: drawn
  Play(f);
  const auto calls = log.Calls("StretchDIBits");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[6], 16);  // source widths: the first and the third bitmap
  EXPECT_EQ(calls[1].args[6], 4);
  // The budget counts pixels, not bytes: 60 less 48 leaves 12, the second bitmap needs 48 and
  // takes nothing, and the third uses the last 12.
  EXPECT_EQ(budget.Left(), 0);
}

TEST_F(Format1BitmapsTest, BackgroundRecord) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool drawn;
  };
  // Builds a sub-record of kind 5: the kind, a 16-bit size, then that many bytes. The first three
  // are the bottom colour and the next three the top colour. switchAt counts from 0, so 7 is the
  // 8th byte.
  const auto sub5 = [](uint16_t size, size_t switchAt, uint8_t on) {
    ByteWriter w;
    w.U8(5).U16(size);
    std::vector<uint8_t> fields(size, 0);
    fields[0] = 0xFF;  // bottom colour red
    fields[5] = 0xFF;  // top colour blue
    fields[switchAt] = on;
    w.Append(fields);
    return w.Bytes();
  };
  // Which byte switches the background on depends on the size: the 8th at size 11, the 7th at size
  // 15. A header is three bytes, so {5, 11} ends inside one and draws nothing.
  const Case cases[] = {
      {"size 11 switched by its 8th byte", sub5(11, 7, 1), true},
      {"size 11 ignores its 7th byte", sub5(11, 6, 1), false},
      {"size 15 switched by its 7th byte", sub5(15, 6, 1), true},
      {"switch 0", sub5(15, 6, 0), false},
      {"after other sub-records",
       [&] {
         // Kinds 4 and 200 are stepped over by their sizes, 6 and 0, to reach the kind 5 behind
         // them.
         ByteWriter w;
         w.U8(4).U16(6).Append(std::vector<uint8_t>(6, 0)).U8(200).U16(0);
         w.Append(sub5(11, 7, 1));
         return w.Bytes();
       }(),
       true},
      {"sub-record header cut", {5, 11}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log gathers calls across cases; without this, a StretchBlt from an earlier case would
    // make an undrawn one look drawn.
    log.Clear();
    options.skipBackground = true;  // format 1 draws its background all the same
    Format1Figure f = Figure();
    f.Add(kF1Background, ByteWriter().Append(c.data));
    Play(f);
    EXPECT_EQ(!log.Calls("StretchBlt").empty(), c.drawn);
  }
}

TEST_F(Format1BitmapsTest, BackgroundGradientOnPixels) {
  auto image = gdi::Image::Create(100, 100);
  ASSERT_NE(image, nullptr);
  auto imageDc = gdi::CreateImageDC(*image, {false, 96});
  Format1Figure f;
  f.Extent(100, 100).Background(0x0000FF, 0xFF0000);
  PlayRecordsOn(*imageDc, f.Records(), kFormat1, gdi::Rect{0, 0, 100, 100});
  EXPECT_EQ(image->PixelAt(50, 0), 0xFF0000u);  // the second colour at the top
  // The last row only has to be close to the first colour: red in the low byte above 0xF0, blue in
  // the third byte below 0x10.
  const gdi::ColorRef bottom = image->PixelAt(50, 99);
  EXPECT_GT(bottom & 0xFF, 0xF0u);
  EXPECT_LT(bottom >> 16, 0x10u);
}

TEST_F(Format1BitmapsTest, ColourMapsInsideAndAfterBackgrounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    std::vector<uint8_t> after;  // bytes after the record, before the fill
    gdi::ColorRef brush;
  };
  // A map that starts at index 16 and holds one colour, 1, 2, 3, which as a ColorRef is 0x030201.
  const auto map16 = ByteWriter().U16(16).U16(1).U8(1).U8(2).U8(3).Bytes();
  const Case cases[] = {
      {"kind 8 holds a colour map",
       ByteWriter().U8(8).U16(static_cast<uint16_t>(map16.size())).Append(map16).Bytes(),
       {},
       0x030201},
      {"a trailing colour map after kinds 0 to 3", ByteWriter().U8(0).U16(2).U8(0).U8(0).Bytes(),
       ByteWriter().U8(14).Append(map16).Bytes(), 0x030201},
      {"no trailing map after kind 5",
       ByteWriter()
           .U8(0)
           .U16(2)
           .U8(0)
           .U8(0)
           .U8(5)
           .U16(11)
           .Append(std::vector<uint8_t>(11, 0))
           .Bytes(),
       {},
       0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // A new player and device context for each case keep a colour map set by one case from
    // colouring the next.
    FigurePlayer fresh;
    dc = gdi::CreateTraceDC(log, {2000, 2000, 96, gdi::kRcStretchBlt});
    Format1Figure f = Figure();
    f.Add(kF1Background, ByteWriter().Append(c.record));
    // Raw bytes go in after the background record, outside its own length, which is where a
    // trailing map sits.
    for (uint8_t b : c.after) f.Raw({b});
    // A case that expects white fills with index 19, which no map here sets; the others fill with
    // index 16, the entry that map16 sets.
    f.Fill(0, c.brush == 0xFFFFFF ? 19 : 16).Rectangle({1, 0}, {6, 5});
    fresh.Play(*dc, kTarget, f.Records(), kFormat1, {});
    const auto rects = log.Calls("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    char brush[32];
    // The trace prints red first, so 0x030201 is looked for as "brush #010203".
    std::snprintf(brush, sizeof brush, "brush #%02x%02x%02x", c.brush & 0xFF, (c.brush >> 8) & 0xFF,
                  c.brush >> 16);
    EXPECT_NE(rects[0].line.find(brush), std::string::npos) << rects[0].line;
  }
  // The trailing byte at the very end of the data is not read beyond it.
  Format1Figure f = Figure();
  f.Add(kF1Background, ByteWriter().U8(0).U16(2).U8(0).U8(0));
  Play(f);
  // Now the map's kind byte is there with a start index of 16, but the data stops before the
  // count. The figure must still end as played.
  f.Raw({14, 0x10, 0x00});
  Play(f);
  EXPECT_EQ(status, kPlayed);
}

}  // namespace
}  // namespace qsx::player

namespace qsx::player {
namespace {

// What a figure of the older generation loses is said, and the figure goes on
// with the next record (here a rectangle).
TEST_F(Format1Test, LossesAreSaidAndTheFigureGoesOn) {
  struct Case {
    const char* name;
    std::function<void(test::Format1Figure&)> record;
    int64_t bitmapBudget;
    WarningKind kind;
    // Entries a case does not list are 0, so {2} also requires three zeros after the depth.
    std::array<int64_t, 4> values;
  };
  // 16380 points of four bytes make 65520, and two more bytes bring the record to 65522, above the
  // limit of 65519 that the warning reports.
  const std::vector<test::Pt> manyPoints(0xFFF0 / 4, test::Pt{1, 1});
  // The values differ by kind: length and limit for a record too long, width and height for a
  // bitmap too large, pixels needed and pixels left for the budget (20 x 10 = 200 against 100),
  // and the depth for an unknown one.
  const Case cases[] = {
      {"a polygon of 64 KB",
       [&](auto& f) { f.Poly(kF1Polygon, manyPoints); },
       gdi::kPixelBudget,
       WarningKind::kRecordTooLong,
       {2 + 4 * int64_t{0xFFF0 / 4}, 0xFFF0 - 1}},
      {"a bitmap over the size limit",
       [](auto& f) {
         f.Bitmap({0, 0}, {10, 10}, 10000, 10000, 8, {0x00, 0x01});
       },
       gdi::kPixelBudget,
       WarningKind::kBitmapTooLarge,
       {10000, 10000}},
      {"a bitmap beyond the slide's budget",
       [](auto& f) {
         f.Bitmap({0, 0}, {10, 10}, 20, 10, 8, {0x00, 0x0A});
       },
       100,
       WarningKind::kBitmapBudget,
       {200, 100}},
      {"a bitmap of two bits a pixel",
       [](auto& f) {
         f.Bitmap({0, 0}, {10, 10}, 4, 1, 2, {0x81, 0});
       },
       gdi::kPixelBudget,
       WarningKind::kUnknownKind,
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapBudget budget(c.bitmapBudget);
    // Set again for each case, because the budget of the case before has gone out of scope.
    options.bitmapBudget = &budget;
    test::Format1Figure f = Figure();
    c.record(f);
    f.Rectangle({0, 0}, {10, 10});
    Play(f);
    // The rectangle follows the damaged record, so finding it shows that playing went on.
    EXPECT_EQ(log.Calls("Rectangle").size(), 1u);
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0].kind, c.kind);
    EXPECT_EQ(warnings.Warnings()[0].values, c.values);
    EXPECT_EQ(warnings.Warnings()[0].generation, kFormat1);
    // The record's offset: after the extent record of Figure().
    EXPECT_EQ(warnings.Warnings()[0].recordOffset, 8);
  }
}

TEST_F(Format1Test, AShadowedRecordLosesWhatItLosesOnce) {
  test::Format1Figure f = Figure();
  f.Shadow(5, 5, 0x808080);
  f.Bitmap({0, 0}, {10, 10}, 10000, 10000, 8, {0x00, 0x01});
  Play(f);
  // The whole list is compared, so a second warning raised for the bitmap's shadow would fail
  // here.
  EXPECT_EQ(WarningKinds(), (std::vector<WarningKind>{WarningKind::kBitmapTooLarge}));
}

TEST_F(Format1Test, ATextHeadCutByTheEndOfTheDataIsSaid) {
  test::Format1Figure f = Figure();
  // The length of the head is a single byte, so the four zeros after 21 are all of the head that
  // is present. The warning gives the length claimed first, then the length found.
  f.Raw({kF1Text, 21, 0, 0, 0, 0});  // 21 bytes of head claimed, 4 there
  Play(f);
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kRecordCut);
  EXPECT_EQ(warnings.Warnings()[0].recordType, kF1Text);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{21, 4}));
}

}  // namespace
}  // namespace qsx::player
