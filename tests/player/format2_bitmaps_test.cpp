#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/bitmap_rows.h"
#include "player/figure_player.h"
#include "player/play_warning.h"
#include "support/player_fixture.h"
#include "support/record_builder.h"

namespace qsx::player {
namespace {

using test::Format2Figure;
using test::ImageState;
using test::kUnitBox;
using test::Marker;
using test::Obj;
using test::Rec;

Rec ImageBox(int16_t ax, int16_t ay, int16_t bx, int16_t by, Obj header = Obj()) {
  return Rec(kRecImageBox).Object(header).Point(ax, ay).Point(bx, by);
}
// The head is 6 bytes: width, height, kind and the packed flag. Nothing compares the rows with
// width x height, so a test can send too few.
Rec Bitmap(uint16_t width, uint16_t height, uint8_t kind, bool packed, std::vector<uint8_t> rows) {
  return Rec(kRecBitmap).U16(width).U16(height).U8(kind).U8(packed ? 1 : 0).Bytes(rows);
}

class Format2BitmapsTest : public test::Format2Test {
 protected:
  std::vector<gdi::TraceRecord> Blits() const {
    std::vector<gdi::TraceRecord> out;
    for (const auto& r : log.Records())
      if (r.call == "SetDIBitsToDevice" || r.call == "StretchDIBits") out.push_back(r);
    return out;
  }
  bool PlayWentOn() const { return MarkerDrawn(); }
};

TEST_F(Format2BitmapsTest, SameSizeIsCopiedOtherwiseStretched) {
  struct Case {
    const char* name;
    uint16_t width, height;
    std::string line;
  };
  // The box (100, 200)-(104, 203) lies at (100, 897)-(104, 900) on the device.
  const Case cases[] = {
      {"4 x 3 into 4 x 3", 4, 3, "SetDIBitsToDevice 100 897 104 900 0 0 4 3 8 4 3"},
      {"2 x 2 into 4 x 3", 2, 2, "StretchDIBits 100 897 104 900 0 0 2 2 8 2 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(ImageBox(100, 200, 104, 203)
              .Child(Bitmap(c.width, c.height, kBitmapKind8Bit, false,
                            std::vector<uint8_t>(size_t{c.width} * c.height, 7))));
    f.Add(Marker());
    Play(f);
    const auto blits = Blits();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].line, c.line);
    EXPECT_TRUE(PlayWentOn());
  }
}

TEST_F(Format2BitmapsTest, ImageBoxFollowsTheTransformsAndKeepsItsCornersInOrder) {
  struct Case {
    const char* name;
    Rec box;
    gdi::Rect rect;
  };
  const Case cases[] = {
      // The y values are exchanged so that the higher corner becomes the top.
      {"corners in order", ImageBox(100, 200, 104, 203), {100, 897, 104, 900}},
      {"corners swapped", ImageBox(104, 203, 100, 200), {104, 900, 100, 897}},
      {"moved by its own transform",
       ImageBox(100, 200, 104, 203, Obj().Translate(50, 10)),
       {150, 887, 154, 890}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(Rec(kRecGroup).Object(Obj().Translate(0, -10)).Child(c.box));
    // The next bitmap goes into the box.
    f.Add(Bitmap(4, 3, kBitmapKind8Bit, false, std::vector<uint8_t>(12, 7)));
    Play(f);
    const auto blits = Blits();
    ASSERT_EQ(blits.size(), 1u);
    const gdi::Rect rect = c.rect.Offset(0, 10);
    EXPECT_EQ(std::vector<int64_t>(blits[0].args.begin(), blits[0].args.begin() + 4),
              (std::vector<int64_t>{rect.left, rect.top, rect.right, rect.bottom}));
  }
}

TEST_F(Format2BitmapsTest, EveryKnownKindIsDrawnAtItsDepth) {
  struct Case {
    uint8_t kind;
    int64_t bitCount;  // 0: not drawn
  };
  const Case cases[] = {{kBitmapKind1Bit, 1},
                        {kBitmapKind4Bit, 4},
                        {kBitmapKind8Bit, 8},
                        {kBitmapKind24Bit, 24},
                        {kBitmapKindGrey, 8},
                        {0, 0},
                        {2, 0},
                        {5, 0},
                        {13, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.kind});
    Format2Figure f = Figure();
    f.Add(ImageBox(0, 0, 8, 2));
    f.Add(Bitmap(8, 2, c.kind, false, std::vector<uint8_t>(48, 0x55)));
    f.Add(Marker());
    Play(f);
    const auto blits = Blits();
    ASSERT_EQ(blits.size(), c.bitCount ? 1u : 0u);
    if (c.bitCount) {
      EXPECT_EQ(blits[0].args[8], c.bitCount);
    }
    EXPECT_TRUE(PlayWentOn());
    // A kind that is not drawn is said; the figure goes on.
    if (c.bitCount) {
      EXPECT_TRUE(warnings.Warnings().empty());
    } else {
      ASSERT_EQ(warnings.Warnings().size(), 1u);
      EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kUnknownKind);
      EXPECT_EQ(warnings.Warnings()[0].values[0], c.kind);
    }
  }
}

TEST_F(Format2BitmapsTest, BitmapFaultsEndTheFigureAndSayWhy) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    std::vector<WarningKind> kinds;
    std::array<int64_t, 4> values;  // of the last warning
  };
  const Case cases[] = {
      {"head of 5 bytes",
       Rec(kRecBitmap).U16(4).U16(4).U8(kBitmapKind8Bit).Encode(),
       {WarningKind::kRecordTooShort},
       {5, 6}},
      {"rows past the end of the figure",
       Bitmap(4, 4, kBitmapKind8Bit, false, std::vector<uint8_t>(16, 1)).LengthAs(200).Encode(),
       {WarningKind::kRecordCut},
       {200, 6 + 16}},
      {"unknown kind past the end of the figure",
       Bitmap(4, 4, 2, false, std::vector<uint8_t>(16, 1)).LengthAs(200).Encode(),
       {WarningKind::kUnknownKind, WarningKind::kRecordCut},
       {200, 6 + 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f = Figure();
    f.Add(ImageBox(0, 0, 4, 4));
    std::vector<uint8_t> records = f.Records();
    records.insert(records.end(), c.record.begin(),
                   c.record.end());  // the last bytes of the figure
    PlayBytes(records);
    EXPECT_EQ(WarningKinds(), c.kinds);
    ASSERT_FALSE(warnings.Warnings().empty());
    EXPECT_EQ(warnings.Warnings().back().values, c.values);
    EXPECT_EQ(warnings.Warnings().back().recordType, kRecBitmap);
    EXPECT_TRUE(Blits().empty());
  }
}

TEST_F(Format2BitmapsTest, BitmapOverThePixelBudgetIsSkipped) {
  Format2Figure f = Figure();
  f.Add(ImageBox(0, 0, 100, 100));
  f.Add(Bitmap(65535, 65535, kBitmapKind24Bit, true, {0xFF, 0xFF, 0xFF, 0xFF}));
  f.Add(Marker());
  Play(f);
  EXPECT_TRUE(Blits().empty());
  EXPECT_TRUE(PlayWentOn());
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kBitmapTooLarge);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{65535, 65535}));
}

TEST_F(Format2BitmapsTest, BitmapsTakeTheirPixelsFromOneBudget) {
  // What is left of the budget decides: a bitmap larger than that is passed
  // over, a later smaller one is still drawn, and play goes on.
  BitmapBudget budget(100);
  options.bitmapBudget = &budget;
  Format2Figure f = Figure();
  f.Add(ImageBox(0, 0, 100, 100));
  f.Add(Bitmap(6, 10, kBitmapKind8Bit, false, {}));  // 60: drawn, 40 left
  f.Add(Bitmap(6, 10, kBitmapKind8Bit, false, {}));  // passed over
  f.Add(Bitmap(4, 10, kBitmapKind8Bit, false, {}));  // 40: drawn, none left
  f.Add(Bitmap(1, 1, kBitmapKind8Bit, false, {}));   // passed over
  f.Add(Marker());
  Play(f);
  ASSERT_EQ(Blits().size(), 2u);
  EXPECT_EQ(Blits()[0].args[6], 6);  // source widths: the first and the third bitmap
  EXPECT_EQ(Blits()[1].args[6], 4);
  EXPECT_TRUE(PlayWentOn());
  // Each bitmap passed over is said, with what it asked and what was left.
  ASSERT_EQ(warnings.Warnings().size(), 2u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kBitmapBudget);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{60, 40}));
  EXPECT_EQ(warnings.Warnings()[1].values, (std::array<int64_t, 4>{1, 0}));
  EXPECT_EQ(budget.Left(), 0);
  // The next figure of the slide takes from what is left.
  Play(f);
  EXPECT_TRUE(Blits().empty());
  // A figure played without a slide's budget has a whole one of its own.
  options.bitmapBudget = nullptr;
  Play(f);
  EXPECT_EQ(Blits().size(), 4u);
}

TEST_F(Format2BitmapsTest, FailingChildOfAnImageBoxEndsTheFigure) {
  Format2Figure f = Figure();
  f.Add(ImageBox(0, 0, 4, 4).Child(Rec(kRecPenColor).Bytes({1, 2})));
  f.Add(Marker());
  Play(f);
  EXPECT_FALSE(PlayWentOn());
  // Said once, by the child.
  EXPECT_EQ(WarningKinds(), (std::vector<WarningKind>{WarningKind::kRecordTooShort}));
}

TEST_F(Format2BitmapsTest, ImageBoxDataPastTheEndIsNotReadAsRecords) {
  // The box claims 100 bytes of data; the records after its 10 bytes lie
  // inside that claim and are data, not records.
  Format2Figure f = Figure();
  f.Add(ImageBox(0, 0, 4, 4).LengthAs(100));
  f.Add(Bitmap(4, 4, kBitmapKind8Bit, false, std::vector<uint8_t>(16, 1)));
  f.Add(Marker());
  Play(f);
  EXPECT_TRUE(Blits().empty());
  EXPECT_FALSE(PlayWentOn());
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kRecordCut);
  EXPECT_EQ(warnings.Warnings()[0].recordType, kRecImageBox);
  // The box itself was read: the next figure's bitmap goes into it.
  Format2Figure next = Figure();
  next.Add(Bitmap(4, 4, kBitmapKind8Bit, false, std::vector<uint8_t>(16, 1)));
  Play(next);
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(std::vector<int64_t>(blits[0].args.begin(), blits[0].args.begin() + 4),
            (std::vector<int64_t>{0, 1096, 4, 1100}));
}

TEST_F(Format2BitmapsTest, LastImageBoxServesLaterBitmapsAlsoInTheNextFigure) {
  Format2Figure first = Figure();
  first.Add(ImageBox(10, 20, 14, 22));
  Play(first);
  Format2Figure second = Figure();
  // No box comes before this bitmap in its figure, so the rectangle must be left from the first
  // one: y 20 to 22 is 1080 to 1078 on the device. It outlives a figure, unlike pens and fills.
  second.Add(Bitmap(4, 2, kBitmapKind8Bit, false, std::vector<uint8_t>(8, 1)));
  Play(second);
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].line, "SetDIBitsToDevice 10 1078 14 1080 0 0 4 2 8 4 2");
}

// --- pixels ------------------------------------------------------------------

constexpr gdi::ColorRef kRedPixel = 0x0000FF;
constexpr gdi::ColorRef kGreenPixel = 0x00FF00;
constexpr gdi::ColorRef kBluePixel = 0xFF0000;
constexpr gdi::ColorRef kWhitePixel = 0xFFFFFF;

// Colour-table entries from entry 0 (4-byte colours).
Rec ColorTable(std::initializer_list<gdi::ColorRef> colors) {
  Rec r(kRecColorTable);
  r.U16(0).U16(static_cast<uint16_t>(colors.size()));
  for (gdi::ColorRef c : colors) r.Color(c);
  return r;
}

// Plays onto an image instead of the logging device. At() counts from the origin that Draw() sets,
// so it is meaningful only after a Draw() or after origin is set by hand.
class Format2BitmapPixelsTest : public test::Format2Test {
 protected:
  // The bitmap drawn into the box (10, 20)-(10 + w, 20 + h), which lies at
  // (10, 1080 - h)-(10 + w, 1080) on the device.
  void Draw(int16_t boxWidth, int16_t boxHeight, Rec bitmap, std::vector<Rec> before = {}) {
    Format2Figure f = Figure();
    for (Rec& r : before) f.Add(std::move(r));
    f.Add(
        ImageBox(10, 20, static_cast<int16_t>(10 + boxWidth), static_cast<int16_t>(20 + boxHeight))
            .Child(std::move(bitmap)));
    // White everywhere first, so that a pixel the bitmap did not touch differs from one drawn as
    // black.
    image->Fill(kWhitePixel);
    PlayRecordsOn(*onImage, f.Records(), kFormat2);
    origin = gdi::Point{10, 1080 - boxHeight};
  }
  // Pixel (x, y) of the box, from its top-left corner.
  gdi::ColorRef At(int32_t x, int32_t y) const {
    return image->PixelAt(origin.x + x, origin.y + y);
  }

  std::unique_ptr<gdi::Image> image = gdi::Image::Create(1100, 1100);
  // Made from image, so it must be declared after it: it is then built later and destroyed
  // earlier. Without antialiasing, edge pixels keep exact colours to compare.
  std::unique_ptr<gdi::DeviceContext> onImage =
      gdi::CreateImageDC(*image, gdi::CairoOptions{.antialias = false});
  gdi::Point origin;
};

// Rows of pixels blue, green, red; as 24-bit rows, a pixel's bytes are blue,
// green, red.
const std::vector<uint8_t> kRedThenBlueRows = {0, 0, 0xFF, 0xFF, 0, 0};

TEST_F(Format2BitmapPixelsTest, FirstRowIsTheTopUnlessTheImageStateSaysBottomFirst) {
  struct Case {
    const char* name;
    uint32_t imageFlags;
    bool packed;
    std::vector<uint8_t> rows;
    gdi::ColorRef top, bottom;
  };
  const Case cases[] = {
      {"raw, top first", 0, false, kRedThenBlueRows, kRedPixel, kBluePixel},
      {"raw, bottom first", kImageRowsBottomFirst, false, kRedThenBlueRows, kBluePixel, kRedPixel},
      {"packed, top first", 0, true, {2, 0, 0, 0xFF, 2, 0xFF, 0, 0}, kRedPixel, kBluePixel},
      {"packed, bottom first",
       kImageRowsBottomFirst,
       true,
       {2, 0, 0, 0xFF, 2, 0xFF, 0, 0},
       kBluePixel,
       kRedPixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw(1, 2, Bitmap(1, 2, kBitmapKind24Bit, c.packed, c.rows), {ImageState(c.imageFlags)});
    EXPECT_EQ(At(0, 0), c.top);
    EXPECT_EQ(At(0, 1), c.bottom);
    EXPECT_EQ(At(0, 2), kWhitePixel);
  }
}

TEST_F(Format2BitmapPixelsTest, PaddedRowsStayInStep) {
  // 8-bit rows of 3 pixels are stored in 4 bytes; the second row must not
  // start one byte early.
  Draw(3, 2, Bitmap(3, 2, kBitmapKind8Bit, false, {0, 1, 2, 2, 1, 0}),
       {ColorTable({kRedPixel, kGreenPixel, kBluePixel})});
  // Indices 0, 1, 2 are red, green, blue. If the rows were stored without the padding byte, the
  // second would be read from its 1 and At(0, 1) would be green.
  EXPECT_EQ(At(0, 0), kRedPixel);
  EXPECT_EQ(At(2, 0), kBluePixel);
  EXPECT_EQ(At(0, 1), kBluePixel);
  EXPECT_EQ(At(1, 1), kGreenPixel);
  EXPECT_EQ(At(2, 1), kRedPixel);
}

TEST_F(Format2BitmapPixelsTest, ColourTablesByKind) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t firstByte;
    std::vector<gdi::ColorRef> pixels;
  };
  // 0b1010 picks entries 1, 0, 1, 0; 0x21 gives 2 in the left pixel and 1 in the right. Grey does
  // not use the table sent here: the byte 0x80 becomes 0x808080.
  const Case cases[] = {
      // The first two table entries, high bit first.
      {"1 bit", kBitmapKind1Bit, 0b10100000, {kGreenPixel, kRedPixel, kGreenPixel, kRedPixel}},
      {"4 bits", kBitmapKind4Bit, 0x21, {kBluePixel, kGreenPixel}},
      {"8 bits", kBitmapKind8Bit, 2, {kBluePixel}},
      {"grey", kBitmapKindGrey, 0x80, {0x808080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto width = static_cast<uint16_t>(c.pixels.size());
    Draw(static_cast<int16_t>(width), 1, Bitmap(width, 1, c.kind, false, {c.firstByte, 0, 0, 0}),
         {ColorTable({kRedPixel, kGreenPixel, kBluePixel})});
    for (int32_t x = 0; x < width; ++x) EXPECT_EQ(At(x, 0), c.pixels[x]) << x;
  }
}

TEST_F(Format2BitmapPixelsTest, ColourTablesFillFromTheirFirstEntryAndEveryFigureStartsBlack) {
  // Entries 254 and 255 from a table that starts there, entry 0 from a wide
  // one; an 8-bit row of the three.
  const Rec bitmap = Bitmap(3, 1, kBitmapKind8Bit, false, {254, 255, 0, 0});
  Draw(3, 1, bitmap,
       {Rec(kRecColorTable).U16(254).U16(2).Color(kRedPixel).Color(kBluePixel).Zeros(3),
        Rec(kRecColorTableWide).U16(0).U16(1).WideColor(0, 0xFF, 0)});
  EXPECT_EQ(At(0, 0), kRedPixel);
  EXPECT_EQ(At(1, 0), kBluePixel);
  EXPECT_EQ(At(2, 0), kGreenPixel);
  // The next figure has a table of its own, all black.
  Draw(3, 1, bitmap);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(At(x, 0), 0x000000u) << x;
}

TEST_F(Format2BitmapPixelsTest, PackedRowsDrawTheirRunsAndZeroRowsTheDataDoesNotReach) {
  // One-pixel units: a green run of 3, then nothing for the second row.
  Draw(3, 2, Bitmap(3, 2, kBitmapKind24Bit, true, {125, 3, 0x82, 0, 0xFF, 0}));
  for (int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(At(x, 0), kGreenPixel) << x;
    EXPECT_EQ(At(x, 1), 0x000000u) << x;  // zero: black, not left undrawn
  }
}

TEST_F(Format2BitmapPixelsTest, StretchedIntoALargerBoxOrMirroredBySwappedCorners) {
  // Top row red, green; bottom row blue, white.
  const std::vector<uint8_t> rows = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF};
  Draw(4, 4, Bitmap(2, 2, kBitmapKind24Bit, false, rows));
  EXPECT_EQ(At(0, 0), kRedPixel);
  EXPECT_EQ(At(1, 1), kRedPixel);
  EXPECT_EQ(At(2, 1), kGreenPixel);
  EXPECT_EQ(At(1, 2), kBluePixel);
  EXPECT_EQ(At(3, 3), kWhitePixel);

  // Corners given right to left and bottom to top.
  Format2Figure f;
  f.Header(kUnitBox);
  f.Add(ImageBox(12, 22, 10, 20).Child(Bitmap(2, 2, kBitmapKind24Bit, false, rows)));
  // Black this time, because the bitmap's white pixel lands in the top-left corner and would not
  // show on white.
  image->Fill(0x000000);
  PlayRecordsOn(*onImage, f.Records(), kFormat2);
  // The rectangle runs from (12, 1080) to (10, 1078), and origin is its top-left corner on the
  // device. Both axes are mirrored, so red moves from the top left to the bottom right.
  origin = gdi::Point{10, 1078};
  EXPECT_EQ(At(0, 0), kWhitePixel);
  EXPECT_EQ(At(1, 0), kBluePixel);
  EXPECT_EQ(At(0, 1), kGreenPixel);
  EXPECT_EQ(At(1, 1), kRedPixel);
}

}  // namespace
}  // namespace qsx::player
