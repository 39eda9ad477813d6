/*
 * Checks how shape records become device calls: where their points land, when the gradient or a
 * shadow applies, and what happens to point lists that do not fit their record. Most tests play a
 * figure onto the trace context and compare the logged arguments, while one draws into an image
 * and looks at pixels. The standard figure keeps x and turns y over, device y = 1100 - y, so
 * figure point (100, 200) is expected at (100, 900). Attributes such as fill, shadow and gradient
 * are set ahead of the shapes they apply to.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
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
using test::Pt;

using CallArgs = std::vector<int64_t>;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class Format1ShapesTest : public Format1Test {};

TEST(EllipsePointTest, ExactQuartersAndOtherAngles) {
  struct Case {
    int16_t angle;
    gdi::Point expected;
  };
  const gdi::Point c{500, 400};
  const gdi::Point r{100, 50};
  // The four quarter angles from 0 to 270 are exact. Other angles are computed and their offset
  // from the centre is cut towards zero before it is added: 135 gives -70.7, so x is 500 - 70 =
  // 430. Angles are not reduced first, so 360 falls just short of 0's point with 599, and -90
  // gives 351 where 270 gives 350.
  const Case cases[] = {
      {0, {600, 400}},  {90, {500, 450}},  {180, {400, 400}}, {270, {500, 350}},
      {45, {570, 435}}, {360, {599, 400}}, {-90, {500, 351}}, {135, {430, 435}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.angle);
    EXPECT_EQ(EllipsePoint(c, k.angle, r), k.expected);
  }
  EXPECT_EQ(EllipsePoint({0, 0}, 45, {100, 100}), (gdi::Point{70, 70}));
  // A radius of 0 is allowed and leaves that coordinate at the centre.
  EXPECT_EQ(EllipsePoint({0, 0}, 45, {0, 100}), (gdi::Point{0, 70}));
}

TEST_F(Format1ShapesTest, PolylinesAndPolygonsTakeTheirPointsFromTheLength) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    std::string call;
    CallArgs args;  // empty: nothing drawn
  };
  // Writes the count field apart from the points, so the two can disagree, and adds pad bytes that
  // make up no whole point.
  const auto poly = [](uint8_t type, uint16_t countField, std::vector<Pt> pts, size_t pad = 0) {
    ByteWriter w;
    w.U16(countField);
    for (const Pt& p : pts) w.I16(p.x).I16(p.y);
    for (size_t i = 0; i < pad; ++i) w.U8(0);
    return test::Format1Record(type, w.Bytes());
  };
  // The number of points is (length - 2) / 4, rounded down, whatever the count field says: 2 + 12
  // + 3 bytes give three points. The last row has 2 + 16379 * 4 + 2 = 65520 bytes, a length at
  // which nothing is drawn.
  const Case cases[] = {
      {"polygon of three points, count 7",
       poly(kF1Polygon, 7, {{100, 100}, {200, 100}, {150, 200}}),
       "Polygon",
       {3, 100, 1000, 200, 1000, 150, 900}},
      {"polyline, count 0",
       poly(kF1Polyline, 0, {{100, 100}, {200, 100}}),
       "Polyline",
       {2, 100, 1000, 200, 1000}},
      {"polyline of 2 data bytes", poly(kF1Polyline, 3, {}), "Polyline", {}},
      {"one point drawn as a point pair",
       poly(kF1Polyline, 1, {{100, 100}}),
       "Polyline",
       {2, 100, 1000, 100, 1000}},
      {"partial point ignored",
       poly(kF1Polygon, 3, {{100, 100}, {200, 100}, {150, 200}}, 3),
       "Polygon",
       {3, 100, 1000, 200, 1000, 150, 900}},
      {"65520 data bytes", poly(kF1Polygon, 3, std::vector<Pt>(16379, Pt{1, 1}), 2), "Polygon", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    std::vector<uint8_t> bytes = Figure().Records();
    // Last in the data, so a read beyond the record would leave the figure.
    bytes.insert(bytes.end(), c.record.begin(), c.record.end());
    PlayBytes(bytes);
    const auto calls = Format1Test::Args(c.call);
    if (c.args.empty()) {
      EXPECT_TRUE(calls.empty());
      // Looks at both calls, so a record drawn as the other kind would not pass as nothing drawn.
      EXPECT_TRUE(log.Calls("Polygon").empty() && log.Calls("Polyline").empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0], c.args);
    }
  }
}

TEST_F(Format1ShapesTest, ShapesMapToTheDevice) {
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> build;
    std::string call;
    CallArgs args;
  };
  // Device boxes list the top first, so figure heights 100 to 200 become 900 to 1000. The ellipse
  // around (500, 500) with radii 100 and 50 has its centre at device y 600 and its box from 550 to
  // 650.
  const Case cases[] = {
      {"rectangle",
       [](Format1Figure& f) {
         f.Rectangle({100, 100}, {300, 200});
       },
       "Rectangle",
       {100, 900, 300, 1000}},
      {"rounded rectangle, corner only scaled",
       [](Format1Figure& f) {
         // The corners are given top first here and bottom first in the rectangle above, yet the
         // box is the same. The corner size 40 x 20 is a size, not a point, so y is not turned
         // over for it.
         f.RoundRect({100, 200}, {300, 100}, {40, 20});
       },
       "RoundRect",
       {100, 900, 300, 1000, 40, 20}},
      {"full ellipse",
       [](Format1Figure& f) {
         f.Ellipse({500, 500}, {100, 50}, 0, 360);
       },
       "Ellipse",
       {400, 550, 600, 650}},
      {"full ellipse, end 0",
       [](Format1Figure& f) {
         f.Ellipse({500, 500}, {100, 50});
       },
       "Ellipse",
       {400, 550, 600, 650}},
      {"full ellipse, end 359",
       [](Format1Figure& f) {
         f.Ellipse({500, 500}, {100, 50}, 0, 359);
       },
       "Ellipse",
       {400, 550, 600, 650}},
      // Counterclockwise as seen, from the rightmost point over the top to the
      // leftmost.
      {"upper half arc",
       [](Format1Figure& f) {
         f.Ellipse({500, 500}, {100, 50}, 0, 180);
       },
       "Arc",
       {400, 550, 600, 650, 600, 600, 400, 600}},
      {"quarter arc",
       [](Format1Figure& f) {
         // The last four arguments are the start and end points: 90 degrees is the top at (500,
         // 550), 180 the leftmost point at (400, 600).
         f.Ellipse({500, 500}, {100, 50}, 90, 180);
       },
       "Arc",
       {400, 550, 600, 650, 500, 550, 400, 600}},
      {"open curve of one segment",
       [](Format1Figure& f) {
         f.OpenCurve({{100, 100}, {150, 200}, {250, 200}, {300, 100}});
       },
       "PolyBezier",
       {4, 100, 1000, 150, 900, 250, 900, 300, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format1Figure f = Figure();
    c.build(f);
    Play(f);
    const auto calls = Format1Test::Args(c.call);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], c.args);
    EXPECT_TRUE(log.Calls("FillRect").empty());  // no gradient without a level
  }
}

TEST_F(Format1ShapesTest, ArcIsNeitherFilledNorGradient) {
  Format1Figure f = Figure();
  f.Gradient(0, {0x0000FF, 0xFF0000});
  f.Ellipse({500, 500}, {100, 50}, 0, 180);
  f.Rectangle({100, 100}, {300, 200});
  Play(f);
  ASSERT_EQ(log.Calls("Arc").size(), 1u);
  EXPECT_EQ(log.Calls("Arc")[0].line.find("brush"), std::string::npos);
  // Covers the rectangle too: it is drawn while the gradient is on and must not be painted with it
  // either.
  EXPECT_TRUE(log.Calls("FillRect").empty());
}

TEST_F(Format1ShapesTest, GradientFillsClosedShapes) {
  const std::function<void(Format1Figure&)> shapes[] = {
      [](Format1Figure& f) {
        f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {150, 200}});
      },
      [](Format1Figure& f) {
        // An open polyline of three points is filled with the gradient as well, not just the
        // polygon.
        f.Poly(kF1Polyline, {{100, 100}, {200, 100}, {150, 200}});
      },
      [](Format1Figure& f) {
        f.RoundRect({100, 200}, {300, 100}, {40, 20});
      },
      [](Format1Figure& f) {
        f.Ellipse({500, 500}, {100, 50});
      },
  };
  for (const auto& shape : shapes) {
    log.Clear();
    Format1Figure f = Figure();
    f.Gradient(0, {0x0000FF, 0xFF0000});
    shape(f);
    Play(f);
    EXPECT_FALSE(log.Calls("FillRect").empty());
    // A clip left in the context would cut off whatever is drawn after the shape.
    EXPECT_FALSE(dc->HasClipRegion());  // no clip is left behind
  }
}

TEST_F(Format1ShapesTest, ClosedCurves) {
  const std::vector<Pt> pts{{100, 100}, {150, 200}, {250, 200}, {300, 100}};
  Format1Figure plain = Figure();
  plain.ClosedCurve(pts);
  Play(plain);
  EXPECT_EQ(log.Calls("StrokeAndFillPath").size(), 1u);

  // With the gradient on only the gradient shows.
  log.Clear();
  // The same points as before, so the gradient is the only difference between the two plays.
  Format1Figure shaded = Figure();
  shaded.Gradient(0, {0x0000FF, 0xFF0000}).ClosedCurve(pts);
  Play(shaded);
  EXPECT_TRUE(log.Calls("StrokeAndFillPath").empty());
  EXPECT_TRUE(log.Calls("FillPath").empty());
  EXPECT_TRUE(log.Calls("PolyBezier").empty());
  EXPECT_FALSE(log.Calls("FillRect").empty());
  // The path used for the gradient must be closed again, or later shapes would be collected in it
  // instead of drawn.
  EXPECT_FALSE(dc->InPath());
}

TEST_F(Format1ShapesTest, CurvePointListFaults) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    std::vector<WarningKind> kinds;
    std::array<int64_t, 4> values;  // of the warning, if any
    size_t rectangles;              // the shape after it; a cut count takes its header
  };
  ByteWriter tenClaimed;
  // An open curve has four bytes ahead of its count, a closed curve has none. Five points of 4
  // bytes follow, 20 bytes where ten points need 40.
  tenClaimed.U32(0).U16(10);
  for (int i = 0; i < 5; ++i) tenClaimed.I16(100).I16(100);
  ByteWriter five;
  five.U16(5);
  for (int i = 0; i < 5; ++i) five.I16(100).I16(100);
  // The warning's values are the points claimed, the bytes they need and the bytes left. Five
  // points give no warning and no curve: a chain of Bezier segments takes 3n + 1 points, such as 4
  // or 7.
  const Case cases[] = {
      // Ten points claimed, twenty bytes left for them.
      {"count beyond the data",
       test::Format1Record(kF1OpenCurve, tenClaimed.Bytes()),
       {WarningKind::kTooManyPoints},
       {10, 40, 20},
       1},
      // The count is read from the next record's head (type 7, length 8):
      // 2055 points, and nothing of the record left for them.
      {"count cut",
       test::Format1Record(kF1ClosedCurve, std::vector<uint8_t>{}),
       {WarningKind::kTooManyPoints},
       {0x0807, 4 * 0x0807, 0},
       0},
      {"five points draw nothing", test::Format1Record(kF1ClosedCurve, five.Bytes()), {}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Figure().Records();
    bytes.insert(bytes.end(), c.record.begin(), c.record.end());
    // A shape after the failing record is still played.
    const auto mark =
        test::Format1Record(kF1Rectangle, ByteWriter().I16(1).I16(0).I16(6).I16(5).Bytes());
    bytes.insert(bytes.end(), mark.begin(), mark.end());
    PlayBytes(bytes);
    EXPECT_EQ(WarningKinds(), c.kinds);
    if (!c.kinds.empty()) {
      // The table names three values, so the fourth is zero-initialised and must be 0 in the
      // warning too.
      EXPECT_EQ(warnings.Warnings()[0].values, c.values);
      EXPECT_EQ(warnings.Warnings()[0].generation, kFormat1);
    }
    EXPECT_TRUE(log.Calls("PolyBezier").empty());
    // The rectangle survives a list that is too long, because playing goes on behind the failing
    // record. In the cut case its type and length were used up as the count, so it is not
    // recognised.
    EXPECT_EQ(log.Calls("Rectangle").size(), c.rectangles);
  }
}

TEST_F(Format1ShapesTest, ShadowsGoUpForShapesAndDownForRectangles) {
  struct Case {
    const char* name;
    std::function<void(Format1Figure&)> build;
    std::string call;
    size_t yArg;  // index of a y coordinate in the call's arguments
    int64_t offset;
  };
  // The polygon and polyline calls start with the number of points, which puts the first y at
  // index 2; for the others a box comes first and its top is at index 1. Negative offsets are up
  // on the screen.
  const Case cases[] = {
      {"polygon",
       [](Format1Figure& f) {
         f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {150, 200}});
       },
       "Polygon", 2, -10},
      {"polyline",
       [](Format1Figure& f) {
         f.Poly(kF1Polyline, {{100, 100}, {200, 100}});
       },
       "Polyline", 2, -10},
      {"rounded rectangle",
       [](Format1Figure& f) {
         f.RoundRect({100, 200}, {300, 100}, {4, 4});
       },
       "RoundRect", 1, -10},
      {"ellipse",
       [](Format1Figure& f) {
         f.Ellipse({500, 500}, {100, 50});
       },
       "Ellipse", 1, -10},
      {"arc",
       [](Format1Figure& f) {
         f.Ellipse({500, 500}, {100, 50}, 0, 90);
       },
       "Arc", 1, -10},
      {"rectangle",
       [](Format1Figure& f) {
         f.Rectangle({100, 100}, {300, 200});
       },
       "Rectangle", 1, 10},
      {"bitmap",
       [](Format1Figure& f) {
         f.Bitmap({100, 100}, {108, 101}, 8, 1, 1, {0x81, 0xFF});
       },
       "StretchDIBits", 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    Format1Figure f = Figure();
    f.Fill(0, 19).LineColor(0).Shadow(0, 10, 0x00FF00);
    c.build(f);
    Play(f);
    const auto calls = log.Calls(c.call);
    ASSERT_EQ(calls.size(), 2u);
    // The shadow is drawn before its shape, so call 0 is the shadow and call 1 the shape lying
    // over it.
    EXPECT_EQ(calls[0].args[c.yArg] - calls[1].args[c.yArg], c.offset);
    // The bitmap call is left out because the pen plays no part in it.
    if (c.call != "StretchDIBits") {
      EXPECT_NE(calls[0].line.find("pen 0 1 #00ff00"), std::string::npos) << calls[0].line;
      EXPECT_NE(calls[1].line.find("pen 0 1 #000000"), std::string::npos) << calls[1].line;
    }
  }
}

TEST_F(Format1ShapesTest, ShadowsLeaveCurvesAndAttributesAlone) {
  Format1Figure f = Figure();
  f.Fill(0, 19).Shadow(5, 5, 0x00FF00);
  f.OpenCurve({{100, 100}, {150, 200}, {250, 200}, {300, 100}});
  f.ClosedCurve({{100, 100}, {150, 200}, {250, 200}, {300, 100}});
  f.Rectangle({100, 100}, {300, 200});
  f.Rectangle({100, 100}, {300, 200});
  Play(f);
  // One call for each curve means no shadow pass; a shadowed shape is drawn twice.
  EXPECT_EQ(log.Calls("PolyBezier").size(), 1u);
  EXPECT_EQ(log.Calls("StrokeAndFillPath").size(), 1u);
  const auto rects = log.Calls("Rectangle");
  ASSERT_EQ(rects.size(), 4u);
  // Shadow, shape, shadow, shape: the shadow pass restores what it changed.
  EXPECT_EQ(rects[0].args, rects[2].args);
  EXPECT_EQ(rects[1].args, rects[3].args);
  EXPECT_NE(rects[3].line.find("brush #ffffff"), std::string::npos) << rects[3].line;
}

TEST_F(Format1ShapesTest, ShadowOfAFarTranslationStaysInRange) {
  Format1Figure f = Figure();
  // The offset -100 on top of INT32_MIN + 10 would be 90 below the 32-bit range. Both the shadow
  // and the shape must still be drawn.
  f.Shadow(-100, -100, 0x00FF00).Translate(INT32_MIN + 10, INT32_MIN + 10);
  f.Poly(kF1Polygon, {{100, 100}, {200, 100}, {150, 200}});
  Play(f);
  EXPECT_EQ(log.Calls("Polygon").size(), 2u);
}

TEST_F(Format1ShapesTest, ShadowOffsetsByPixels) {
  auto image = gdi::Image::Create(110, 110);
  ASSERT_NE(image, nullptr);
  image->Fill(0xFFFFFF);
  auto imageDc = gdi::CreateImageDC(*image, {false, 96});
  Format1Figure f;
  f.Extent(100, 100);  // scale 1 in 110 x 110: (x, y) lands on (x, 110 - y)
  // Index 16 is red and serves for both fill and outline; the blue entry at 17 is not used by the
  // shapes.
  f.ColorMap(16, {{255, 0, 0}, {0, 0, 255}});
  f.Fill(0, 16).LineColor(16).Shadow(0, 20, 0x00FF00);
  f.Poly(kF1Polygon, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  f.Rectangle({60, 10}, {80, 30});
  PlayRecordsOn(*imageDc, f.Records(), kFormat1, gdi::Rect{0, 0, 110, 110});
  // The polygon covers device rows 80..100, its shadow 20 rows higher; the
  // rectangle covers rows 80..99, its shadow 20 rows lower.
  EXPECT_EQ(image->PixelAt(20, 90), 0x0000FFu);
  EXPECT_EQ(image->PixelAt(20, 70), 0x00FF00u);
  EXPECT_EQ(image->PixelAt(20, 108), 0xFFFFFFu);
  // 0x0000FF is red here, as pixels keep red in the low byte. The white checks on either side
  // prove the direction: nothing below the polygon at row 108, nothing above the rectangle at row
  // 70.
  EXPECT_EQ(image->PixelAt(70, 90), 0x0000FFu);
  EXPECT_EQ(image->PixelAt(70, 105), 0x00FF00u);
  EXPECT_EQ(image->PixelAt(70, 70), 0xFFFFFFu);
}

TEST_F(Format1ShapesTest, RecordsReadWithoutDrawing) {
  Format1Figure f = Figure();
  f.Add(kF1Line, ByteWriter().I16(1).I16(2).I16(3).I16(4));
  f.Add(kF1TwoPoint, ByteWriter().U32(0).U16(0).I16(1).I16(2).I16(3).I16(4));
  f.Rectangle({100, 100}, {300, 200});
  Play(f);
  // Counts every logged call, so the two records before may not even draw something invisible. The
  // rectangle also shows that their fields were read to the right length.
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].call, "Rectangle");
}

}  // namespace
}  // namespace qsx::player
