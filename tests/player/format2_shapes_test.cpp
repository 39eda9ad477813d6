#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "player/play_warning.h"
#include "player/transform.h"
#include "support/player_fixture.h"
#include "support/record_builder.h"

namespace qsx::player {
namespace {

using test::Ellipse;
using test::FillColor;
using test::Format2Figure;
using test::kBlack;
using test::kBlue;
using test::kRed;
using test::kUnitBox;
using test::Obj;
using test::PenColor;
using test::Polyline;
using test::Pt;
using test::Rec;
using test::RoundRect;

Rec PenStyle(uint16_t style) { return Rec(kRecPenStyle).U16(style); }
// Shapes take gradientColor2 as their top colour and gradientColor1 as the
// bottom one.
Rec GradientFill(gdi::ColorRef bottom, gdi::ColorRef top) {
  return Rec(kRecFill).U8(1).U16(2).Color(bottom).Color(top);
}

// A curve node: incoming handle, anchor, outgoing handle.
struct Node {
  Pt in, anchor, out;
};
Rec CurveOf(Obj header, std::initializer_list<Node> nodes) {
  std::vector<Pt> points;
  for (const Node& n : nodes) points.insert(points.end(), {n.in, n.anchor, n.out});
  return test::Curve(header, points);
}

class Format2ShapesTest : public test::Format2Test {
 protected:
  // One shape after the attribute records, then a red marker that shows
  // whether play went on after it.
  void PlayShape(Rec shape, std::vector<Rec> attributes = {}) {
    Format2Figure f = Figure();
    for (Rec& a : attributes) f.Add(std::move(a));
    f.Add(std::move(shape));
    f.Add(PenColor(kRed)).Add(test::Marker());
    Play(f);
  }
  // The calls the shape made: those before the marker.
  std::vector<gdi::TraceRecord> ShapeCalls() const {
    std::vector<gdi::TraceRecord> calls;
    for (const auto& r : log.Records()) {
      if (r.line.rfind(test::kMarkerLine, 0) == 0) break;
      calls.push_back(r);
    }
    return calls;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& r : ShapeCalls()) lines.push_back(r.line);
    return lines;
  }
  std::vector<gdi::TraceRecord> Calls(const std::string& call) const {
    std::vector<gdi::TraceRecord> out;
    for (const auto& r : ShapeCalls())
      if (r.call == call) out.push_back(r);
    return out;
  }
  std::vector<gdi::TraceRecord> Rows() const { return Calls("FillRect"); }
  bool PlayWentOn() const { return MarkerDrawn(); }
  // The last call of the shape.
  std::string LastCall() const {
    const auto calls = ShapeCalls();
    return calls.empty() ? std::string() : calls.back().call;
  }
};

// --- polylines and polygons --------------------------------------------------------

TEST_F(Format2ShapesTest, PolylineIsOpenOrClosedByItsFlag) {
  struct Case {
    const char* name;
    uint16_t flags;
    std::string line;
  };
  const Case cases[] = {
      {"open", 0, "Polyline 3 10,1090 110,1090 60,990 | pen 2 1 #0000ff"},
      {"closed", kObjectClosed,
       "Polygon 3 10,1090 110,1090 60,990 | pen 2 1 #0000ff brush #ff0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayShape(Polyline(Obj(c.flags), {{10, 10}, {110, 10}, {60, 110}}),
              {PenColor(kBlue), PenStyle(gdi::kPsDot), FillColor(kRed)});
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    EXPECT_TRUE(PlayWentOn());
  }
}

TEST_F(Format2ShapesTest, PolylineWithGradientIsDrawnThenPaintedInsideItsOutline) {
  for (const uint16_t flags : {uint16_t{0}, uint16_t{kObjectClosed}}) {
    SCOPED_TRACE(flags);
    PlayShape(Polyline(Obj(flags), {{10, 10}, {110, 10}, {60, 110}}), {GradientFill(kBlack, kRed)});
    ASSERT_GE(log.Records().size(), 3u);
    EXPECT_EQ(log.Records()[0].call, flags ? "Polygon" : "Polyline");
    EXPECT_EQ(log.Records()[1].call, "SelectClipRgn");
    // One row per device row of the outline's box, top colour first.
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().line, "FillRect 10 990 110 991 | brush #ff0000 clip 10 990 110 1090");
    EXPECT_EQ(rows.back().args, (std::vector<int64_t>{10, 1089, 110, 1090}));
    EXPECT_EQ(LastCall(), "SelectClipRgn");  // the clip is removed again
  }
}

TEST_F(Format2ShapesTest, ObjectTransformAndGroupTransformBothApply) {
  Format2Figure f;
  f.Header(kUnitBox);
  f.Add(Rec(kRecGroup)
            .Object(Obj().Translate(100, 0))
            .Child(Polyline(Obj().Translate(0, 50).Scale(2, 1), {{10, 10}, {20, 20}})));
  Play(f);
  // (10, 10) scaled to (20, 10), moved by (0, 50) and then by (100, 0).
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Polyline 2 120,1040 140,1030 | pen 0 1 #000000"});
}

TEST_F(Format2ShapesTest, PointListLongerThanItsRecordEndsTheFigure) {
  // 100 points announced, 300 bytes of points carried.
  Rec shape(kRecPolyline);
  shape.Object(Obj()).U16(100).Zeros(300);
  PlayShape(std::move(shape));
  EXPECT_TRUE(log.Records().empty());
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kTooManyPoints);
  EXPECT_EQ(warnings.Warnings()[0].values, (std::array<int64_t, 4>{100, 400, 300}));
  EXPECT_EQ(warnings.Warnings()[0].recordType, kRecPolyline);
}

TEST_F(Format2ShapesTest, WidePointsTakeEightBytes) {
  struct Case {
    const char* name;
    uint32_t pointBytes;
    bool drawn;
  };
  const Case cases[] = {{"24 bytes for 3 points", 24, true}, {"23 bytes", 23, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Format2Figure f;
    f.WideHeader(kUnitBox);
    f.Add(Rec(kRecPolyline)
              .Object(Obj())
              .U16(3)
              .WidePoint(10, 10)
              .WidePoint(20, 10)
              .WidePoint(20, 20)
              .LengthAs(2 + 2 + c.pointBytes));
    Play(f);
    EXPECT_EQ(log.Calls("Polyline").size(), c.drawn ? 1u : 0u);
    EXPECT_EQ(WarningKinds(), c.drawn ? std::vector<WarningKind>{}
                                      : std::vector<WarningKind>{WarningKind::kTooManyPoints});
  }
}

TEST_F(Format2ShapesTest, PointListOfARecordOf64KBAndMoreIsAccepted) {
  // 16,400 points are 65,600 bytes: a record length past 16 bits.
  constexpr uint16_t kPoints = 16400;
  Rec shape(kRecPolyline);
  shape.Object(Obj()).U16(kPoints);
  for (uint16_t i = 0; i < kPoints; ++i) shape.Point(static_cast<int16_t>(i % 1000), 5);
  PlayShape(std::move(shape));
  const auto lines = log.Calls("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].args.size(), 1u + 2u * kPoints);
  EXPECT_EQ(lines[0].args[0], kPoints);
  EXPECT_EQ(lines[0].args[2 * 999 + 1], 999);
  EXPECT_TRUE(warnings.Warnings().empty());
}

// --- curves ------------------------------------------------------------------------

TEST_F(Format2ShapesTest, ClosedCurveIsAPathFromTheFirstAnchorBackToIt) {
  struct Case {
    const char* name;
    uint16_t flags;
    const char* call;
  };
  const Case cases[] = {
      {"filled, not outlined", kObjectClosed, "FillPath"},
      {"filled and outlined", kObjectClosed | kObjectOutlined, "StrokeAndFillPath"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One node: in (10, 10), anchor (50, 50), out (90, 10).
    PlayShape(CurveOf(Obj(c.flags), {{{10, 10}, {50, 50}, {90, 10}}}));
    ASSERT_EQ(Lines().size(), 1u);
    const auto calls = Calls(c.call);
    ASSERT_EQ(calls.size(), 1u);
    // Move to the anchor, one segment through the outgoing and the incoming
    // handle back to the anchor.
    EXPECT_EQ(calls[0].args, (std::vector<int64_t>{2, 50, 1050, 90, 1090, 10, 1090, 50, 1050}));
    EXPECT_TRUE(PlayWentOn());
  }
}

TEST_F(Format2ShapesTest, ClosedCurveWithGradientIsPaintedInsideItsPath) {
  struct Case {
    const char* name;
    uint16_t flags;
    size_t outlines;
  };
  const Case cases[] = {{"not outlined", kObjectClosed, 0},
                        {"outlined", kObjectClosed | kObjectOutlined, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayShape(CurveOf(Obj(c.flags), {{{10, 10}, {50, 50}, {90, 10}}}),
              {GradientFill(kBlack, kRed)});
    EXPECT_TRUE(Calls("FillPath").empty());
    EXPECT_TRUE(Calls("StrokeAndFillPath").empty());
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    // The curve's own rows: from its anchor at 1050 down to 1080, where it
    // turns (three quarters of the way to its handles).
    EXPECT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows.front().args[1], 1050);
    const auto outlines = Calls("PolyBezier");
    ASSERT_EQ(outlines.size(), c.outlines);
    if (c.outlines) {
      EXPECT_EQ(outlines[0].line, "PolyBezier 4 50,1050 90,1090 10,1090 50,1050 | pen 0 1 #000000");
      EXPECT_EQ(LastCall(), "PolyBezier");  // over the rows
    }
    EXPECT_TRUE(PlayWentOn());
  }
}

TEST_F(Format2ShapesTest, OpenCurveRunsFromTheFirstToTheLastAnchor) {
  PlayShape(CurveOf(Obj(), {{{0, 0}, {10, 10}, {20, 10}}, {{30, 20}, {40, 20}, {99, 99}}}));
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         "PolyBezier 4 10,1090 20,1090 30,1080 40,1080 | pen 0 1 #000000"});
  // One node is a single point: nothing to draw.
  PlayShape(CurveOf(Obj(), {{{0, 0}, {10, 10}, {20, 10}}}));
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(PlayWentOn());
  // No nodes at all, closed or not.
  PlayShape(CurveOf(Obj(kObjectClosed), {}));
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(PlayWentOn());
}

TEST_F(Format2ShapesTest, CurveOfMoreNodesThanPointsCanCountFailsItsRecord) {
  // 21,846 nodes are 65,538 points, past a 16-bit count; their bytes are all there.
  Rec shape(kRecCurve);
  shape.Object(Obj()).U16(21846).Zeros(size_t{21846} * 3 * 4);
  PlayShape(std::move(shape));
  EXPECT_TRUE(log.Records().empty());
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0].kind, WarningKind::kTooManyPoints);
  EXPECT_EQ(warnings.Warnings()[0].values[0], 21846 * 3);

  Rec fits(kRecCurve);
  fits.Object(Obj()).U16(21845).Zeros(size_t{21845} * 3 * 4);
  PlayShape(std::move(fits));
  EXPECT_EQ(Calls("PolyBezier").size(), 1u);
  EXPECT_TRUE(PlayWentOn());
}

// --- rounded rectangles -------------------------------------------------------------

TEST_F(Format2ShapesTest, RoundRectMapsItsCornersAndOnlyScalesItsCornerSize) {
  Format2Figure f;
  f.Header({0, 0, 2000, 2000});  // scale 2
  f.Add(FillColor(kRed));
  f.Add(RoundRect(Obj().Translate(100, 0), {10, 20}, {210, 120}, {40, 30}));
  Play(f);
  // Left 10 / 2 + 100 / 2, top 1100 - 120 / 2; the corner size 40, 30 halved.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "RoundRect 55 1040 155 1090 20 15 | pen 0 1 #000000 brush #ff0000"});
}

TEST_F(Format2ShapesTest, RoundRectWithGradientHasNoOutline) {
  PlayShape(RoundRect(Obj(), {10, 20}, {110, 120}, {20, 20}), {GradientFill(kBlack, kRed)});
  EXPECT_TRUE(Calls("RoundRect").empty());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows.front().line, "FillRect 10 980 110 981 | brush #ff0000 clip 10 980 110 1080");
  EXPECT_TRUE(PlayWentOn());
}

TEST_F(Format2ShapesTest, ShortObjectHeaderEndsTheFigureAsCut) {
  for (const uint8_t type : {kRecRoundRect, kRecEllipse}) {
    SCOPED_TRACE(int{type});
    Format2Figure f;
    f.Header(kUnitBox);
    f.Raw({0, type, 0, 1, 0x02});  // flags cut short by the end of the figure
    Play(f);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(WarningKinds(), (std::vector<WarningKind>{WarningKind::kRecordCut}));
  }
}

// --- ellipses, arcs and pies ------------------------------------------------------

// Centre (100, 100), radii (50, 30): the box is (50, 970)-(150, 1030) on the
// device; the start offset (50, 0) maps to (150, 1000), the end offset (0, 30)
// to (100, 970).
constexpr Pt kCentre{100, 100};
constexpr Pt kRadii{50, 30};
constexpr Pt kStart{50, 0};
constexpr Pt kEnd{0, 30};

TEST_F(Format2ShapesTest, EllipseRecordDrawsAnEllipseAPieOrAnArc) {
  const std::string penAndBrush = " | pen 0 1 #000000 brush #ff0000";
  const std::string pen = " | pen 0 1 #000000";
  struct Case {
    const char* name;
    uint16_t flags;
    Pt radii, start, end;
    bool gradient;
    std::vector<std::string> lines;  // besides the gradient's rows and clip
    size_t rows;
  };
  const Case cases[] = {
      {"start = end: whole ellipse",
       0,
       kRadii,
       kStart,
       kStart,
       false,
       {"Ellipse 50 970 150 1030" + penAndBrush},
       0},
      {"pie",
       kObjectPie,
       kRadii,
       kStart,
       kEnd,
       false,
       {"Pie 50 970 150 1030 150 1000 100 970" + penAndBrush},
       0},
      {"pie ignores the gradient",
       kObjectPie,
       kRadii,
       kStart,
       kEnd,
       true,
       {"Pie 50 970 150 1030 150 1000 100 970" + penAndBrush},
       0},
      {"arc", 0, kRadii, kStart, kEnd, false, {"Arc 50 970 150 1030 150 1000 100 970" + pen}, 0},
      {"arc 2 units high", 0, {50, 1}, kStart, kEnd, false, {}, 0},
      {"arc 2 units wide", 0, {1, 30}, kStart, kEnd, false, {}, 0},
      {"arc 4 units high",
       0,
       {50, 2},
       kStart,
       {0, 2},
       false,
       {"Arc 50 998 150 1002 150 1000 100 998" + pen},
       0},
      {"whole ellipse with gradient", 0, kRadii, kStart, kStart, true, {}, 60},
      {"outlined whole ellipse with gradient",
       kObjectOutlined,
       kRadii,
       kStart,
       kStart,
       true,
       {"Arc 50 970 150 1030 150 1000 150 1000" + pen},
       60},
      {"outlined flat ellipse with gradient",
       kObjectOutlined,
       {50, 1},
       kStart,
       kStart,
       true,
       {},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rec> attributes;
    attributes.push_back(FillColor(kRed));
    if (c.gradient) attributes.push_back(GradientFill(kBlack, kBlue));
    PlayShape(Ellipse(Obj(c.flags), kCentre, c.radii, c.start, c.end), std::move(attributes));
    std::vector<std::string> lines;
    for (const auto& r : ShapeCalls())
      if (r.call != "FillRect" && r.call != "SelectClipRgn") lines.push_back(r.line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(Rows().size(), c.rows);
    EXPECT_TRUE(PlayWentOn());
  }
}

TEST_F(Format2ShapesTest, TurnedEllipseIsABezierPathOnlyWhenWhole) {
  struct Case {
    const char* name;
    Obj header;
    Pt end;
    bool drawn;
  };
  const Case cases[] = {
      {"rotated", Obj().Rotate(0, 1, 1, 0, 0), kStart, true},
      {"skewed", Obj().Skew(0, 0), kStart, true},
      {"rotated, start and end differ", Obj().Rotate(0, 1, 1, 0, 0), kEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayShape(Ellipse(c.header, kCentre, kRadii, kStart, c.end), {FillColor(kRed)});
    EXPECT_EQ(Lines().size(), c.drawn ? 1u : 0u);
    const auto fills = Calls("FillPath");
    ASSERT_EQ(fills.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      // Four quarters from (cx - rx, cy), their handles at half the radii.
      EXPECT_EQ(fills[0].args,
                (std::vector<int64_t>{5,    50,  1000, 50,  985,  75,   970,  100,  970,
                                      125,  970, 150,  985, 150,  1000, 150,  1015, 125,
                                      1030, 100, 1030, 75,  1030, 50,   1015, 50,   1000}));
    }
    EXPECT_TRUE(PlayWentOn());
  }
}

TEST_F(Format2ShapesTest, TurnedEllipseIsOutlinedOrGradientFilled) {
  // A quarter turn, (x, y) -> (-y, x), then a move by (500, 0).
  const Obj turn = Obj(kObjectOutlined).Rotate(90, 0, 0, -1, 1).Translate(500, 0);
  PlayShape(Ellipse(turn, kCentre, kRadii, kStart, kStart), {FillColor(kRed)});
  const auto strokes = Calls("StrokeAndFillPath");
  ASSERT_EQ(strokes.size(), 1u);
  // The first point (50, 100) turns to (-100, 50) and moves to (400, 50); the
  // composition stores the factor -1 as -65535 / 65536, so x lands on 401.
  EXPECT_EQ(strokes[0].args[1], 401);
  EXPECT_EQ(strokes[0].args[2], 1050);

  PlayShape(Ellipse(turn, kCentre, kRadii, kStart, kStart), {GradientFill(kBlack, kRed)});
  EXPECT_TRUE(Calls("StrokeAndFillPath").empty());
  EXPECT_EQ(Rows().size(), 100u);  // the turned ellipse is 100 rows high
  ASSERT_EQ(Calls("PolyBezier").size(), 1u);
  EXPECT_EQ(LastCall(), "PolyBezier");  // the outline over the rows
}

TEST_F(Format2ShapesTest, EllipseValuesAreFigureUnitsMovedBeforeTheScale) {
  Format2Figure f;
  f.WideHeader({0, 0, 2000, 2000});  // scale 2; the ellipse's values stay 16-bit
  f.Add(Ellipse(Obj().Translate(101, 0), {101, 100}, {50, 30}, kStart, kStart));
  Play(f);
  const auto ellipses = log.Calls("Ellipse");
  ASSERT_EQ(ellipses.size(), 1u);
  // Left (51 + 101) / 2 = 76, where scaling first would give 25 + 50.5 -> 75;
  // top 1100 - 130 / 2, right (151 + 101) / 2, bottom 1100 - 70 / 2.
  EXPECT_EQ(ellipses[0].args, (std::vector<int64_t>{76, 1035, 126, 1065}));
}

// --- gradient fills by pixels ----------------------------------------------------

class Format2GradientPixelsTest : public test::Format2Test {
 protected:
  void PlayShape(Rec shape) {
    Format2Figure f = Figure();
    f.Add(Rec(kRecPenStyle).U16(gdi::kPsNull));
    f.Add(GradientFill(kBlack, kRed));  // red at the top, toward black at the bottom
    f.Add(std::move(shape));
    image->Fill(0xFFFFFF);
    PlayRecordsOn(*onImage, f.Records(), kFormat2);
  }
  std::unique_ptr<gdi::Image> image = gdi::Image::Create(1100, 1100);
  std::unique_ptr<gdi::DeviceContext> onImage =
      gdi::CreateImageDC(*image, gdi::CairoOptions{.antialias = false});
};

TEST_F(Format2GradientPixelsTest, GradientStaysInsideTheShape) {
  struct Case {
    const char* name;
    Rec shape;
    gdi::Point inside;
    gdi::Point outside;  // outside the shape, inside its bounding box
  };
  const Case cases[] = {
      // A triangle with its apex at the top: the box's top corners are outside.
      {"open polyline",
       Polyline(Obj(), {{100, 100}, {300, 100}, {200, 300}}),
       {200, 810},
       {105, 805}},
      {"ellipse",
       Ellipse(Obj(), {200, 200}, {100, 100}, {100, 0}, {100, 0}),
       {200, 900},
       {105, 805}},
      {"rounded rectangle",
       RoundRect(Obj(), {100, 100}, {300, 300}, {120, 120}),
       {200, 900},
       {101, 801}},
      {"closed curve",
       CurveOf(Obj(kObjectClosed),
               {{{100, 300}, {200, 300}, {300, 300}}, {{300, 100}, {200, 100}, {100, 100}}}),
       {200, 900},
       {130, 805}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayShape(c.shape);
    EXPECT_EQ(image->PixelAt(c.outside.x, c.outside.y), 0xFFFFFFu);
    // The top row of the box is pure red; lower rows darken toward black.
    const gdi::ColorRef inside = image->PixelAt(c.inside.x, c.inside.y);
    EXPECT_EQ(gdi::GreenOf(inside), 0);
    EXPECT_EQ(gdi::BlueOf(inside), 0);
    EXPECT_GT(gdi::RedOf(inside), 0);
    EXPECT_LT(gdi::RedOf(inside), 255);
  }
}

}  // namespace
}  // namespace qsx::player
