// The backend-free shape geometry: one-unit pens at every resolution, the
// outlines of the shapes as every device builds their paths, and the cut of
// outlines to what can be seen before they are stroked.
#include "platform/gdi/shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qsx::gdi {
namespace {

TEST(PenOf, OneUnitPensAreOnePixelOfTheViewWithDashesAlike) {
  struct Case {
    int32_t style;
    int32_t width;
    int32_t dpi;
    double deviceWidth;
    std::vector<double> dashes;
  };
  const Case cases[] = {
      {kPsSolid, 1, 96, 1, {}},
      {kPsSolid, 0, 300, 3.125, {}},
      {kPsDash, 1, 300, 3.125, {56.25, 18.75}},
      {kPsDot, 1, 600, 6.25, {18.75, 18.75}},
      {kPsAlternate, 1, 1200, 12.5, {12.5, 12.5}},
      {kPsDash, 1, 72, 1, {13.5, 4.5}},  // never thinner than a device unit; dashes the view's
      {kPsDash, 5, 300, 5, {}},          // wider pens are drawn as they are, solid
  };
  for (const Case& c : cases) {
    const Pen pen(c.style, c.width, 0);
    DrawState s;
    s.pen = &pen;
    const PenSpec drawn = PenOf(s, c.dpi);
    EXPECT_DOUBLE_EQ(drawn.width, c.deviceWidth) << c.style << " at " << c.dpi;
    EXPECT_EQ(std::vector<double>(drawn.Dashes().begin(), drawn.Dashes().end()), c.dashes)
        << c.style << " at " << c.dpi;
    if (drawn.hairline) {
      // The outline runs along the first and last pixel of the view inside a box.
      EXPECT_DOUBLE_EQ(drawn.insetLow, c.deviceWidth / 2);
      EXPECT_DOUBLE_EQ(drawn.insetHigh, c.deviceWidth / 2);
    }
  }
}

// A path as a device receives it: one letter per call (M, L, C, Z, R) and the
// points, the end point of each curve last.
struct RecordedPath final : PathSink {
  std::string ops;
  std::vector<std::vector<double>> points;
  void MoveTo(double x, double y) override { Add('M', {x, y}); }
  void LineTo(double x, double y) override { Add('L', {x, y}); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    Add('C', {x1, y1, x2, y2, x3, y3});
  }
  void Close() override { Add('Z', {}); }
  void Rectangle(double x, double y, double w, double h) override { Add('R', {x, y, w, h}); }
  void Add(char op, std::vector<double> xy) {
    ops += op;
    points.push_back(std::move(xy));
  }
};

// How far the point (x, y) lies off the ellipse of the box, in radii.
double OffEllipse(const Box& b, double x, double y) {
  return std::abs(std::hypot((x - b.Cx()) / b.Rx(), (y - b.Cy()) / b.Ry()) - 1);
}

// Every curve of the path starts and ends on the ellipse of `b`, and its
// middle (t = 1/2) stays within 0.03 % of it (the error of a quarter turn
// drawn as one cubic curve).
void ExpectCurvesOnTheEllipse(const RecordedPath& path, const Box& b) {
  double x = 0, y = 0;
  for (size_t i = 0; i < path.ops.size(); ++i) {
    const std::vector<double>& p = path.points[i];
    if (path.ops[i] == 'C') {
      EXPECT_LT(OffEllipse(b, x, y), 1e-9);
      EXPECT_LT(OffEllipse(b, p[4], p[5]), 1e-9);
      const double mx = (x + 3 * p[0] + 3 * p[2] + p[4]) / 8;
      const double my = (y + 3 * p[1] + 3 * p[3] + p[5]) / 8;
      EXPECT_LT(OffEllipse(b, mx, my), 3e-4) << "curve " << i;
    }
    if (p.size() >= 2) {
      x = p[p.size() - 2];
      y = p[p.size() - 1];
    }
  }
}

TEST(ShapeOutlines, ArcsBecomeQuarterCurvesCounterClockwiseFromRadialToRadial) {
  const Pen pen(kPsNull, 1, 0);  // no outline inset: the box is the rectangle
  DrawState s;
  s.pen = &pen;
  const PenSpec none = PenOf(s);
  const Rect r{0, 0, 100, 50};
  const Box b{0, 0, 100, 50};
  struct Case {
    const char* name;
    std::function<void(PathSink&)> append;
    std::string ops;
    std::vector<double> first;  // the first call's point
    std::vector<double> last;   // where the last curve ends
  };
  const Case cases[] = {
      // From the right, over the top (up on screen), round to the right again.
      {"ellipse", [&](PathSink& p) { AppendEllipse(p, r, none); }, "MCCCCZ", {100, 25}, {100, 25}},
      // Right to top is a quarter turn counter-clockwise; top to right three.
      {"arc right to top",
       [&](PathSink& p) {
         AppendArcOutline(p, r, {100, 25}, {50, -40}, none);
       },
       "MC",
       {100, 25},
       {50, 0}},
      {"arc top to right",
       [&](PathSink& p) {
         AppendArcOutline(p, r, {50, -40}, {100, 25}, none);
       },
       "MCCC",
       {50, 0},
       {100, 25}},
      // The same radial twice is the whole ellipse.
      {"arc all round",
       [&](PathSink& p) {
         AppendArcOutline(p, r, {0, 25}, {-10, 25}, none);
       },
       "MCCCC",
       {0, 25},
       {0, 25}},
      // A pie runs from the centre out along the start radial and closes there.
      {"pie",
       [&](PathSink& p) {
         AppendPieOutline(p, r, {50, 100}, {100, 25}, none);
       },
       "MLCZ",
       {50, 25},
       {100, 25}},
      {"round rectangle",
       [&](PathSink& p) { AppendRoundRect(p, r, none, 20, 10); },
       "MCLCLCLCZ",
       {90, 0},
       {10, 0}},
      // No corner ellipse: a plain rectangle, as the device makes one.
      {"square corners",
       [&](PathSink& p) { AppendRoundRect(p, r, none, 0, 10); },
       "R",
       {0, 0, 100, 50},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedPath path;
    c.append(path);
    EXPECT_EQ(path.ops, c.ops);
    if (path.ops != c.ops) continue;
    for (size_t i = 0; i < c.first.size(); ++i)
      EXPECT_NEAR(path.points[0][i], c.first[i], 1e-9) << i;
    const size_t lastCurve = path.ops.rfind('C');
    if (lastCurve != std::string::npos) {
      EXPECT_NEAR(path.points[lastCurve][4], c.last[0], 1e-9);
      EXPECT_NEAR(path.points[lastCurve][5], c.last[1], 1e-9);
    }
    if (std::string(c.name) != "round rectangle" && path.ops != "R")
      ExpectCurvesOnTheEllipse(path, b);
  }
}

TEST(ShapeOutlines, PathsAndRegionsKeepTheirSubpathsInRange) {
  PathData data;
  using Op = PathData::Op;
  // A line before the first move has nowhere to start from: it is left out.
  data.elements = {{Op::kLineTo, {{5, 5}}},
                   {Op::kMoveTo, {{1, 2}}},
                   {Op::kCurveTo, {{3, 4}, {5, 6}, {7, 8}}},
                   {Op::kLineTo, {{100000000, -100000000}}},
                   {Op::kClose, {}}};
  RecordedPath path;
  AppendPathData(path, data, 0.5);
  EXPECT_EQ(path.ops, "MCLZ");
  EXPECT_EQ(path.points[0], (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(path.points[1], (std::vector<double>{3.5, 4.5, 5.5, 6.5, 7.5, 8.5}));
  EXPECT_EQ(path.points[2], (std::vector<double>{kCoordLimit + 0.5, -kCoordLimit + 0.5}));

  const std::vector<Region::Polygon> polygons = {
      {{{0, 0}, {10, 0}, {10, 10}}}, {}, {{{20, 20}, {30, 20}, {30, 30}, {20, 30}}}};
  const auto region = Region::FromOutline(polygons, kWinding);
  RecordedPath outline;
  EXPECT_EQ(AppendRegionOutline(outline, *region), 7u);
  EXPECT_EQ(outline.ops, "MLLZMLLLZ");
}

struct Piece {
  std::vector<double> xy;
  double along;
  bool closed;
};

std::vector<Piece> Cut(const Box& box, size_t maxSegments,
                       const std::function<void(VisiblePieces&)>& outline) {
  std::vector<Piece> pieces;
  VisiblePieces cutter(
      box, maxSegments, [&](std::span<const double> xy, double along, bool closed) {
        pieces.push_back(Piece{std::vector<double>(xy.begin(), xy.end()), along, closed});
      });
  outline(cutter);
  cutter.Finish();
  return pieces;
}

double Length(const Piece& p) {
  double length = 0;
  for (size_t i = 2; i + 1 < p.xy.size(); i += 2)
    length += std::hypot(p.xy[i] - p.xy[i - 2], p.xy[i + 1] - p.xy[i - 1]);
  return length;
}

constexpr Box kBox{0, 0, 100, 50};

TEST(VisiblePieces, ASegmentFromFarAwayKeepsOnlyItsPartInTheBoxAndTheLengthBefore) {
  const auto pieces = Cut(kBox, 0, [](VisiblePieces& v) {
    v.MoveTo(-1e6, 25);
    v.LineTo(1e6, 25);
  });
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].xy, (std::vector<double>{0, 25, 100, 25}));
  // A dash pattern on the piece starts where it would on the whole segment.
  EXPECT_DOUBLE_EQ(pieces[0].along, 1e6);
  EXPECT_FALSE(pieces[0].closed);
}

TEST(VisiblePieces, AnOutlineThrownPastTheBoxCostsOnlyWhatCrossesIt) {
  // A zigzag of 1000 segments, each 2,000,000 units long, 999 of them crossing
  // the box: the pieces add up to about the box's width per crossing, not to
  // the outline's two thousand million units.
  const auto pieces = Cut(kBox, 0, [](VisiblePieces& v) {
    v.MoveTo(-1e6, 0);
    for (int i = 1; i <= 1000; ++i) v.LineTo(i % 2 ? 1e6 : -1e6, 0.05 * i);
  });
  double total = 0;
  for (const Piece& p : pieces) {
    total += Length(p);
    for (size_t i = 0; i + 1 < p.xy.size(); i += 2) {
      EXPECT_GE(p.xy[i], kBox.left);
      EXPECT_LE(p.xy[i], kBox.right);
      EXPECT_GE(p.xy[i + 1], kBox.top);
      EXPECT_LE(p.xy[i + 1], kBox.bottom);
    }
  }
  EXPECT_EQ(pieces.size(), 1000u);
  EXPECT_LT(total, 1000 * 100.01);
  // The last piece lies on segment 1000, which starts 999 segments of 2e6
  // into the outline at x = 1e6 and runs left into the box at x = 100: its
  // length along the outline is kept.
  EXPECT_NEAR(pieces.back().along, 999 * 2e6 + (1e6 - 100), 0.01);
}

TEST(VisiblePieces, AClosedOutlineInsideTheBoxStaysOneClosedPiece) {
  const auto inside = Cut(kBox, 0, [](VisiblePieces& v) {
    v.MoveTo(10, 10);
    v.LineTo(40, 10);
    v.LineTo(40, 30);
    v.Close();
  });
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_TRUE(inside[0].closed);
  EXPECT_EQ(inside[0].xy, (std::vector<double>{10, 10, 40, 10, 40, 30, 10, 10}));

  // Leaving the box and coming back makes two open pieces; the second knows
  // the length of the outline before it.
  const auto crossing = Cut(kBox, 0, [](VisiblePieces& v) {
    v.MoveTo(10, 10);
    v.LineTo(200, 10);
    v.LineTo(200, 40);
    v.LineTo(10, 40);
    v.Close();
  });
  ASSERT_EQ(crossing.size(), 2u);
  EXPECT_FALSE(crossing[0].closed);
  EXPECT_FALSE(crossing[1].closed);
  EXPECT_EQ(crossing[0].xy, (std::vector<double>{10, 10, 100, 10}));
  EXPECT_EQ(crossing[1].xy, (std::vector<double>{100, 40, 10, 40, 10, 10}));
  EXPECT_DOUBLE_EQ(crossing[1].along, 190 + 30 + 100);
}

TEST(VisiblePieces, PiecesOfAtMostTheGivenSegmentsRunOnFromEachOther) {
  const auto pieces = Cut(kBox, 2, [](VisiblePieces& v) {
    v.MoveTo(0, 0);
    for (int i = 1; i <= 5; ++i) v.LineTo(10 * i, i % 2 ? 10 : 0);
  });
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].xy.size(), 6u);  // two segments
  EXPECT_EQ(pieces[1].xy.size(), 6u);
  EXPECT_EQ(pieces[2].xy.size(), 4u);
  EXPECT_EQ(pieces[1].xy[0], pieces[0].xy[4]);  // where the last one ended
  EXPECT_DOUBLE_EQ(pieces[1].along, Length(pieces[0]));
  EXPECT_DOUBLE_EQ(pieces[2].along, Length(pieces[0]) + Length(pieces[1]));
}

}  // namespace
}  // namespace qsx::gdi
