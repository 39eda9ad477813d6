// The backend-free shape geometry: one-unit pens at every resolution, and the
// cut of outlines to what can be seen before they are stroked.
#include "platform/gdi/shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
