// Pixel rules of the shapes on the cairo image device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "pixel_probe.h"
#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

using testing::Canvas;
using testing::Hex;
using testing::kBlack;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;

// A pixel and the exact colour it must have. Probes are compared through Hex, so a failure shows
// two readable colours.
struct Probe {
  int32_t x, y;
  ColorRef color;
};

// One shape, the box its ink may not leave and the pixels that pin down its look. The box is a
// bound, not the expected extent: ink may stop short of it, so probes are what show that an edge
// is reached.
struct ShapeCase {
  const char* name;
  std::function<void(DeviceContext&)> draw;
  Rect box;  // no ink outside it
  std::vector<Probe> probes;
};

// Runs `draw` with a one-unit black pen of the given style and a red brush. Both guards live just
// as long as this call, so the drawing has to happen inside `draw`, not after it. kPsNull leaves
// the fill alone to be seen.
void WithPenAndBrush(DeviceContext& dc, int32_t penStyle, const std::function<void()>& draw) {
  SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(penStyle, 1, kBlack));
  SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(kRed));
  draw();
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeBoxes : public ::testing::TestWithParam<ShapeCase> {};

// Each shape draws inside its box: right and bottom edges excluded, even with
// antialiasing.
TEST_P(ShapeBoxes, InkStaysInTheBoxAndProbesMatch) {
  const ShapeCase& c = GetParam();
  Canvas canvas(48, 40);
  c.draw(*canvas.dc);
  const Rect ink = canvas.InkBox();
  // An empty ink box could satisfy the bounds below without anything drawn, so ink is required
  // first.
  EXPECT_FALSE(ink.IsEmpty()) << c.name;
  EXPECT_GE(ink.left, c.box.left) << c.name;
  EXPECT_GE(ink.top, c.box.top) << c.name;
  // Right and bottom are exclusive on both sides of the comparison: a box ending at 20 allows
  // column 19 as the last inked one, which makes equality correct.
  EXPECT_LE(ink.right, c.box.right) << c.name;
  EXPECT_LE(ink.bottom, c.box.bottom) << c.name;
  for (const Probe& p : c.probes)
    EXPECT_EQ(Hex(canvas.At(p.x, p.y)), Hex(p.color)) << c.name << " at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeBoxes,
    ::testing::Values(
        ShapeCase{"FillRect",
                  [](DeviceContext& dc) {
                    // Columns 10 to 19 and rows 10 to 14 are filled; the probes at x = 20 and y =
                    // 15 are the first pixels outside.
                    dc.FillRect(Rect{10, 10, 20, 15}, Brush(kRed));
                  },
                  Rect{10, 10, 20, 15},
                  {{10, 10, kRed}, {19, 14, kRed}, {20, 14, kWhite}, {19, 15, kWhite}}},
        ShapeCase{"FillRect inverted",
                  [](DeviceContext& dc) {
                    // Left 20 exceeds right 10 and top 15 exceeds bottom 10. The same pixels as
                    // for the ordered rectangle are expected, not an empty fill.
                    dc.FillRect(Rect{20, 15, 10, 10}, Brush(kRed));
                  },
                  Rect{10, 10, 20, 15},
                  {{10, 10, kRed}, {19, 14, kRed}}},
        ShapeCase{"Rectangle",
                  [](DeviceContext& dc) {
                    // The one-unit outline lies on the box's own border pixels: columns 10 and 19,
                    // rows 10 and 14. That leaves 11 to 18 by 11 to 13 for the brush, so (18, 13)
                    // is the last red pixel.
                    WithPenAndBrush(dc, kPsSolid, [&] { dc.Rectangle(10, 10, 20, 15); });
                  },
                  Rect{10, 10, 20, 15},
                  {{10, 10, kBlack},
                   {19, 14, kBlack},
                   {15, 10, kBlack},
                   {19, 12, kBlack},
                   {15, 12, kRed},
                   {18, 13, kRed}}},
        ShapeCase{"Rectangle without pen",
                  [](DeviceContext& dc) {
                    // With no outline the brush takes over the border pixels too, so the corners
                    // (10, 10) and (19, 14) turn from black to red.
                    WithPenAndBrush(dc, kPsNull, [&] { dc.Rectangle(10, 10, 20, 15); });
                  },
                  Rect{10, 10, 20, 15},
                  {{10, 10, kRed}, {19, 14, kRed}}},
        ShapeCase{"Ellipse",
                  [](DeviceContext& dc) {
                    // The centre is (25, 18). The white probes lie inside the box one pixel in
                    // from two opposite corners, where a filled rectangle would show but the curve
                    // does not reach.
                    WithPenAndBrush(dc, kPsSolid, [&] { dc.Ellipse(10, 6, 40, 30); });
                  },
                  Rect{10, 6, 40, 30},
                  {{25, 18, kRed}, {11, 7, kWhite}, {38, 28, kWhite}}},
        ShapeCase{"Ellipse without pen",
                  [](DeviceContext& dc) {
                    WithPenAndBrush(dc, kPsNull, [&] { dc.Ellipse(10, 6, 40, 30); });
                  },
                  Rect{10, 6, 40, 30},
                  {{25, 18, kRed}, {11, 7, kWhite}}},
        ShapeCase{"RoundRect",
                  [](DeviceContext& dc) {
                    WithPenAndBrush(dc, kPsSolid, [&] { dc.RoundRect(5, 5, 45, 35, 20, 10); });
                  },
                  Rect{5, 5, 45, 35},
                  // Corners are cut by a 20 x 10 ellipse: the corner pixel
                  // stays white, the middle of each edge is the pen's.
                  {{5, 5, kWhite},
                   {44, 34, kWhite},
                   {25, 5, kBlack},
                   {5, 20, kBlack},
                   {44, 20, kBlack},
                   {25, 34, kBlack},
                   {25, 20, kRed}}},
        ShapeCase{"Pie",
                  [](DeviceContext& dc) {
                    // The box's centre is (24, 20). The start radial points right to (44, 20) and
                    // the end radial up to (24, 0), so counter-clockwise gives the upper right
                    // quarter: (34, 12) is in it and (14, 28) is in the opposite one.
                    WithPenAndBrush(dc, kPsSolid, [&] { dc.Pie(4, 4, 44, 36, 44, 20, 24, 0); });
                  },
                  Rect{4, 4, 44, 36},
                  {{34, 12, kRed}, {14, 28, kWhite}}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "FillRect
      // inverted" becomes "FillRect_inverted". The cast is needed because isalnum is undefined for
      // a negative char. Two names that differ just in replaced characters would collide.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// One arc or pie in a 41 x 41 box. The start and end points need not lie on the curve, as they
// merely give the directions of the two radials.
struct ArcCase {
  const char* name;
  bool pie;
  Point start, end;
  std::vector<Point> inked;  // non-white
  std::vector<Point> blank;  // white
};

void PrintTo(const ArcCase& c, std::ostream* os) { *os << c.name; }

class ArcDirection : public ::testing::TestWithParam<ArcCase> {};

// Arcs run counter-clockwise as seen on the screen, from the radial through the
// start point to the radial through the end point.
TEST_P(ArcDirection, RunsCounterClockwise) {
  const ArcCase& c = GetParam();
  // The odd side puts the middle on pixel (20, 20), so the curve's four extremes fall on the
  // pixels (20, 0), (40, 20), (20, 40) and (0, 20) that the cases probe.
  Canvas canvas(41, 41);
  DeviceContext& dc = *canvas.dc;
  SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 1, kBlack));
  SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(kBlue));
  // Both calls take the same box and radials, so one table covers both. The pie is also filled,
  // which is why its probes sit halfway between centre and rim, where an arc leaves no ink.
  if (c.pie) {
    dc.Pie(0, 0, 41, 41, c.start.x, c.start.y, c.end.x, c.end.y);
  } else {
    dc.Arc(0, 0, 41, 41, c.start.x, c.start.y, c.end.x, c.end.y);
  }
  // The test asks just for ink or none, so the same check serves the pen's black and the brush's
  // blue.
  for (const Point& p : c.inked)
    EXPECT_NE(canvas.At(p.x, p.y), kWhite) << c.name << " at " << p.x << "," << p.y;
  for (const Point& p : c.blank)
    EXPECT_EQ(canvas.At(p.x, p.y), kWhite) << c.name << " at " << p.x << "," << p.y;
}

// The blank probe (34, 6) of the three-quarter arc is the 45 degree point of a radius 20 circle
// about (20, 20): 20 + 14 across and 20 - 14 down. These names go to GoogleTest unchanged, so a
// new one must not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Arcs, ArcDirection,
    ::testing::Values(
        // Right to left counter-clockwise passes over the top.
        ArcCase{"ArcRightToLeft", false, {40, 20}, {0, 20}, {{20, 0}}, {{20, 40}}},
        ArcCase{"ArcLeftToRight", false, {0, 20}, {40, 20}, {{20, 40}}, {{20, 0}}},
        // Top to right counter-clockwise is three quarters: all but the upper right.
        ArcCase{"ArcThreeQuarters", false, {20, 0}, {40, 20}, {{0, 20}, {20, 40}}, {{34, 6}}},
        ArcCase{
            "ArcSameRadialIsWhole", false, {40, 20}, {40, 20}, {{20, 0}, {20, 40}, {0, 20}}, {}},
        // Radials only give directions: points far outside the box work too.
        ArcCase{"ArcFarPoints", false, {400, 20}, {-400, 20}, {{20, 0}}, {{20, 40}}},
        ArcCase{"PieRightToLeft", true, {40, 20}, {0, 20}, {{20, 10}}, {{20, 30}}},
        ArcCase{"PieLeftToRight", true, {0, 20}, {40, 20}, {{20, 30}}, {{20, 10}}}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return info.param.name; });

TEST(Polygon, SelfCrossingFillsInTheFillMode) {
  // A five-pointed star: its middle is crossed twice by the outline.
  const Point star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  struct Case {
    int32_t mode;
    ColorRef middle;
  } cases[] = {{kAlternate, kWhite}, {kWinding, kRed}};
  // The outline winds twice around the middle. Two is even, so kAlternate leaves it empty; two is
  // not zero, so kWinding fills it.
  for (const Case& c : cases) {
    Canvas canvas(100, 100);
    DeviceContext& dc = *canvas.dc;
    dc.SetPolyFillMode(c.mode);
    WithPenAndBrush(dc, kPsNull, [&] { dc.Polygon(star); });
    EXPECT_EQ(Hex(canvas.At(50, 50)), Hex(c.middle)) << "mode " << c.mode;
    // The tip is enclosed once, so it is red in both modes. This shows that the white middle comes
    // from the mode and not from a polygon that was never drawn.
    EXPECT_EQ(Hex(canvas.At(50, 15)), Hex(kRed)) << "a point of the star, mode " << c.mode;
  }
}

// No fill mode is set here: the doubly enclosed middle is the spot where the two modes differ, so
// its colour tells which one a new device starts with.
TEST(Polygon, FillsAlternateByDefault) {
  const Point star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  Canvas canvas(100, 100);
  WithPenAndBrush(*canvas.dc, kPsNull, [&] { canvas.dc->Polygon(star); });
  EXPECT_EQ(canvas.At(50, 50), kWhite);
}

TEST(Pen, HairlineCoversWholePixelsAndLeavesOutTheLastPoint) {
  // Widths 0 and 1 must give the same line: from x = 5 to x = 25 it inks pixels 5 to 24, twenty in
  // all, and leaves out the end point.
  for (int32_t width : {0, 1}) {
    Canvas canvas(32, 12);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, width, kBlack));
    const Point line[] = {{5, 5}, {25, 5}};
    dc.Polyline(line);
    EXPECT_EQ(Hex(canvas.At(5, 5)), Hex(kBlack)) << "width " << width;
    EXPECT_EQ(Hex(canvas.At(24, 5)), Hex(kBlack)) << "width " << width;
    EXPECT_EQ(canvas.At(25, 5), kWhite) << "width " << width;
    EXPECT_EQ(canvas.At(4, 5), kWhite) << "width " << width;
    // The two rectangles cover all rows but row 5. A line laid on the boundary between two pixel
    // rows would spread into a neighbour when antialiased and fail here.
    EXPECT_FALSE(canvas.AnyInk(Rect{0, 0, 32, 5})) << "width " << width;
    EXPECT_FALSE(canvas.AnyInk(Rect{0, 6, 32, 12})) << "width " << width;
  }
}

TEST(Pen, ThinDiagonalNeverVanishes) {
  for (bool antialias : {true, false}) {
    Canvas canvas(64, 64, antialias);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 0, kBlack));
    const Point line[] = {{2, 3}, {60, 40}};
    dc.Polyline(line);
    // The line goes 58 across and 37 down, so it passes through each column between its ends. Each
    // column is tested as a strip one pixel wide, whatever row the ink falls in; the end columns
    // are left out.
    for (int32_t x = 3; x < 59; ++x)
      EXPECT_TRUE(canvas.AnyInk(Rect{x, 0, x + 1, 64})) << "column " << x << " aa " << antialias;
  }
}

// The expected counts come from whole repeats of a pattern. A dash is 18 pixels on and 6 off, so
// 48 pixels hold two repeats and 2 x 18 = 36 are lit; kPsAlternate lights every other pixel, which
// gives 24.
TEST(Pen, StylesDrawTheirPatterns) {
  struct Case {
    int32_t style;
    int lit;  // of 48 pixels
  } cases[] = {{kPsSolid, 48},      {kPsDash, 36}, {kPsDot, 24},         {kPsDashDot, 24},
               {kPsDashDotDot, 30}, {kPsNull, 0},  {kPsInsideFrame, 48}, {kPsAlternate, 24}};
  for (const Case& c : cases) {
    // Without antialiasing a pixel is either the pen's black or untouched, so counting exact
    // matches gives the length of the pattern.
    Canvas canvas(64, 4, false);
    DeviceContext& dc = *canvas.dc;
    dc.SetBkMode(kTransparent);
    SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(c.style, 1, kBlack));
    const Point line[] = {{0, 1}, {48, 1}};
    dc.Polyline(line);
    int lit = 0;
    // The scan covers all 64 columns and not just the line's 48, so ink past the end point would
    // raise the count and fail.
    for (int32_t x = 0; x < 64; ++x) lit += canvas.At(x, 1) == kBlack ? 1 : 0;
    EXPECT_EQ(lit, c.lit) << "style " << c.style;
  }
}

TEST(Pen, OpaqueBackgroundFillsTheGapsOfStyledLines) {
  Canvas canvas(64, 4, false);
  DeviceContext& dc = *canvas.dc;
  // In opaque mode the gaps take the background colour instead of showing what was there. Pixel 1
  // lies in the first dash, pixel 20 in the gap after it.
  dc.SetBkMode(kOpaque);
  dc.SetBkColor(kBlue);
  SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsDash, 1, kBlack));
  const Point line[] = {{0, 1}, {48, 1}};
  dc.Polyline(line);
  EXPECT_EQ(Hex(canvas.At(1, 1)), Hex(kBlack));
  EXPECT_EQ(Hex(canvas.At(20, 1)), Hex(kBlue));  // the first gap: 18..23
}

TEST(Pen, WidePenIsCentredOnTheOutlineAndInsideFrameStaysInside) {
  struct Case {
    int32_t style;
    Rect ink;
  } cases[] = {{kPsSolid, Rect{8, 8, 32, 32}}, {kPsInsideFrame, Rect{10, 10, 30, 30}}};
  for (const Case& c : cases) {
    Canvas canvas(40, 40, false);
    DeviceContext& dc = *canvas.dc;
    SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(c.style, 5, kBlack));
    SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(kRed));
    dc.Rectangle(10, 10, 30, 30);
    EXPECT_EQ(testing::BoxText(canvas.InkBox()), testing::BoxText(c.ink)) << "style " << c.style;
    EXPECT_EQ(Hex(canvas.At(20, 20)), Hex(kRed)) << "style " << c.style;
  }
}

TEST(Pen, OneUnitPenIsOnePixelOfTheViewAtEveryResolution) {
  // On a device of D dots per inch a one-unit pen is max(1, D / 96) device
  // units wide and its dashes D / 96 times as long as the view's: a printed
  // outline looks like the view's.
  struct Case {
    int32_t dpi;
    double pixel;  // device units of one pixel of the view
  } cases[] = {{72, 1}, {96, 1}, {150, 1.5625}, {300, 3.125}, {600, 6.25}, {1200, 12.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    // The canvas must hold the longest first dash: 18 x 12.5 = 225 dots at 1200 dpi, well within
    // the 380 dots of the line.
    Canvas canvas(400, 60, CairoOptions{.antialias = false, .dpi = c.dpi});
    DeviceContext& dc = *canvas.dc;
    dc.SetBkMode(kTransparent);
    {
      // The inner scope ends this pen's selection before the dashed pen is selected.
      SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 1, kBlack));
      const Point line[] = {{10, 10}, {390, 10}};
      dc.Polyline(line);
    }
    {
      SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsDash, 1, kBlack));
      const Point line[] = {{10, 40}, {390, 40}};
      dc.Polyline(line);
    }
    // Rows lit by the solid line, from its top.
    int rows = 0;
    while (rows < 30 && canvas.At(100, 10 + rows) == kBlack) ++rows;
    // The width is fractional at most resolutions, so either rounding passes: 3.125 allows 3 or 4
    // rows, 1.5625 allows 1 or 2.
    EXPECT_GE(rows, static_cast<int>(std::floor(c.pixel)));
    EXPECT_LE(rows, static_cast<int>(std::ceil(c.pixel)));
    // Row 9 stays white, so the extra width grows downwards from the line's own row and is not
    // spread to both sides as with a wide pen.
    EXPECT_EQ(canvas.At(100, 9), kWhite);
    // The first dash: 18 pixels of the view from the line's start.
    int dash = 0;
    while (dash < 390 && canvas.At(10 + dash, 40) == kBlack) ++dash;
    // Dash length scales below 96 dpi as well, unlike the width, which never drops under one dot:
    // at 72 dpi the dash is 13.5 dots, at 300 dpi 56.25. The tolerance of one dot covers the
    // rounding.
    EXPECT_NEAR(dash, 18 * c.dpi / 96.0, 1.0);
    EXPECT_EQ(canvas.At(9, 40), kWhite);
  }
}

TEST(Pen, OneUnitOutlineRunsAlongTheBoxsFirstAndLastViewPixels) {
  // At 300 dpi a pixel of the view is 3.125 dots.
  Canvas canvas(140, 80, CairoOptions{.antialias = false, .dpi = 300});
  DeviceContext& dc = *canvas.dc;
  SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 1, kBlack));
  SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(kRed));
  dc.Rectangle(10, 10, 110, 60);
  // The scaled outline stays within the box, unlike a pen of several units, which straddles it.
  // Its 3.125 dots show as three whole ones: 10 to 12 on the left and 107 to 109 on the right,
  // with the brush starting at 13 and ending at 106.
  EXPECT_EQ(testing::BoxText(canvas.InkBox()), testing::BoxText(Rect{10, 10, 110, 60}));
  for (const int32_t x : {10, 11, 12, 107, 108, 109})
    EXPECT_EQ(Hex(canvas.At(x, 30)), Hex(kBlack)) << x;
  EXPECT_EQ(Hex(canvas.At(13, 30)), Hex(kRed));
  EXPECT_EQ(Hex(canvas.At(106, 30)), Hex(kRed));
}

TEST(PolyBezier, DrawsOnlyWithThreeNPlusOnePoints) {
  const Point points[] = {{2, 20}, {10, 0}, {30, 0}, {38, 20}, {30, 30}};
  struct Case {
    size_t count;
    bool ink;
  } cases[] = {{4, true}, {5, false}, {3, false}};
  // A curve needs a start point and three more for each segment. With 5 points nothing at all is
  // drawn, not even the segment that the first 4 would make.
  for (const Case& c : cases) {
    Canvas canvas(40, 32);
    canvas.dc->PolyBezier(std::span<const Point>(points, c.count));
    EXPECT_EQ(!canvas.InkBox().IsEmpty(), c.ink) << c.count << " points";
  }
}

TEST(Clip, RegionLimitsFillRect) {
  struct Case {
    const char* name;
    std::unique_ptr<Region> region;
    std::vector<Probe> probes;
  };
  const Point triangle[] = {{0, 0}, {40, 0}, {0, 40}};
  // A case owns its region through a unique_ptr and cannot be copied, so the cases are moved in
  // one at a time; an initializer list would need copies.
  std::vector<Case> cases;
  cases.push_back(
      {"rect",
       Region::FromRect(Rect{5, 5, 15, 15}),
       {{5, 5, kRed}, {14, 14, kRed}, {15, 14, kWhite}, {14, 15, kWhite}, {4, 5, kWhite}}});
  cases.push_back({"ellipse",
                   Region::FromEllipse(Rect{0, 0, 40, 40}),
                   {{20, 20, kRed}, {1, 1, kWhite}, {38, 38, kWhite}}});
  cases.push_back(
      {"triangle", Region::FromPolygon(triangle, kAlternate), {{5, 5, kRed}, {30, 30, kWhite}}});
  // A region of zero width clips everything away. It must not be taken for "no clip", which would
  // let the fill through.
  cases.push_back({"empty", Region::FromRect(Rect{10, 10, 10, 20}), {{10, 10, kWhite}}});
  for (const Case& c : cases) {
    Canvas canvas(40, 40);
    {
      // The guard ends with its block, before the probes are read.
      ClipGuard clip(*canvas.dc, *c.region);
      canvas.dc->FillRect(Rect{0, 0, 40, 40}, Brush(kRed));
    }
    for (const Probe& p : c.probes)
      EXPECT_EQ(Hex(canvas.At(p.x, p.y)), Hex(p.color)) << c.name << " at " << p.x << "," << p.y;
  }
}

TEST(Clip, RegionFollowsTheViewportOrigin) {
  Canvas canvas(40, 40);
  DeviceContext& dc = *canvas.dc;
  // The origin is added to logical coordinates: the region's rows 110 to 120 land on device rows
  // 10 to 20 and the fill's 100 to 140 on 0 to 40. If the region ignored the origin, it would lie
  // below the 40-row image and nothing would be inked.
  dc.SetViewportOrg(Point{0, -100});
  auto region = Region::FromRect(Rect{0, 110, 10, 120});
  {
    ClipGuard clip(dc, *region);
    dc.FillRect(Rect{0, 100, 40, 140}, Brush(kRed));
  }
  EXPECT_EQ(testing::BoxText(canvas.InkBox()), testing::BoxText(Rect{0, 10, 10, 20}));
}

TEST(Clip, ChangesBetweenCallsTakeEffect) {
  Canvas canvas(40, 40, false);
  DeviceContext& dc = *canvas.dc;
  const Rect all{0, 0, 40, 40};
  auto a = Region::FromRect(Rect{0, 0, 10, 10});
  // The region is passed as a plain pointer while `a` keeps ownership, so it has to outlive its
  // selection.
  dc.SelectClipRegion(a.get());
  dc.FillRect(all, Brush(kRed));
  dc.SelectClipRegion(nullptr);
  dc.FillRect(Rect{20, 20, 30, 30}, Brush(kBlue));
  auto b = Region::FromRect(Rect{30, 0, 40, 10});
  dc.SelectClipRegion(b.get());
  dc.FillRect(all, Brush(testing::kGreen));
  dc.SetViewportOrg(Point{0, 20});  // the same region, now lower on the device
  // In device terms this fill covers the whole image again, 0 to 40, so the clip alone decides
  // where black appears: columns 30 to 39, rows 20 to 29.
  dc.FillRect(Rect{0, -20, 40, 20}, Brush(kBlack));
  dc.SelectClipRegion(nullptr);
  EXPECT_EQ(Hex(canvas.At(5, 5)), Hex(kRed));
  EXPECT_EQ(Hex(canvas.At(25, 25)), Hex(kBlue));
  // Still green: the moved clip no longer covers its former place, so the black fill did not reach
  // it. The white probe at (35, 15) lies between the two positions.
  EXPECT_EQ(Hex(canvas.At(35, 5)), Hex(testing::kGreen));
  EXPECT_EQ(Hex(canvas.At(35, 25)), Hex(kBlack));
  EXPECT_EQ(canvas.At(15, 5), kWhite);
  EXPECT_EQ(canvas.At(35, 15), kWhite);
}

// One-unit rows, as a gradient paints them, leave no seams between them even
// with antialiasing on, also when clipped to a shape.
TEST(Gradient, OneUnitRowsMeetWithoutSeams) {
  Canvas canvas(40, 40, true);
  DeviceContext& dc = *canvas.dc;
  auto region = Region::FromRect(Rect{3, 2, 37, 38});
  ClipGuard clip(dc, *region);
  // The green part is y * 6, at most 234, so no two rows share a colour and a row painted in the
  // wrong place is noticed.
  for (int32_t y = 0; y < 40; ++y)
    dc.FillRect(Rect{0, y, 40, y + 1}, Brush(Rgb(255, static_cast<uint8_t>(y * 6), 0)));
  for (int32_t y = 2; y < 38; ++y)
    for (int32_t x = 3; x < 37; ++x)
      ASSERT_EQ(Hex(canvas.At(x, y)), Hex(Rgb(255, static_cast<uint8_t>(y * 6), 0)))
          << x << "," << y;
  EXPECT_EQ(canvas.At(2, 10), kWhite);
  EXPECT_EQ(canvas.At(10, 38), kWhite);
}

// FillRows paints what a FillRect of each of its rows paints, pixel for
// pixel and over a background that is not plain: unclipped, through clips of
// every kind (rectangles, antialiased and pixel-exact outlines, a crowded
// outline, nothing), moved by the viewport and the image's origin, on a part
// of an image, and with rows reaching beyond the image on every side.
TEST(Gradient, RowsTogetherPaintWhatRowsOneByOnePaint) {
  constexpr int32_t kSide = 64;
  const Point triangle[] = {{2, 60}, {33, 1}, {62, 50}};
  std::vector<Point> star;
  // Stepping 599 of 1201 points is almost half a turn, so each edge nearly spans the circle and
  // crosses a great many others. The two numbers have no common factor, so the outline visits all
  // 1201 points before closing. Radius 31 about (32, 32) keeps it within 1 to 63.
  for (int i = 0; i < 1201; ++i) {
    const double a = 2 * std::numbers::pi * i * 599 / 1201;
    star.push_back(Point{static_cast<int32_t>(std::lround(32 + 31 * std::cos(a))),
                         static_cast<int32_t>(std::lround(32 + 31 * std::sin(a)))});
  }
  // A case names just the fields that differ from these defaults, in the order declared here, as
  // designated initializers require. The clip is a function so that each of the two drawings gets
  // a region of its own.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Region>()> clip{};  // null: none
    bool antialias = true;
    Point viewport{};
    Point origin{};  // the image's: where device (0, 0) lies
    Rect part{};     // of the image the device draws on; empty: all
    int32_t left = 4, right = 60, top = 3, rows = 57;
    bool paints = true;  // changes pixels
  };
  const auto ellipse = [] { return Region::FromEllipse(Rect{5, 3, 59, 61}); };
  const auto rectangle = [] { return Region::FromRect(Rect{10, 7, 41, 50}); };
  const auto nothing = [] { return Region::FromRect(Rect{9, 9, 9, 30}); };
  const auto triangleClip = [&] { return Region::FromPolygon(triangle, kAlternate); };
  const auto starClip = [&] { return Region::FromPolygon(star, kAlternate); };
  // Device coordinates this far out are clamped: the rows end at the limit.
  constexpr Point kFarOrigin{-4194300, -4194290};
  // In the two cases at the limit the image's origin brings the far coordinates back into view:
  // 4194290 - 4194300 = -10 and 4194400 - 4194300 = 100 across, with the top at 4194280 - 4194290
  // = -10. The ellipse case reaches the same numbers by way of its viewport, 4194250 + 40 =
  // 4194290.
  const Case cases[] = {
      {.name = "unclipped"},
      {.name = "unclipped beyond the image", .left = -20, .right = 90, .top = -9, .rows = 90},
      {.name = "rectangle", .clip = rectangle},
      {.name = "ellipse", .clip = ellipse},
      {.name = "ellipse, pixel-exact", .clip = ellipse, .antialias = false},
      {.name = "triangle", .clip = triangleClip},
      {.name = "crowded star", .clip = starClip},
      {.name = "empty", .clip = nothing, .paints = false},
      {.name = "ellipse beyond the image",
       .clip = ellipse,
       .left = -30,
       .right = 100,
       .top = -40,
       .rows = 200},
      {.name = "ellipse, moved", .clip = ellipse, .viewport = {-7, 5}},
      {.name = "ellipse, image origin", .clip = ellipse, .origin = {6, -4}},
      {.name = "ellipse, part of the image",
       .clip = ellipse,
       .origin = {3, 2},
       .part = {5, 9, 50, 47}},
      {.name = "unclipped, part of the image",
       .origin = {3, 2},
       .part = {5, 9, 50, 47},
       .left = -5,
       .right = 70,
       .top = -5,
       .rows = 80},
      {.name = "unclipped, at the coordinates' limit",
       .origin = kFarOrigin,
       .left = 4194290,
       .right = 4194400,
       .top = 4194280,
       .rows = 40},
      {.name = "ellipse, at the coordinates' limit",
       .clip = ellipse,
       .viewport = {4194250, 4194250},
       .origin = kFarOrigin,
       .left = 40,
       .right = 150,
       .top = 30,
       .rows = 40},
  };
  // The casts wrap modulo 256, which is intended for large row numbers. Neighbouring rows always
  // differ in colour, so rows shifted by one cannot pass unnoticed.
  const auto rowColor = [](int32_t i) {
    return Rgb(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 3),
               static_cast<uint8_t>(i * 11 + 40));
  };
  // A background of stripes, so that blended pixels show what they blend.
  const auto background = [] {
    auto image = Image::Create(kSide, kSide);
    auto stripes = CreateImageDC(*image);
    for (int32_t x = 0; x < kSide; x += 3)
      stripes->FillRect(Rect{x, 0, x + 2, kSide},
                        Brush(Rgb(static_cast<uint8_t>(x * 4), 90, static_cast<uint8_t>(x))));
    return image;
  };
  // An untouched copy of the background, used to tell painted pixels from those left alone.
  const auto plain = background();
  for (const Case& c : cases) {
    std::unique_ptr<Image> images[2];
    // The first pass paints row by row and is the reference; the second paints the same rows in
    // one FillRows call, on a fresh background with the same device settings.
    for (int together = 0; together < 2; ++together) {
      auto& image = images[together];
      image = background();
      auto dc = CreateImageDC(*image, CairoOptions{.antialias = c.antialias}, c.origin, c.part);
      dc->SetViewportOrg(c.viewport);
      std::unique_ptr<Region> region = c.clip ? c.clip() : nullptr;
      if (region) dc->SelectClipRegion(region.get());
      std::vector<ColorRef> colors;
      for (int32_t i = 0; i < c.rows; ++i) colors.push_back(rowColor(i));
      if (together) {
        // The returned count must be that of all rows handed in, including rows that are clipped
        // away or lie beyond the image.
        EXPECT_EQ(dc->FillRows(c.left, c.right, c.top, colors), colors.size()) << c.name;
      } else {
        for (int32_t i = 0; i < c.rows; ++i)
          dc->FillRect(Rect{c.left, c.top + i, c.right, c.top + i + 1}, Brush(colors[i]));
      }
      // `region` was declared after `dc` and so is destroyed first; it is deselected while it
      // still exists.
      dc->SelectClipRegion(nullptr);
    }
    int differing = 0, painted = 0;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        if (images[0]->PixelAt(x, y) != plain->PixelAt(x, y)) ++painted;
        // The counter moves just for pixels that differ, and the first three are reported for each
        // case, which fails the test without flooding its output.
        if (images[0]->PixelAt(x, y) != images[1]->PixelAt(x, y) && differing++ < 3)
          ADD_FAILURE() << c.name << " at " << x << "," << y << ": "
                        << Hex(images[1]->PixelAt(x, y)) << " for "
                        << Hex(images[0]->PixelAt(x, y));
      }
    // Two untouched images would also agree, so each case states whether it changes pixels; the
    // empty clip is the one that must not.
    EXPECT_EQ(painted > 0, c.paints) << c.name;
  }
}

TEST(Antialias, SwitchMakesShapesPixelExact) {
  // An ellipse edge has blended pixels only with antialiasing on.
  auto blended = [](bool antialias) {
    Canvas canvas(40, 40, antialias);
    // The null pen keeps black out of the picture, so a pixel that is neither white nor the
    // brush's red must be a blend of the two.
    WithPenAndBrush(*canvas.dc, kPsNull, [&] { canvas.dc->Ellipse(3, 3, 37, 37); });
    int count = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (canvas.At(x, y) != kWhite && canvas.At(x, y) != kRed) ++count;
    return count;
  };
  EXPECT_GT(blended(true), 0);
  EXPECT_EQ(blended(false), 0);
}

TEST(Paths, FillAndStrokeThePath) {
  Canvas canvas(40, 40, false);
  DeviceContext& dc = *canvas.dc;
  SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsSolid, 1, kBlack));
  SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(kRed));
  const Point square[] = {{5, 5}, {30, 5}, {30, 30}, {5, 30}};
  ASSERT_TRUE(dc.BeginPath());
  // Between BeginPath and EndPath the polygon is recorded, not painted; the ink comes from
  // StrokeAndFillPath, with the pen and brush selected then.
  dc.Polygon(square);
  ASSERT_TRUE(dc.EndPath());
  ASSERT_TRUE(dc.StrokeAndFillPath());
  EXPECT_EQ(Hex(canvas.At(5, 5)), Hex(kBlack));
  // The stroke covers the pixels of the vertices themselves, including column and row 30, which
  // the fill alone leaves out.
  EXPECT_EQ(Hex(canvas.At(30, 30)), Hex(kBlack));
  EXPECT_EQ(Hex(canvas.At(17, 17)), Hex(kRed));

  Canvas fillOnly(40, 40, false);
  DeviceContext& f = *fillOnly.dc;
  SelectionGuard<Brush> brush2(f, std::make_unique<Brush>(kBlue));
  f.BeginPath();
  f.Polygon(square);
  f.EndPath();
  ASSERT_TRUE(f.FillPath());
  EXPECT_EQ(Hex(fillOnly.At(5, 5)), Hex(kBlue));
  // FillPath uses the brush alone: the ink ends before 30, where a stroke would have added one
  // more column and row.
  EXPECT_EQ(testing::BoxText(fillOnly.InkBox()), testing::BoxText(Rect{5, 5, 30, 30}));
}

// Coordinates, sizes and angles from a hostile file neither crash the device
// nor stop the drawing that follows them.
TEST(Robustness, WildArgumentsLeaveTheDeviceWorking) {
  Canvas canvas(32, 32);
  DeviceContext& dc = *canvas.dc;
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  {
    SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsDash, kMax, kBlack));
    // The distance from kMin to kMax does not fit in 32 bits, so a width or height computed in
    // int32_t would overflow for these shapes.
    const Point far[] = {{kMin, kMin}, {kMax, kMax}, {kMin, kMax}};
    dc.Polyline(far);
    dc.Polygon(far);
    dc.Rectangle(kMin, kMin, kMax, kMax);
    dc.Ellipse(kMin, 0, kMax, 1);
    // Here the start and end points coincide as well, so both radials are the same.
    dc.Arc(kMin, kMin, kMax, kMax, 0, 0, 0, 0);
    dc.Pie(0, 0, 1, 1, kMax, kMin, kMin, kMax);
    dc.RoundRect(0, 0, 30, 30, kMax, 0);
  }
  LogFont logFont;
  // INT32_MIN has no positive counterpart in 32 bits, so code that negates a negative height meets
  // an overflow with this value.
  logFont.height = kMin;
  logFont.width = kMax;
  logFont.escapement = kMin;
  SelectionGuard<Font> font(dc, std::make_unique<Font>(logFont));
  dc.TextOut(0, 0, std::string(200, 'W'));
  dc.DrawText("W", Rect{kMin, kMin, kMax, kMax}, kDtSingleLine | kDtBottom);
  // Clears whatever the wild calls painted, so the red pixel below can come from the last fill
  // alone. A cairo context that has met an error ignores later drawing, and this is how such a
  // state would show.
  canvas.image->Fill(kWhite);
  dc.FillRect(Rect{0, 0, 4, 4}, Brush(kRed));
  EXPECT_EQ(Hex(canvas.At(1, 1)), Hex(kRed));
}

}  // namespace
}  // namespace qsx::gdi
