// Text objects (records 28 and 29) with their text data (record 15), played on
// the trace device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/player_fixture.h"
#include "support/record_builder.h"
#include "support/text_data.h"
#include "text/text_run.h"

namespace qsx::player {
namespace {

using test::Cat;
using test::Format2Figure;
using test::Obj;
using test::Rec;
using Bytes = std::vector<uint8_t>;

// Wraps already encoded text bytes as the payload of a text data record, which the tests hang as a
// child on a text object.
Rec TextData(const Bytes& bytes) {
  return Rec(kRecTextData).Bytes(std::span<const uint8_t>(bytes));
}
// An anchored text object: header, a zero word, the anchor point and six zero bytes. It gives no
// frame; the player builds one around the anchor, which the tests below rely on.
Rec AtPoint(int16_t x, int16_t y, Obj header = Obj()) {
  return Rec(kRecTextAtPoint).Object(header).U16(0).Point(x, y).Zeros(6);
}

// Gives these tests their own suite name. The base fixture supplies the trace log, the play
// options and the probe used throughout.
class TextObjects : public test::Format2Test {};

TEST_F(TextObjects, FramedTextIsDrawnAtTheTopOfItsFrame) {
  Format2Figure f = Figure();
  f.Add(test::TextInFrame(10, 20, 410, 180)
            .Child(TextData(Cat({test::Typeface("Times New Roman"),
                                 test::FontSize(150),
                                 test::Text("Hi"),
                                 {0x80},
                                 test::Text("!")}))));
  Play(f);
  EXPECT_TRUE(warnings.Warnings().empty());
  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "Hi !");
  // The frame runs from (10, 1100 - 180) to (410, 1100 - 20); the line box is as
  // tall as the text, bottom-aligned.
  ASSERT_EQ(calls[0].args.size(), 5u);
  EXPECT_EQ(calls[0].args[0], 10);
  EXPECT_EQ(calls[0].args[1], 920);
  EXPECT_EQ(calls[0].args[2], 410);
  EXPECT_GT(calls[0].args[3], 920 + 30);
  EXPECT_EQ(calls[0].args[4], 0x28);
  // 150 units at scale 1: 30 points, 40 pixels at 96 dpi.
  EXPECT_NE(calls[0].line.find("font \"Times New Roman\"->\"Liberation Serif\" -40 w400"),
            std::string::npos)
      << calls[0].line;
}

TEST_F(TextObjects, ObjectScaleSizesTheText) {
  Format2Figure f = Figure();
  // Only the second factor differs from 1, and it doubles the height: 150 units are 30 points,
  // doubled to 60, and 60 * 96 / 72 is 80 pixels.
  f.Add(test::TextInFrame(10, 20, 410, 180, Obj().Scale(1, 2))
            .Child(TextData(Cat({test::FontSize(150), test::Text("x")}))));
  Play(f);
  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].line.find(" -80 w400"), std::string::npos) << calls[0].line;  // 60 pt
}

// Turned text keeps its size: it is sized by the scale of its own vertical
// axis, the length of the image of (0, 1) under the object's transform, not by
// m22 alone (2 cos a here: the text would shrink as it turns, to the font
// mapper's default at 90 degrees). The size is the run's, as the text sink
// sees it; where the frame the turn makes is drawn into, the font too.
TEST_F(TextObjects, TurnedTextKeepsItsSize) {
  struct Case {
    const char* what;
    double degrees;
    double m11, m22, m21, m12;
    int32_t escapement;  // tenths of a degree
    bool drawn;          // the frame, turned with the text, still runs down and right
  };
  const auto turned = [](const char* what, double degrees, int32_t escapement, bool drawn) {
    const double a = degrees * std::acos(-1.0) / 180.0;
    return Case{
        what,       degrees, 2 * std::cos(a), 2 * std::cos(a), 2 * std::sin(a), -2 * std::sin(a),
        escapement, drawn};
  };
  const Case cases[] = {
      turned("upright", 0, 0, true),
      turned("30 degrees", 30, 300, true),
      turned("45 degrees", 45, 450, true),
      turned("60 degrees", 60, 600, true),
      turned("a vertical axis label", 90, 900, true),
      turned("upside down", 180, 1800, false),
      turned("the other way up", -90, 2700, false),
      // Twice as tall as wide, then turned: the text's own axis is twice as
      // long, whatever the turn makes of m22 and m12.
      {"stretched, then turned", 90, 0, 0, 2, -1, 900, true},
      {"stretched across, then turned", 90, 0, 0, 1, -2, 900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool stretchedAcross = c.m21 == 1;
    // 150 units at scale 2: 60 points, 80 pixels at 96 dpi; stretched across, half that.
    const int32_t points = stretchedAcross ? 30 : 60;
    const Rec text = AtPoint(100, 300, Obj().Rotate(c.degrees, c.m11, c.m22, c.m21, c.m12))
                         .Child(TextData(Cat({test::FontSize(150), test::Text("Axis")})));
    test::KeepingSink sink;
    options.textSink = &sink;
    Format2Figure f = Figure();
    f.Add(text);
    Play(f);
    ASSERT_EQ(sink.records.size(), 1u);
    ASSERT_EQ(sink.records[0].lines.size(), 1u);
    const test::SeenRun& run = sink.records[0].lines[0].runs.at(0);
    EXPECT_EQ(run.pointSize, points);
    EXPECT_EQ(run.escapement, c.escapement);

    options.textSink = nullptr;
    log.Clear();
    Format2Figure g = Figure();
    g.Add(text);
    Play(g);
    // Upright text is drawn in its frame, turned text at its corner.
    const auto calls = log.Calls(c.degrees == 0 ? "DrawText" : "TextOut");
    ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const std::string font = (stretchedAcross ? " -40 w400 i0 u0 s0 e" : " -80 w400 i0 u0 s0 e") +
                             std::to_string(c.escapement) + " ";
    EXPECT_NE(calls[0].line.find(font), std::string::npos) << calls[0].line;
  }
}

TEST_F(TextObjects, RotatedAnchoredTextIsDrawnByTextOutAtItsFrameCorner) {
  Format2Figure f = Figure();
  // The angle travels beside factors of 1, 1, 0, 0, which are the identity. The frame corner is
  // therefore not turned, and the 30 degrees appear only in the font, as e300 in tenths of a
  // degree.
  f.Add(AtPoint(100, 300, Obj().Rotate(30, 1, 1, 0, 0)).Child(TextData(test::Text("Tilt"))));
  Play(f);
  EXPECT_TRUE(log.Calls("DrawText").empty());
  const auto calls = log.Calls("TextOut");
  ASSERT_EQ(calls.size(), 1u);
  // Corner (100, 300 + 50) of the frame around the anchor.
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{100, 1100 - 350}));
  EXPECT_EQ(calls[0].text, "Tilt");
  EXPECT_NE(calls[0].line.find(" e300 align 24 "), std::string::npos) << calls[0].line;
}

TEST_F(TextObjects, EachTextDataRecordStartsWithoutAttributesButKeepsTheFace) {
  test::KeepingSink sink;
  // The options hold a pointer to a local sink, while the fixture outlives the test body, so
  // playing has to finish inside this test.
  options.textSink = &sink;
  Format2Figure f = Figure();
  f.Add(test::TextInFrame(0, 0, 500, 500)
            .Child(TextData(Cat({test::Typeface("Alpha"), test::AttributeOn(12),
                                 test::AttributeOn(14), test::Text("A")})))
            .Child(TextData(test::Text("B"))));
  Play(f);
  EXPECT_TRUE(log.Records().empty());  // the sink takes the text; nothing is drawn
  ASSERT_EQ(sink.records.size(), 2u);
  const test::SeenRun a = sink.records[0].lines[0].runs[0];
  const test::SeenRun b = sink.records[1].lines[0].runs[0];
  EXPECT_TRUE(a.bold);
  EXPECT_TRUE(a.underline);
  EXPECT_FALSE(b.bold);
  EXPECT_FALSE(b.underline);
  EXPECT_EQ(b.face, "Alpha");
  // The frame is flipped from the figure's upward y axis: 1100 - 500 gives the top at 600, and
  // 1100 - 0 the bottom.
  EXPECT_EQ(sink.records[0].frame, (gdi::Rect{0, 600, 500, 1100}));
}

TEST_F(TextObjects, TextOfEveryObjectReachesTheSinkInDrawingOrder) {
  test::KeepingSink sink;
  options.textSink = &sink;
  Format2Figure f = Figure();
  // The byte 0xCC ends a line, so this one record reaches the sink as two lines of one run each.
  f.Add(test::TextInFrame(0, 0, 500, 500)
            .Child(TextData(Cat({test::Text("one"), {0xCC}, test::Text("two")}))));
  // Text nested in a group must be delivered when the group is reached, between its neighbours,
  // and not after the top-level objects.
  f.Add(Rec(kRecGroup).Object(Obj()).Child(AtPoint(10, 10).Child(TextData(test::Text("three")))));
  f.Add(test::TextInFrame(0, 0, 500, 500).Child(TextData(test::Text("four"))));
  Play(f);
  ASSERT_EQ(sink.records.size(), 3u);
  EXPECT_EQ(sink.records[0].Texts(), (std::vector<std::vector<std::string>>{{"one"}, {"two"}}));
  EXPECT_EQ(sink.records[1].Texts(), (std::vector<std::vector<std::string>>{{"three"}}));
  EXPECT_EQ(sink.records[2].Texts(), (std::vector<std::vector<std::string>>{{"four"}}));
}

TEST_F(TextObjects, NoTextFlagConsumesTheTextWithoutDrawingIt) {
  test::KeepingSink sink;
  options.textSink = &sink;
  options.playFlags = kPlayNoText;
  Format2Figure f = Figure();
  f.Add(test::TextInFrame(0, 0, 500, 500).Child(TextData(test::Text("hidden"))));
  Play(f);
  EXPECT_TRUE(sink.records.empty());
  EXPECT_TRUE(log.Records().empty());
  EXPECT_TRUE(warnings.Warnings().empty());
}

TEST_F(TextObjects, PrintedTextKeepsTheViewsSizeAndPlace) {
  // A slide on paper of D dots per inch is the view's slide enlarged D / 96
  // times, and so is its text: framed text and text at an anchor (whose frame
  // reaches 50 and 150 view pixels from it) keep the view's 30 points and sit
  // where the view has them, enlarged.
  Format2Figure f = Figure();
  f.Add(test::TextInFrame(10, 20, 410, 180)
            .Child(TextData(Cat({test::FontSize(150), test::Text("Hi")}))));
  f.Add(AtPoint(100, 300, Obj().Rotate(30, 1, 1, 0, 0)).Child(TextData(test::Text("Tilt"))));
  Play(f);
  const auto screenFramed = log.Calls("DrawText");
  const auto screenAnchored = log.Calls("TextOut");
  ASSERT_EQ(screenFramed.size(), 1u);
  ASSERT_EQ(screenAnchored.size(), 1u);
  // 72 dpi checks shrinking, 96 the unchanged case and the rest enlargement; 600 dpi gives a
  // factor of 6.25.
  for (const int32_t dpi : {72, 96, 150, 300, 600, 1200}) {
    const double enlarged = dpi / 96.0;
    const int32_t side = static_cast<int32_t>(std::lround(test::kUnitTarget.right * enlarged));
    // Each resolution gets its own log, so the counts below see one printing only and the screen
    // calls stay apart.
    gdi::TraceLog printed;
    auto printer = gdi::CreateTraceDC(printed, {side, side, dpi, gdi::kRcStretchBlt, true});
    PlayRecordsOn(*printer, f.Records(), kFormat2, gdi::Rect{0, 0, side, side});
    const auto framed = printed.Calls("DrawText");
    const auto anchored = printed.Calls("TextOut");
    ASSERT_EQ(framed.size(), 1u) << dpi;
    ASSERT_EQ(anchored.size(), 1u) << dpi;
    // Thirty points in device pixels, for example 30 * 600 / 72 = 250 at 600 dpi. The anchored
    // text sets no size of its own and is expected at the same height.
    const std::string height = " -" + std::to_string(text::MulDiv(30, dpi, 72)) + " w400";
    EXPECT_NE(framed[0].line.find(height), std::string::npos) << dpi << ": " << framed[0].line;
    EXPECT_NE(anchored[0].line.find(height), std::string::npos) << dpi << ": " << anchored[0].line;
    // Positions come from whole device units on both devices: within one
    // unit of the view's, enlarged.
    const double slack = enlarged + 1;
    // At 600 dpi the framed text's left edge of 10 should fall near 62.5 and its top of 920 near
    // 5750, each within 7.25 units.
    EXPECT_NEAR(framed[0].args[0], screenFramed[0].args[0] * enlarged, slack) << dpi;
    EXPECT_NEAR(framed[0].args[1], screenFramed[0].args[1] * enlarged, slack) << dpi;
    EXPECT_NEAR(anchored[0].args[0], screenAnchored[0].args[0] * enlarged, slack) << dpi;
    EXPECT_NEAR(anchored[0].args[1], screenAnchored[0].args[1] * enlarged, slack) << dpi;
  }
}

TEST_F(TextObjects, DamagedTextDrawsWhatCameBeforeAndTheFigureGoesOn) {
  Format2Figure f = Figure();
  // A function claiming size 0 after "ok".
  f.Add(test::TextInFrame(0, 0, 500, 500)
            .Child(TextData(Cat({test::Text("ok"), {0xD4, 0x1B, 0, 0}, test::Text("lost")}))));
  f.Add(test::TextInFrame(0, 0, 500, 500).Child(TextData(test::Text("next"))));
  Play(f);
  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "ok");
  EXPECT_EQ(calls[1].text, "next");
  EXPECT_TRUE(warnings.Warnings().empty());
}

}  // namespace
}  // namespace qsx::player
