#include "player/region_fills.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"

namespace qsx::player {
namespace {

constexpr gdi::ColorRef kWhite = 0xFFFFFF;
constexpr gdi::ColorRef kBlack = 0x000000;
constexpr gdi::ColorRef kRed = 0x0000FF;
constexpr gdi::ColorRef kBlue = 0xFF0000;

std::vector<std::string> FillLines(const gdi::TraceLog& log, const std::string& context = "") {
  std::vector<std::string> out;
  for (const auto& r : log.Records())
    if (r.call == "FillRect" && r.context == context) out.push_back(r.line);
  return out;
}

TEST(FillRegionGradient, RowsStepFromTheTopColourTowardTheBottomOne) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  auto region = gdi::Region::FromRect(gdi::Rect{10, 20, 30, 24});
  {
    gdi::ClipGuard clip(*dc, *region);
    FillRegionGradient(*dc, *region, kBlack, kRed);
  }
  // Red 0, 63, 127, 191: the bottom colour itself is never painted.
  EXPECT_EQ(FillLines(log), (std::vector<std::string>{
                                "FillRect 10 20 30 21 | brush #000000 clip 10 20 30 24",
                                "FillRect 10 21 30 22 | brush #3f0000 clip 10 20 30 24",
                                "FillRect 10 22 30 23 | brush #7f0000 clip 10 20 30 24",
                                "FillRect 10 23 30 24 | brush #bf0000 clip 10 20 30 24",
                            }));
}

TEST(FillRegionGradient, OneRowIsTheTopColourAndNoRowsPaintNothing) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  FillRegionGradient(*dc, *gdi::Region::FromRect(gdi::Rect{0, 5, 8, 6}), kBlue, kWhite);
  FillRegionGradient(*dc, *gdi::Region::FromRect(gdi::Rect{0, 5, 8, 5}), kBlue, kWhite);
  EXPECT_EQ(FillLines(log), (std::vector<std::string>{"FillRect 0 5 8 6 | brush #0000ff"}));
}

TEST(FillRegionGradient, OnlyRowsTheDeviceShowsArePainted) {
  // A region far taller than the device (as a figure with wild coordinates
  // gives) paints the device's rows, in the colours a full paint gives them.
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {100, 50, 96, gdi::kRcStretchBlt});
  const int32_t huge = 1 << 27;
  FillRegionGradient(*dc, *gdi::Region::FromRect(gdi::Rect{0, -huge, 100, huge}), kBlack, kRed);
  const auto fills = log.Calls("FillRect");
  ASSERT_EQ(fills.size(), 50u);
  EXPECT_EQ(fills.front().args, (std::vector<int64_t>{0, 0, 100, 1}));
  EXPECT_EQ(fills.back().args, (std::vector<int64_t>{0, 49, 100, 50}));
  // Half-way down the box the red component is about half.
  EXPECT_NE(fills.front().line.find("brush #7f0000"), std::string::npos);

  log.Clear();
  FillRegionGradient(*dc, *gdi::Region::FromRect(gdi::Rect{0, -20, 100, 4}), kBlack, kRed);
  const auto partial = log.Calls("FillRect");
  ASSERT_EQ(partial.size(), 4u);
  // Row 0 is the 21st of 24 rows: 20 * 255 / 24 = 212.5.
  EXPECT_NE(partial.front().line.find("brush #d40000"), std::string::npos);
}

class BackgroundCache : public ::testing::Test {
 protected:
  size_t NewBitmaps() const { return log.Calls("CreateCompatibleBitmap").size(); }
  // Rows painted into memory contexts: interpolation work.
  size_t InterpolatedRows() const {
    size_t n = 0;
    for (const auto& r : log.Records())
      if (r.call == "FillRect" && !r.context.empty()) ++n;
    return n;
  }

  gdi::TraceLog log;
  std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateTraceDC(log);
  GradientCache cache;
};

TEST_F(BackgroundCache, FirstBackgroundIsInterpolatedIntoABitmapAndStretched) {
  EXPECT_TRUE(cache.DrawBackgroundGradient(*dc, gdi::Rect{50, 40, 250, 140}, kWhite, kBlue));
  EXPECT_EQ(NewBitmaps(), 1u);
  // The bitmap's own rows, from 0, whatever the rectangle's position.
  const auto rows = FillLines(log, "mem1");
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows.front(), "mem1: FillRect 0 0 200 1 | brush #ffffff");
  EXPECT_EQ(rows.back(), "mem1: FillRect 0 99 200 100 | brush #0202ff");
  const auto blits = log.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].line, "StretchBlt 50 40 250 140 0 0 200 100 1");
  EXPECT_TRUE(blits[0].context.empty());
}

TEST_F(BackgroundCache, RepaintOfTheSameBackgroundOnlyStretches) {
  const gdi::Rect slide{0, 0, 400, 300};
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, slide, kWhite, kBlue));
  const size_t rowsOnce = InterpolatedRows();
  ASSERT_EQ(rowsOnce, 300u);
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, slide, kWhite, kBlue));
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, slide.Offset(0, 300), kWhite, kBlue));
  EXPECT_EQ(NewBitmaps(), 1u);
  EXPECT_EQ(InterpolatedRows(), rowsOnce);
  const auto blits = log.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 3u);
  EXPECT_EQ(blits[2].line, "StretchBlt 0 300 400 600 0 0 400 300 1");
}

TEST_F(BackgroundCache, OtherColoursOrSizeMakeANewBitmap) {
  const gdi::Rect slide{0, 0, 400, 300};
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, slide, kWhite, kBlue));
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, slide, kBlack, kRed));
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, gdi::Rect{0, 0, 800, 600}, kBlack, kRed));
  EXPECT_EQ(NewBitmaps(), 3u);
  const auto blits = log.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 3u);
  // Each copies its own bitmap: the second slide shows its own colours.
  EXPECT_EQ(blits[1].args.back(), 2);
  EXPECT_EQ(blits[2].args.back(), 3);
  EXPECT_EQ(blits[2].line, "StretchBlt 0 0 800 600 0 0 800 600 3");
  const auto second = FillLines(log, "mem2");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), "mem2: FillRect 0 0 400 1 | brush #000000");
}

TEST_F(BackgroundCache, DeviceWithoutBlockStretchingGetsNoBackground) {
  auto printer = gdi::CreateTraceDC(log, {2400, 3200, 300, 0});
  EXPECT_TRUE(cache.DrawBackgroundGradient(*printer, gdi::Rect{0, 0, 2400, 3200}, kWhite, kBlue));
  EXPECT_TRUE(log.Calls("StretchBlt").empty());
  EXPECT_TRUE(cache.HasBitmap());  // still made and kept
}

TEST_F(BackgroundCache, ABackgroundBeyondOneBitmapIsMadeSmallerAndStretched) {
  // 30000 x 30000 pixels are more than one bitmap may take: the bitmap is as
  // tall and as narrow as the budget asks (its columns are all alike) and is
  // stretched over the whole rectangle.
  EXPECT_TRUE(cache.DrawBackgroundGradient(*dc, gdi::Rect{0, 0, 30000, 30000}, kWhite, kBlue));
  const auto made = log.Calls("CreateCompatibleBitmap");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].args, (std::vector<int64_t>{2236, 30000, 1}));
  const auto blits = log.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].line, "StretchBlt 0 0 30000 30000 0 0 2236 30000 1");
  // An empty rectangle draws nothing and makes nothing.
  GradientCache empty;
  EXPECT_TRUE(empty.DrawBackgroundGradient(*dc, gdi::Rect{10, 10, 10, 500}, kWhite, kBlue));
  EXPECT_FALSE(empty.HasBitmap());
}

TEST(GradientCacheSize, NarrowerFirstThenLowerWithinTheBudgetAndTheSideLimit) {
  struct Case {
    int32_t width, height;
    GradientCache::Size size;
  };
  const Case cases[] = {
      {1024, 768, {1024, 768}},   {12800, 9600, {6990, 9600}},  // a slide at 1200 dpi
      {40000, 100, {32767, 100}}, {10, 100000, {10, 32767}},   {32767, 32767, {2048, 32767}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GradientCache::BitmapSize(c.width, c.height), c.size) << c.width << "x" << c.height;
    EXPECT_LE(int64_t{c.size.width} * c.size.height, gdi::kPixelBudget);
  }
}

TEST(VectorGradients, ShapesAndBackgroundsGetOneShadingEach) {
  // A device that paints gradients itself (PDF, SVG) is asked for a shape's
  // gradient once, whatever its height, and so is a background's bitmap: rows
  // or bands of one colour would leave seams between them in viewers that
  // smooth the edges of what they fill.
  gdi::TraceLog log;
  gdi::TraceOptions vector;
  vector.shadeBlendCaps = gdi::kSbGradRect;
  auto dc = gdi::CreateTraceDC(log, vector);
  auto region = gdi::Region::FromRect(gdi::Rect{10, 20, 30, 724});
  {
    gdi::ClipGuard clip(*dc, *region);
    FillRegionGradient(*dc, *region, kBlack, kRed);
  }
  EXPECT_TRUE(log.Calls("FillRect").empty());
  const auto shadings = log.Calls("GradientFill");
  ASSERT_EQ(shadings.size(), 1u);
  EXPECT_EQ(shadings[0].line, "GradientFill 10 20 30 724 #000000 #ff0000 | clip 10 20 30 724");

  log.Clear();
  GradientCache cache;
  ASSERT_TRUE(cache.DrawBackgroundGradient(*dc, gdi::Rect{0, 0, 200, 600}, kBlack, kRed));
  // Into the bitmap: the one shading, no rows.
  EXPECT_EQ(FillLines(log, "mem1"), std::vector<std::string>{});
  std::vector<std::string> bitmap;
  for (const auto& r : log.Records())
    if (r.context == "mem1" && r.call == "GradientFill") bitmap.push_back(r.line);
  EXPECT_EQ(bitmap, std::vector<std::string>{"mem1: GradientFill 0 0 200 600 #000000 #ff0000"});
}

}  // namespace
}  // namespace qsx::player

// --- on pixels ----------------------------------------------------------------------

namespace qsx::player {
namespace {

struct Canvas {
  explicit Canvas(int32_t width, int32_t height) : image(gdi::Image::Create(width, height)) {
    gdi::CairoOptions options;
    options.antialias = false;
    dc = gdi::CreateImageDC(*image, options);
  }
  gdi::ColorRef At(int32_t x, int32_t y) const { return image->PixelAt(x, y); }
  std::unique_ptr<gdi::Image> image;
  std::unique_ptr<gdi::DeviceContext> dc;
};

TEST(GradientPixels, ShapeRowsInsideTheClipOnly) {
  Canvas canvas(40, 10);
  auto region = gdi::Region::FromRect(gdi::Rect{10, 2, 30, 6});
  {
    gdi::ClipGuard clip(*canvas.dc, *region);
    FillRegionGradient(*canvas.dc, *region, kBlack, kRed);
  }
  const uint8_t reds[] = {0, 63, 127, 191};
  for (int32_t row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(canvas.At(10, 2 + row), gdi::Rgb(reds[row], 0, 0));
    EXPECT_EQ(canvas.At(29, 2 + row), gdi::Rgb(reds[row], 0, 0));
  }
  EXPECT_EQ(canvas.At(9, 3), kWhite);
  EXPECT_EQ(canvas.At(30, 3), kWhite);
  EXPECT_EQ(canvas.At(20, 6), kWhite);
}

TEST(GradientPixels, BackgroundShowsTheWholeGradientFromTheTopOfItsRectangle) {
  Canvas canvas(200, 200);
  GradientCache cache;
  ASSERT_TRUE(cache.DrawBackgroundGradient(*canvas.dc, gdi::Rect{20, 50, 120, 54}, kBlack, kRed));
  const uint8_t reds[] = {0, 63, 127, 191};
  for (int32_t row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(canvas.At(20, 50 + row), gdi::Rgb(reds[row], 0, 0));
    EXPECT_EQ(canvas.At(119, 50 + row), gdi::Rgb(reds[row], 0, 0));
  }
  EXPECT_EQ(canvas.At(20, 49), kWhite);
  EXPECT_EQ(canvas.At(19, 50), kWhite);
  EXPECT_EQ(canvas.At(120, 50), kWhite);
  EXPECT_EQ(canvas.At(20, 54), kWhite);
}

TEST(GradientPixels, ABackgroundBeyondOneBitmapIsStillThere) {
  // A slide of 20000 x 4000 pixels (as a window scrolled over a very wide
  // view, or a page at a high resolution has): its background bitmap would
  // be over the pixel budget; it is made narrower and stretched.
  Canvas canvas(100, 100);
  GradientCache cache;
  ASSERT_TRUE(cache.DrawBackgroundGradient(*canvas.dc, gdi::Rect{0, 0, 20000, 4000}, kBlack, kRed));
  EXPECT_EQ(canvas.At(50, 50), gdi::Rgb(3, 0, 0));  // 50 x 255 / 4000
  EXPECT_EQ(canvas.At(99, 99), gdi::Rgb(6, 0, 0));
  EXPECT_EQ(canvas.At(0, 0), kBlack);
}

TEST(GradientPixels, LaterSlidesGetTheCachedBitmapOrTheirOwnColours) {
  GradientCache cache;
  const gdi::Rect slide{0, 0, 64, 48};
  Canvas first(64, 48), same(64, 48), other(64, 48);
  ASSERT_TRUE(cache.DrawBackgroundGradient(*first.dc, slide, kWhite, kBlue));
  ASSERT_TRUE(cache.DrawBackgroundGradient(*same.dc, slide, kWhite, kBlue));
  ASSERT_TRUE(cache.DrawBackgroundGradient(*other.dc, slide, kRed, kBlack));
  for (int32_t y : {0, 20, 47}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(same.At(30, y), first.At(30, y));
  }
  EXPECT_EQ(first.At(0, 0), kWhite);
  EXPECT_EQ(first.At(0, 47), gdi::Rgb(5, 5, 255));  // 255 - 47 * 255 / 48, stepped
  EXPECT_EQ(other.At(0, 0), kRed);
  EXPECT_EQ(other.At(0, 47), gdi::Rgb(5, 0, 0));
}

}  // namespace
}  // namespace qsx::player
