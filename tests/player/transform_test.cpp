/*
 * Checks the fixed-point transforms that place figure objects, from the bytes of an object header
 * to a point on the device. ReadObjectHeader fills a Transform, ComposeTransform joins two of
 * them, and MapPoint applies one to a point and fits the result into the target. Factors and
 * angles are 16.16 numbers, while a translation is split into a signed integer and an unsigned
 * fraction. Extreme values are clamped to the ends of their range instead of wrapping.
 */
#include "player/transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "player/figure_play.h"
#include "player/record_cursor.h"
#include "support/record_builder.h"

namespace qsx::player {
namespace {

using test::Obj;

// The offset is dxInt + dxFrac / 65536. As the fraction only adds, -1.25 is written as -2 and
// 0xC000, that is -2 + 0.75.
Transform Translation(int32_t dxInt, uint16_t dxFrac, int32_t dyInt = 0, uint16_t dyFrac = 0) {
  Transform t;
  t.dxInt = dxInt;
  t.dxFrac = dxFrac;
  t.dyInt = dyInt;
  t.dyFrac = dyFrac;
  return t;
}

TEST(ComposeTransform, NegativeTranslationKeepsAnUnsignedFraction) {
  Transform out;
  ComposeTransform(out, Translation(-2, 0xC000), Transform{});  // -1.25
  EXPECT_EQ(out.dxInt, -2);
  EXPECT_EQ(out.dxFrac, 0xC000);
  // The fractions 0.75 and 0.5 sum to 1.25, so 1 carries into the integer part: -2 + 1 + 1 = 0,
  // with 0x4000 (0.25) left over.
  ComposeTransform(out, Translation(-2, 0xC000), Translation(1, 0x8000));  // -1.25 + 1.5
  EXPECT_EQ(out.dxInt, 0);
  EXPECT_EQ(out.dxFrac, 0x4000);
}

TEST(ComposeTransform, AppliesFirstThenThen) {
  Transform scale;  // x * 2, y * 3
  scale.m11 = 2 * kFixedOne;
  scale.m22 = 3 * kFixedOne;
  Transform rotate;  // 90 degrees: (x, y) -> (-y, x)
  rotate.angle = 90 * kFixedOne;
  rotate.m11 = 0;
  rotate.m22 = 0;
  rotate.m12 = kFixedOne;
  rotate.m21 = -kFixedOne;
  const Transform move = Translation(10, 0, 20, 0);

  Transform t;
  ComposeTransform(t, move, scale);  // translation is scaled too
  EXPECT_EQ(t.dxInt, 20);
  EXPECT_EQ(t.dyInt, 60);
  // With t as both output and first input, no field may be overwritten while a later result still
  // needs its old value.
  ComposeTransform(t, t, rotate);  // out is one of the inputs
  EXPECT_EQ(t.angle, 90 * kFixedOne);
  // (x, y) -> (2x + 20, 3y + 60) -> (-(3y + 60), 2x + 20)
  EXPECT_EQ(t.m11, 0);
  EXPECT_EQ(t.m12, 2 * kFixedOne);
  // Half is added before truncating toward zero, so a negative factor comes
  // out one unit nearer to zero.
  EXPECT_EQ(t.m21, -3 * kFixedOne + 1);
  EXPECT_EQ(t.m22, 0);
  EXPECT_EQ(t.dxInt, -60);
  EXPECT_EQ(t.dyInt, 20);
}

TEST(ComposeTransform, FactorsRoundHalfUp) {
  Transform a;
  a.m11 = 3;  // 3/65536 * 0.5 = 1.5/65536 -> stored 2
  Transform half;
  half.m11 = kFixedOne / 2;
  Transform out;
  // In raw units 3 * 32768 = 98304; adding 32768 gives 131072, and dividing by 65536 gives exactly
  // 2.
  ComposeTransform(out, a, half);
  EXPECT_EQ(out.m11, 2);
}

TEST(ComposeTransform, ResultsBeyond32BitsAreClamped) {
  Transform big;
  big.m11 = big.m22 = std::numeric_limits<int32_t>::max();
  big.dxInt = std::numeric_limits<int32_t>::max();
  big.dyInt = std::numeric_limits<int32_t>::min();
  Transform out;
  // Squaring the largest factor gives about 2^46 after the division by 65536. The products need 64
  // bits before they are clamped, and a clamped positive offset has its fraction cleared.
  ComposeTransform(out, big, big);
  EXPECT_EQ(out.m11, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(out.m22, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(out.dxInt, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(out.dxFrac, 0);
  EXPECT_EQ(out.dyInt, std::numeric_limits<int32_t>::min());
}

class ObjectHeaderTest : public ::testing::Test {
 protected:
  int32_t Read(const std::vector<uint8_t>& bytes) {
    data = bytes;
    RecordCursor in(data);
    flags = 0;
    // A value no case encodes, so that a header without an id is seen to set 0 and not merely to
    // leave id alone.
    id = 99;
    return ReadObjectHeader(in, flags, id, t);
  }
  std::vector<uint8_t> data;
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
};

// Sizes add up by part: 2 bytes of flags, 4 extra, 2 or 4 for the id, 20 for a rotation, 8 for
// scale or skew, 12 for a translation and 8 for bounds. The last case is 2 + 4 + 4 + 20 + 12 + 8 =
// 50. An id above 0xFFFF takes the long form.
TEST_F(ObjectHeaderTest, PartsFollowTheirFlags) {
  struct Case {
    const char* name;
    Obj header;
    int32_t bytes;
  };
  const Case cases[] = {
      {"plain", Obj(), 2},
      {"extra", Obj().Extra(7), 6},
      {"short id", Obj().Id(0x1234), 4},
      {"long id", Obj().Id(0x12345), 6},
      {"rotate", Obj().Rotate(90, 0, 0, -1, 1), 22},
      {"scale", Obj().Scale(2, 3), 10},
      {"skew", Obj().Skew(0.5, 0.25), 10},
      {"translate", Obj().Translate(-1.25, 3.5), 14},
      {"bounds", Obj().Bounds(), 10},
      {"all", Obj().Extra().Id(0x12345).Rotate(45, 1, 1, 0, 0).Translate(1, 2).Bounds(), 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.header.Encode()), c.bytes);
    EXPECT_EQ(flags, c.header.FlagsValue());
  }
}

TEST_F(ObjectHeaderTest, ValuesLandInTheTransform) {
  ASSERT_EQ(Read(Obj().Id(0x12345).Rotate(90, 0, 0, -1, 1).Translate(-1.25, 3.5).Encode()), 38);
  EXPECT_EQ(id, 0x12345u);
  EXPECT_EQ(t.angle, 90 * kFixedOne);
  EXPECT_EQ(t.m11, 0);
  EXPECT_EQ(t.m22, 0);
  EXPECT_EQ(t.m21, -kFixedOne);
  EXPECT_EQ(t.m12, kFixedOne);
  EXPECT_EQ(t.dxInt, -2);
  EXPECT_EQ(t.dxFrac, 0xC000);
  EXPECT_EQ(t.dyInt, 3);
  EXPECT_EQ(t.dyFrac, 0x8000);

  // Without transform bits the result is the identity and id 0.
  ASSERT_EQ(Read(Obj().Encode()), 2);
  EXPECT_EQ(id, 0u);
  // The fixture does not reset t between reads, so it still held the rotation from above; the
  // header read itself must restore the identity.
  EXPECT_EQ(t, Transform{});
}

TEST_F(ObjectHeaderTest, ShortHeaderFails) {
  std::vector<uint8_t> bytes = Obj().Translate(1, 2).Encode();
  // One byte short of the 14 a translation needs. A truncated part fails the whole header with -1,
  // unlike ReadPoint, which reads missing bytes as 0.
  bytes.pop_back();
  EXPECT_EQ(Read(bytes), -1);
  EXPECT_EQ(Read({0x00}), -1);
}

// Scale 2.75, a figure 500 high, a target whose top-left is (10, 20).
constexpr FigureFit kFit{2.75f, 500, {10, 20}};

class MapPointTest : public ::testing::Test {};

TEST_F(MapPointTest, FlipsAndPlacesInTheTarget) {
  // (275, 0) in figure units reads as (100, 0) and lands on the bottom line,
  // 1.1 heights below the top.
  EXPECT_EQ(MapPoint(Transform{}, gdi::Point{100, 0}, kFit), (gdi::Point{110, 220}));
  // The bottom line is at 20 + 1.1 * 500 / 2.75 = 220, and y counts upward from it: 220 - 200 =
  // 20.
  EXPECT_EQ(MapPoint(Transform{}, gdi::Point{0, 200}, kFit), (gdi::Point{10, 20}));
}

TEST_F(MapPointTest, TranslationIsScaledAndItsFractionIgnored) {
  // dx 275 + 0.99: only the integer part is divided by the scale (275 / 2.75).
  const Transform t = Translation(275, 0xFD70, -55, 0);
  // Upward is positive here as well: -55 / 2.75 = -20 puts the point 20 below the bottom line, at
  // 240.
  EXPECT_EQ(MapPoint(t, gdi::Point{0, 0}, kFit), (gdi::Point{110, 240}));
}

TEST_F(MapPointTest, ProductsBeyond32BitsAndFarPointsAreClamped) {
  Transform huge;
  huge.m11 = huge.m22 = std::numeric_limits<int32_t>::max();
  huge.dxInt = std::numeric_limits<int32_t>::max();
  FigureFit fit = kFit;
  fit.scale = 1e-3f;
  // Dividing by so small a scale enlarges the offset a thousandfold. The flip turns the huge
  // upward y into the negative limit.
  const gdi::Point p = MapPoint(huge, gdi::Point{kMaxDeviceCoordinate, kMaxDeviceCoordinate}, fit);
  EXPECT_EQ(p.x, kMaxDeviceCoordinate);
  EXPECT_EQ(p.y, -kMaxDeviceCoordinate);
}

}  // namespace
}  // namespace qsx::player
