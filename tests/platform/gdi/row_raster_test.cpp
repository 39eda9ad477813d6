// Outlines whose edges cross each other often: the crossing bound, the row
// rasteriser, and the image device drawing such outlines, compared with what
// cairo draws for the same outline where it stays cheap.
#include "platform/gdi/row_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pixel_probe.h"

namespace qsx::gdi {
namespace {

using testing::Canvas;
using testing::kBlack;
using testing::kRed;
using testing::kWhite;

std::vector<Edge> Closed(const std::vector<std::pair<double, double>>& points) {
  std::vector<Edge> edges;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& a = points[i];
    const auto& b = points[(i + 1) % points.size()];
    edges.push_back({a.first, a.second, b.first, b.second});
  }
  return edges;
}

TEST(CrossingBound, CountsPairsOfEdgesPerRow) {
  const auto square = Closed({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
  // Two edges in each row whose centre lies in [10, 50); a triangle's three
  // edges meet two per row too, a bow tie adds the rows where its two
  // crossing edges overlap the sides.
  const auto bowTie = Closed({{0, 0}, {20, 20}, {20, 0}, {0, 20}});
  struct Case {
    const char* name;
    std::vector<Edge> edges;
    int32_t top, bottom;
    double bound;
  };
  const Case cases[] = {
      {"square", square, 0, 100, 40},
      {"square, rows cut", square, 0, 20, 10},
      {"square, rows below it", square, 60, 100, 0},
      {"no rows", square, 30, 30, 0},
      {"level edge only", {{0, 5, 40, 5}}, 0, 10, 0},
      {"bow tie", bowTie, 0, 20, 20 * 6},  // four edges a row: six pairs
      {"edge ending on a row centre", {{0, 0, 0, 10.5}, {5, 0, 5, 10.5}}, 0, 20, 10},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(CrossingBound(c.edges, c.top, c.bottom), c.bound) << c.name;
}

// The pixels of `edges` as the rasteriser fills them into `box`.
std::vector<uint8_t> Rows(const std::vector<Edge>& edges, bool winding, Rect box) {
  std::vector<uint8_t> mask(static_cast<size_t>(box.Width()) * box.Height(), 0x5A);
  RasteriseRows(edges, winding, box, mask.data(), box.Width());
  return mask;
}

TEST(RasteriseRows, FillsPixelCentresByTheRule) {
  // Two squares of the same turn overlap in [10, 20)²; the second, turned the
  // other way, cancels the winding there.
  const auto a = Closed({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  auto same = a;
  for (const Edge& e : Closed({{10, 10}, {30, 10}, {30, 30}, {10, 30}})) same.push_back(e);
  auto opposite = a;
  for (const Edge& e : Closed({{10, 10}, {10, 30}, {30, 30}, {30, 10}})) opposite.push_back(e);
  struct Probe {
    int32_t x, y;
    bool in;
  };
  struct Case {
    const char* name;
    const std::vector<Edge>& edges;
    bool winding;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"alternate, same turn", same, false, {{5, 5, true}, {15, 15, false}, {25, 25, true}}},
      {"winding, same turn", same, true, {{5, 5, true}, {15, 15, true}, {25, 25, true}}},
      {"winding, opposite turn", opposite, true, {{5, 5, true}, {15, 15, false}, {25, 25, true}}},
      {"edges",
       same,
       true,
       {{0, 0, true},
        {19, 0, true},
        {20, 0, false},
        {0, 19, true},
        {0, 20, false},
        {29, 29, true},
        {30, 29, false}}},
  };
  const Rect box{0, 0, 40, 40};
  for (const Case& c : cases) {
    const std::vector<uint8_t> mask = Rows(c.edges, c.winding, box);
    for (const Probe& p : c.probes)
      EXPECT_EQ(mask[static_cast<size_t>(p.y) * 40 + p.x], p.in ? 255 : 0)
          << c.name << " at " << p.x << "," << p.y;
  }
}

TEST(RasteriseRows, EdgesOutsideTheBoxStillCount) {
  // A square reaching left of the box, and a box far inside a huge square.
  const auto square = Closed({{-100, 2}, {6, 2}, {6, 8}, {-100, 8}});
  const std::vector<uint8_t> mask = Rows(square, false, Rect{4, 0, 10, 10});
  EXPECT_EQ(mask[5 * 6 + 0], 255);  // pixel (4, 5)
  EXPECT_EQ(mask[5 * 6 + 1], 255);  // (5, 5)
  EXPECT_EQ(mask[5 * 6 + 2], 0);    // (6, 5)
  EXPECT_EQ(mask[1 * 6 + 0], 0);    // (4, 1): above
  const auto huge = Closed({{-1e6, -1e6}, {1e6, -1e6}, {1e6, 1e6}, {-1e6, 1e6}});
  for (uint8_t v : Rows(huge, true, Rect{100, 100, 110, 104})) EXPECT_EQ(v, 255);
}

// A star of `points` points (odd) whose every edge crosses the middle of a
// size × size square: with many points, cairo would pay for the crossings.
std::vector<Point> Star(int points, int32_t size) {
  std::vector<Point> star;
  const double r = size * 0.45, c = size / 2.0;
  for (int i = 0; i < points; ++i) {
    const double angle = std::numbers::pi * (points - 1) / points * i;
    star.push_back(Point{static_cast<int32_t>(std::lround(c + r * std::cos(angle))),
                         static_cast<int32_t>(std::lround(c + r * std::sin(angle)))});
  }
  return star;
}

// Whether the centre of pixel (x, y) lies inside the closed polygon by the
// fill mode, from its winding number with every edge looked at; ties (a
// centre exactly on an edge, which may fall either way) are told apart.
enum class Centre { kOut, kIn, kOnEdge };

Centre Inside(const std::vector<Point>& polygon, int32_t mode, int32_t x, int32_t y) {
  int winding = 0, crossings = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    // In halves of a pixel, so that the centre has whole coordinates.
    const int64_t ax = 2 * int64_t{a.x}, ay = 2 * int64_t{a.y};
    const int64_t bx = 2 * int64_t{b.x}, by = 2 * int64_t{b.y};
    const int64_t cx = 2 * int64_t{x} + 1, cy = 2 * int64_t{y} + 1;
    if ((ay <= cy) == (by <= cy)) continue;
    // The side of the centre: the sign of the cross product, turned by the
    // edge's direction so that positive means the edge lies left of it.
    const int64_t cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (cross == 0) return Centre::kOnEdge;
    if ((cross < 0) == (by > ay)) continue;
    ++crossings;
    winding += by > ay ? 1 : -1;
  }
  const bool in = mode == kWinding ? winding != 0 : (crossings & 1) != 0;
  return in ? Centre::kIn : Centre::kOut;
}

constexpr int32_t kSide = 160;

// Pixels whose colour is not what the polygon's pixel centres call for; and
// the pixels inside it.
struct Comparison {
  int wrong = 0;
  int inside = 0;
};

Comparison CompareWithCentres(const Canvas& canvas, const std::vector<Point>& polygon, int32_t mode,
                              ColorRef color) {
  Comparison c;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const Centre centre = Inside(polygon, mode, x, y);
      if (centre == Centre::kOnEdge) continue;
      c.inside += centre == Centre::kIn ? 1 : 0;
      if (canvas.At(x, y) != (centre == Centre::kIn ? color : kWhite)) ++c.wrong;
    }
  return c;
}

class CrowdedStar : public ::testing::TestWithParam<int32_t> {};

// 1601 edges, some 800 of them in every row: far beyond what is left to cairo.
// Filled, and as the clip of rows painted through it, the star covers the
// pixels whose centres lie inside it.
TEST_P(CrowdedStar, CoversThePixelCentresInsideIt) {
  const std::vector<Point> star = Star(1601, kSide);
  const int32_t mode = GetParam();
  Canvas filled(kSide, kSide, false), clipped(kSide, kSide, false);
  filled.dc->SetPolyFillMode(mode);
  {
    SelectionGuard<Pen> pen(*filled.dc, std::make_unique<Pen>(kPsNull, 1, kBlack));
    SelectionGuard<Brush> brush(*filled.dc, std::make_unique<Brush>(kRed));
    filled.dc->Polygon(star);
  }
  {
    auto region = Region::FromPolygon(star, mode);
    ClipGuard clip(*clipped.dc, *region);
    // Row by row, as a gradient paints through its shape.
    for (int32_t y = 0; y < kSide; ++y) clipped.dc->FillRect(Rect{0, y, kSide, y + 1}, Brush(kRed));
  }
  for (const Canvas* canvas : {&filled, &clipped}) {
    const Comparison c = CompareWithCentres(*canvas, star, mode, kRed);
    ASSERT_GT(c.inside, kSide * kSide / 10);
    EXPECT_EQ(c.wrong, 0) << (canvas == &filled ? "filled" : "clipped");
  }
}

INSTANTIATE_TEST_SUITE_P(FillModes, CrowdedStar, ::testing::Values(kAlternate, kWinding),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(info.param == kAlternate ? "alternate" : "winding");
                         });

TEST(CrowdedOutline, IsStrokedSegmentBySegment) {
  // A meander of 600 strokes down and up, four pixels apart: hundreds of
  // edges in every row, none crossing. Each stroke is drawn, the columns
  // between them stay white, and dashes leave gaps along them.
  constexpr int32_t kStrokes = 600;
  std::vector<Point> meander;
  for (int32_t i = 0; i < kStrokes; ++i) {
    const int32_t x = 5 + 4 * i;
    const bool down = i % 2 == 0;
    meander.push_back(Point{x, down ? 5 : 395});
    meander.push_back(Point{x, down ? 395 : 5});
  }
  for (int32_t style : {kPsSolid, kPsDash}) {
    Canvas canvas(5 + 4 * kStrokes, 400, false);
    {
      SelectionGuard<Pen> pen(*canvas.dc, std::make_unique<Pen>(style, 1, kBlack));
      canvas.dc->Polyline(meander);
    }
    int gaps = 0, stray = 0;
    for (int32_t i = 0; i < kStrokes; ++i) {
      const int32_t x = 5 + 4 * i;
      for (int32_t y = 10; y < 390; ++y) {
        if (canvas.At(x, y) == kWhite) ++gaps;
        if (canvas.At(x + 2, y) != kWhite) ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << style;
    if (style == kPsSolid) {
      EXPECT_EQ(gaps, 0);
    } else {
      EXPECT_GT(gaps, kStrokes * 380 / 10);
    }
  }
}

}  // namespace
}  // namespace qsx::gdi
