/*
 * Builds figures record by record, plays them through a FigurePlayer onto a trace device context
 * and checks the drawing calls that come out. A test fills a Format1Figure, plays it, then reads
 * the calls from log and the outcome from status. The cases of a test share the log, the player
 * and the context, so loops that count calls clear the log first. Scale and palette outlast a
 * figure, so the order of plays matters; the palette lookups avoid this with a new player and
 * context for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/player_fixture.h"

namespace qsx::player {
namespace {

using test::ByteWriter;
using test::Format1Figure;
using test::Format1Test;

// A rectangle whose left edge names it in the trace.
Format1Figure& Mark(Format1Figure& f, int16_t x) {
  // The sum x + 5 is an int, which the braces would refuse to narrow without the cast.
  return f.Rectangle({x, 0}, {int16_t(x + 5), 5});
}

class Format1PlayerTest : public Format1Test {
 protected:
  // A Rectangle call's first argument is its left edge, so this lists the marks played, in drawing
  // order, and is empty when none was reached.
  std::vector<int64_t> Marks() const {
    std::vector<int64_t> out;
    for (const auto& a : Args("Rectangle")) out.push_back(a[0]);
    return out;
  }
};

TEST_F(Format1PlayerTest, RecordLoopAndGroups) {
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> build;
    std::vector<int64_t> marks;
  };
  const Case cases[] = {
      {"end record first",
       [](Format1Figure& f) {
         f.End();
         Mark(f, 1);
       },
       {}},
      {"records after the end",
       [](Format1Figure& f) {
         Mark(f, 1);
         f.End();
         Mark(f, 2);
       },
       {1}},
      {"unknown type with a long length",
       [](Format1Figure& f) {
         // A length byte of 0xFF announces a 16-bit length, low byte first: 0x00, 0x01 is 256, the
         // number of filler bytes that follow. The unknown type must be passed by exactly that
         // many for the mark to be found.
         f.Raw({200, 0xFF, 0x00, 0x01});
         for (int i = 0; i < 256; ++i) f.Raw({16});  // would end the figure if read
         Mark(f, 1);
       },
       {1}},
      {"break skips to the group end",
       [](Format1Figure& f) {
         f.GroupBegin();
         Mark(f, 1);
         f.GroupBreak();
         Mark(f, 2);
         f.GroupEnd();
         Mark(f, 3);
       },
       {1, 3}},
      {"break skips nested groups",
       [](Format1Figure& f) {
         f.GroupBegin();
         Mark(f, 1);
         f.GroupBreak();
         f.GroupBegin();
         Mark(f, 2);
         // The skip counts the groups it passes: this end closes only the inner one, so mark 3 is
         // still skipped and playing resumes at mark 4.
         f.GroupEnd();
         Mark(f, 3);
         f.GroupEnd();
         Mark(f, 4);
       },
       {1, 4}},
      {"break outside a group skips only itself",
       [](Format1Figure& f) {
         // Record 48 is the group break, here with three data bytes. They must be passed by their
         // length, since read as records the 7s would look like a rectangle's header.
         f.Add(48, {7, 7, 7});
         Mark(f, 1);
       },
       {1}},
      {"end below depth 0 lets a break skip to the next end",
       [](Format1Figure& f) {
         // No group is open, yet this end changes the break after it: unlike the one in the case
         // before, it skips mark 1 and stops at the next end.
         f.GroupEnd();
         f.GroupBreak();
         Mark(f, 1);
         f.GroupEnd();
         Mark(f, 2);
       },
       {2}},
      {"end record met while skipping",
       [](Format1Figure& f) {
         f.GroupBegin();
         f.GroupBreak();
         Mark(f, 1);
         // During a skip the end record ends only the skip, so mark 2 is drawn. Met in normal
         // playing, it would stop the figure.
         f.End();
         Mark(f, 2);
       },
       {2}},
      {"group begin's length is not skipped",
       [](Format1Figure& f) {
         // The begin's data is a whole rectangle record from (1, 0) to (6, 5). It is drawn because
         // playing goes on directly behind the begin's header, with the data taken as the next
         // records.
         std::vector<uint8_t> inner =
             test::Format1Record(7, ByteWriter().I16(1).I16(0).I16(6).I16(5).Bytes());
         f.Add(47, ByteWriter().Append(inner));
       },
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format1Figure f = Figure();
    c.build(f);
    Play(f);
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(Marks(), c.marks);
  }
}

TEST_F(Format1PlayerTest, CutRecordsEndTheFigure) {
  // In order: no data, a type without a length, a long length cut after one byte, 8 bytes claimed
  // with 2 present, a cut header met while a break is skipping, and a text record claiming 21
  // bytes with 2 present.
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {7}, {7, 0xFF, 0x10}, {7, 8, 1, 0}, {47, 0, 48, 0, 7, 0xFF}, {24, 0x15, 0, 0}};
  for (const auto& records : cases) {
    SCOPED_TRACE(::testing::PrintToString(records));
    log.Clear();
    PlayBytes(records);
    // Running out of data is a normal end, not an error.
    EXPECT_EQ(status, kPlayed);
  }
}

TEST_F(Format1PlayerTest, FigureExtentFitsTheTarget) {
  struct Case {
    uint16_t width, height;
    gdi::Rect target;
    float scale;
  };
  // The scale is 1.1 times the figure's size over the target's, on the side with the larger
  // integer quotient: 500 x 1000 in 400 x 200 gives 1 and 5, so the height decides with 1000 * 1.1
  // / 200 = 5.5. The last row must stay last, because the check after the loop relies on its
  // scale.
  const Case cases[] = {
      {1000, 500, {0, 0, 400, 200}, 2.75f},
      // Equal integer quotients: the width decides although the height's
      // ratio is larger.
      {1000, 900, {0, 0, 600, 500}, static_cast<float>(1000 * 1.1 / 600)},
      {500, 1000, {0, 0, 400, 200}, 5.5f},
  };
  // Where the corners (0, 0) and (275, 0) of a rectangle land shows the fit:
  // 275 figure units are 275 / scale device units across, and the bottom line
  // lies 1.1 figure heights below the top of the target.
  const auto corners = [](double scale, int32_t height, gdi::Point origin) {
    // Truncation makes the float scale's rounding visible. For 1000 x 900 the float nearest to 11
    // / 6 is slightly above it, so 275 / scale falls just short of 150 and gives 149, and the
    // bottom gives 539, not 540.
    const int64_t bottom = origin.y + static_cast<int64_t>(std::trunc(height * 1.1 / scale));
    return std::vector<int64_t>{origin.x, bottom,
                                origin.x + static_cast<int64_t>(std::trunc(275 / scale)), bottom};
  };
  for (const auto& c : cases) {
    Format1Figure f;
    f.Extent(c.width, c.height).Rectangle({0, 0}, {275, 0});
    Play(f, c.target);
    EXPECT_EQ(LastArgs("Rectangle"), corners(c.scale, c.height, {c.target.left, c.target.top}))
        << c.width << " x " << c.height;
  }
  // An empty target leaves the scale as it was (5.5, the last case's); the
  // figure's height is its own.
  Format1Figure f;
  // At 5.5 the width comes to 275 / 5.5 = 50 and the height to 300 * 1.1 / 5.5 = 60, so the
  // corners land on (10, 70) and (60, 70).
  f.Extent(300, 300).Rectangle({0, 0}, {275, 0});
  Play(f, gdi::Rect{10, 10, 10, 200});
  EXPECT_EQ(LastArgs("Rectangle"), corners(5.5f, 300, {10, 10}));
}

TEST_F(Format1PlayerTest, ObjectMatrixMovesShapes) {
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> build;
    int64_t left;  // of the polygon's first point
  };
  const auto tri = [](Format1Figure& f) {
    f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {150, 200}});
  };
  const Case cases[] = {
      {"identity", [&](Format1Figure& f) { tri(f); }, 100},
      {"translate",
       [&](Format1Figure& f) {
         f.Translate(30, 0);
         tri(f);
       },
       130},
      {"integer -3 and half",
       [&](Format1Figure& f) {
         // Flag 0x0002 announces a translation, each part a 16-bit fraction followed by a signed
         // integer. The fraction is added even to a negative integer: -3 + 0.5 = -2.5, and 97.5 is
         // expected at 98.
         f.Add(46, ByteWriter().U16(0x0002).U16(0x8000).I32(-3).U16(0).I32(0));
         tri(f);
       },
       98},
      {"reset by record 40",
       [&](Format1Figure& f) {
         f.Translate(30, 0).Add(40, {});
         tri(f);
       },
       100},
      {"reset by record 40 of length 3",
       [&](Format1Figure& f) {
         f.Translate(30, 0).Add(40, {1, 2, 3});
         tri(f);
       },
       100},
      {"reset by record 36",
       [&](Format1Figure& f) {
         // Record 36 resets the matrix even with flags of 0, when it sets no attribute.
         f.Translate(30, 0).Add(36, {0, 0});
         tri(f);
       },
       100},
      {"scaled",
       [&](Format1Figure& f) {
         f.Add(46, ByteWriter().U16(0x0008).Fixed(2).Fixed(1));
         tri(f);
       },
       200},
      {"object header with id and extra",
       [&](Format1Figure& f) {
         // Flags 0x00A2 add the bits 0x80 and 0x20 to the translation's 0x02. Their eight bytes,
         // up to the word 2, come first and must be read past, or the 5 would be taken from the
         // wrong place.
         f.Add(46, ByteWriter().U16(0x00A2).U32(0).U16(0x8001).U16(2).U16(0).I32(5).U16(0).I32(0));
         tri(f);
       },
       105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format1Figure f = Figure();
    c.build(f);
    Play(f);
    const auto polygons = Args("Polygon");
    ASSERT_EQ(polygons.size(), 1u);
    // Index 0 is the number of points, so index 1 is the first point's x.
    EXPECT_EQ(polygons[0][1], c.left);
  }
}

TEST_F(Format1PlayerTest, PaletteLookupsAfterColourMaps) {
  // The default palette has 20 entries: index 0 is black, 19 white.
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> build;
    // A ColorRef keeps red in its low byte: the map entry {4, 5, 6} is 0x060504.
    gdi::ColorRef brush, pen;
  };
  const Case cases[] = {
      {"system palette", [](Format1Figure& f) { f.Fill(0, 19).LineColor(0); }, 0xFFFFFF, 0},
      {"beyond the system palette", [](Format1Figure& f) { f.Fill(0, 19).Fill(0, 30); }, 0, 0},
      {"map entries",
       [](Format1Figure& f) {
         f.ColorMap(16, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}).Fill(0, 17).LineColor(19);
       },
       0x060504, 0x0C0B0A},
      {"entries outside the map come from the palette before",
       [](Format1Figure& f) {
         f.ColorMap(16, {{1, 2, 3}}).Fill(0, 19);
       },
       0xFFFFFF, 0},
      {"entries beyond the palette before are black",
       [](Format1Figure& f) {
         // Index 200 lies beyond both the map and the 20 entries before it. The white fill set
         // first shows that the black one took effect.
         f.ColorMap(0, {{1, 2, 3}}).Fill(0, 19).Fill(0, 200);
       },
       0, 0},
      {"map beyond 256 is not applied",
       [](Format1Figure& f) {
         // 250 + 10 = 260 passes the 256 entries, and then the whole map is dropped: index 250
         // stays black although that entry alone would fit.
         f.ColorMap(250, std::vector<test::Rgb>(10, {9, 9, 9})).Fill(0, 250);
       },
       0, 0},
      {"fill style 255 keeps the brush", [](Format1Figure& f) { f.Fill(0, 19).Fill(255, 0); },
       0xFFFFFF, 0},
      // Record 36 gives the brush a 32-bit colour as it stands: in the
      // palette-index form it is the entry of the palette selected, as the
      // platform would paint it.
      {"record 36's RGB colour",
       [](Format1Figure& f) { f.Add(36, test::ByteWriter().U16(0x0008).U16(1).U32(0x00302010)); },
       0x302010, 0},
      {"record 36's palette index, of the map's palette",
       [](Format1Figure& f) {
         f.ColorMap(0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
             .Add(36, test::ByteWriter().U16(0x0008).U16(1).U32(0x01000002));
       },
       0x090807, 0},
      {"record 36's palette index, of the system palette without a map",
       [](Format1Figure& f) { f.Add(36, test::ByteWriter().U16(0x0008).U16(1).U32(0x01000002)); },
       0x008000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    FigurePlayer fresh;  // colour maps stay with the player and the device context
    dc = gdi::CreateTraceDC(log, {2000, 2000, 96, gdi::kRcStretchBlt});
    Format1Figure f = Figure();
    c.build(f);
    Mark(f, 1);
    fresh.Play(*dc, kTarget, f.Records(), kFormat1, {});
    const auto rects = log.Calls("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    const std::string& line = rects[0].line;
    char expected[64];
    // The trace prints red first, so the bytes are taken from the low end: 0x060504 becomes
    // #040506.
    std::snprintf(expected, sizeof expected, "pen 0 1 #%02x%02x%02x brush #%02x%02x%02x",
                  c.pen & 0xFF, (c.pen >> 8) & 0xFF, c.pen >> 16, c.brush & 0xFF,
                  (c.brush >> 8) & 0xFF, c.brush >> 16);
    EXPECT_NE(line.find(expected), std::string::npos) << line;
  }
}

TEST_F(Format1PlayerTest, ColourMapsSelectThePlayersPalette) {
  Format1Figure f = Figure();
  f.ColorMap(0, {}).ColorMap(16, {{1, 2, 3}});
  Play(f);
  ASSERT_NE(dc->CurrentPalette(), nullptr);
  EXPECT_NE(dc->CurrentPalette(), &gdi::Palette::SystemDefault());
  EXPECT_EQ(dc->PaletteEntries()[16], (gdi::PaletteEntry{1, 2, 3, 0}));
  // A later map keeps the entries of the palette in force outside it.
  f.ColorMap(17, {{4, 5, 6}});
  // The figure still contains its first two maps, so this play applies all three in order.
  Play(f);
  EXPECT_EQ(dc->PaletteEntries()[16], (gdi::PaletteEntry{1, 2, 3, 0}));
  EXPECT_EQ(dc->PaletteEntries()[17], (gdi::PaletteEntry{4, 5, 6, 0}));
}

TEST_F(Format1PlayerTest, ADeviceContextNeverHoldsADeletedPalette) {
  // A printer's device context keeps the player's palette between pages while
  // the screen plays colour maps of its own.
  gdi::TraceLog printLog;
  auto printer = gdi::CreateTraceDC(printLog, {2000, 2000, 96, gdi::kRcStretchBlt});
  Format1Figure first = Figure();
  first.ColorMap(16, {{1, 2, 3}});
  PlayRecordsOn(*printer, first.Records(), kFormat1, kTarget);
  Format1Figure second = Figure();
  second.ColorMap(16, {{7, 8, 9}});
  Play(second);
  // The printer's palette is the player's one palette object, refilled.
  EXPECT_EQ(printer->CurrentPalette(), dc->CurrentPalette());
  // The printer played {1, 2, 3} but now sees {7, 8, 9}, as maps are not kept for each context. If
  // every map made a new palette and deleted the old one, this context would be left holding a
  // deleted one.
  EXPECT_EQ(printer->PaletteEntries()[16], (gdi::PaletteEntry{7, 8, 9, 0}));
}

TEST_F(Format1PlayerTest, ExtendedAttributesSwitchTheGradient) {
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> build;
    bool gradient;
  };
  const Case cases[] = {
      {"level and two colours",
       [](Format1Figure& f) {
         f.Gradient(0, {0x0000FF, 0xFF0000});
       },
       true},
      {"switched off by one colour",
       [](Format1Figure& f) {
         f.Gradient(0, {0x0000FF, 0xFF0000}).Add(36, ByteWriter().U16(0x0008).I16(1).U32(0));
       },
       false},
      {"level ignored under shadows",
       [](Format1Figure& f) {
         f.Shadow(0, 0, 0).Gradient(0, {0x0000FF, 0xFF0000});
       },
       false},
      {"level 255 wraps to off",
       [](Format1Figure& f) {
         // Level 0 is on and 255 off, as in a byte that holds the level plus one: 255 + 1 becomes
         // 0.
         f.Gradient(255, {0x0000FF, 0xFF0000});
       },
       false},
      {"angle after the colours when the level's first byte is set",
       [](Format1Figure& f) {
         f.Add(51, {1, 0});
         // Flags 0x0048 are 0x0040, for the two bytes ahead of the count, and 0x0008, for the
         // colours. Three colours turn the gradient on just as two do.
         f.Add(36, ByteWriter()
                       .U16(0x0048)
                       .U8(0)
                       .U8(0)
                       .I16(3)
                       .U32(0xFF)
                       .U32(0x00FF00)
                       .U32(0xFF0000)
                       .U16(0)
                       .U16(0)
                       .U16(0));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format1Figure f = Figure();
    c.build(f);
    f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {150, 200}});
    Play(f);
    // A plainly filled polygon makes no FillRect call, so finding one means the gradient was
    // painted.
    EXPECT_EQ(log.Calls("FillRect").empty(), !c.gradient);
  }
}

TEST_F(Format1PlayerTest, GradientRunsFromTheSecondColourAtTheTop) {
  Format1Figure f = Figure();
  f.Gradient(0, {0x0000FF, 0xFF0000});
  f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
  // Rectangles take the plain brush even while the gradient is on, so this one shows which brush
  // is left.
  f.Rectangle({300, 300}, {400, 400});
  Play(f);
  const auto rows = log.Calls("FillRect");
  ASSERT_FALSE(rows.empty());
  // The ColorRef 0xFF0000 is blue and prints as #0000ff, so the first strip has the second colour;
  // the first colour, 0x0000FF, prints as #ff0000.
  EXPECT_NE(rows.front().line.find("brush #0000ff"), std::string::npos) << rows.front().line;
  // The first colour is the brush of later shapes.
  const auto rects = log.Calls("Rectangle");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NE(rects[0].line.find("brush #ff0000"), std::string::npos) << rects[0].line;
}

TEST_F(Format1PlayerTest, ShortRecordsReadOnOnlyWithinTheData) {
  // Each record claims less than its fields; the fields then come from what
  // follows, and the figure's end stops them.
  const std::vector<std::vector<uint8_t>> cases = {
      {44, 2, 0, 0}, {36, 1, 0xFF},    {46, 0, 0xFF, 0xFF}, {20, 2, 0, 0},
      {25, 1, 0},    {14, 0, 0, 0, 1}, {9, 0, 1, 1, 1, 1},  {32, 1, 0},
  };
  for (const auto& records : cases) {
    SCOPED_TRACE(::testing::PrintToString(records));
    Format1Figure f = Figure();
    std::vector<uint8_t> bytes = f.Records();
    bytes.insert(bytes.end(), records.begin(), records.end());
    PlayBytes(bytes);
    EXPECT_EQ(status, kPlayed);
  }
  // The next record header is read where the short record stopped reading.
  Format1Figure f = Figure();
  // Going by the length, the player would take 0 and 19 as the next header. A single white
  // rectangle shows that they were read as style and colour and that the mark's header was found
  // behind them.
  f.Raw({1, 0, 0, 19});  // fill attributes of length 0 read 0 and 19
  Mark(f, 1);
  Play(f);
  ASSERT_EQ(log.Calls("Rectangle").size(), 1u);
  EXPECT_NE(log.Calls("Rectangle")[0].line.find("brush #ffffff"), std::string::npos);
}

TEST_F(Format1PlayerTest, TextFrameAndAngle) {
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> before;
    int64_t x;
    std::string escapement;
  };
  const uint8_t text[] = {'H', 'i'};
  // The frame starts at x 100 in all three cases: outside a group the text begins 80 units further
  // right, inside one at the frame's edge. The object matrix turns the text without moving its
  // start.
  const Case cases[] = {
      {"outside a group", [](Format1Figure&) {}, 180, "e0"},
      {"inside a group", [](Format1Figure& f) { f.GroupBegin(); }, 100, "e0"},
      {"turned by the object matrix", [](Format1Figure& f) { f.Angle(45); }, 180, "e450"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format1Figure f = Figure();
    c.before(f);
    f.Text({100, 900}, {1000, 100}, text);
    Play(f);
    const auto calls = log.Calls("TextOut");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], c.x);
    // Escapement counts tenths of a degree, so 45 degrees print as e450. The spaces make the match
    // cover the whole word.
    EXPECT_NE(calls[0].line.find(" " + c.escapement + " "), std::string::npos) << calls[0].line;
  }
}

TEST_F(Format1PlayerTest, TextWithoutDrawableTextEndsAtItsRecord) {
  const uint8_t text[] = {'H', 'i'};
  Format1Figure f = Figure();
  // With 2 as the last argument the text is not drawn, but its bytes must still be passed, or the
  // mark after it would be lost.
  f.Text({100, 900}, {1000, 100}, text, 2);
  Mark(f, 1);
  Play(f);
  EXPECT_TRUE(log.Calls("TextOut").empty());
  EXPECT_EQ(log.Calls("Rectangle").size(), 1u);
  // The text count reaches past the figure's data: it ends there.
  Format1Figure cut = Figure();
  // The count claims 500 characters and two are present: the text is shortened to those two and
  // drawn, not dropped.
  cut.Add(24, ByteWriter()
                  .U32(0)
                  .U16(0)
                  .U16(500)
                  .U16(100)
                  .U16(900)
                  .U16(1000)
                  .U16(100)
                  .U16(0)
                  .U16(0)
                  .U8(0)
                  .Text("Hi"));
  Play(cut);
  ASSERT_EQ(log.Calls("TextOut").size(), 1u);
  EXPECT_EQ(log.Calls("TextOut")[0].text, "Hi");
}

}  // namespace
}  // namespace qsx::player
