#include "document/slide_drawer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_data.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::Format2Figure;
using test::Obj;
using test::Rec;
using test::ShowBuilder;
using test::Slide;

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;
const gdi::Rect kSlide{0, 0, kWidth, kHeight};

enum : uint8_t { kRgb24 = 8, kRaw = 0 };

Rec Bitmap(int16_t side, uint8_t seed) {
  Bytes pixels(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * seed);
  return Rec(player::kRecBitmap).U16(side).U16(side).U8(kRgb24).U8(kRaw).Bytes(pixels);
}

Rec TextBox(int16_t bottom, const std::string& words) {
  using namespace test;
  return Rec(player::kRecTextInFrame)
      .Object(Obj())
      .Point(50, bottom)
      .Point(950, static_cast<int16_t>(bottom + 200))
      .Child(Rec(player::kRecTextData)
                 .Bytes(Cat({Typeface("Arial"), FontSize(120), Colour(0, 0x20, 0x40, 0x80),
                             Words(words)})));
}

// Slides that use what the device layer shares between threads: fonts (text),
// gradients and backgrounds, bitmaps. Slide 2's bitmap lies outside any image
// box: it is drawn where the last image box was, which is slide 1's box when
// one player draws slide 1 and then slide 2.
Bytes Show() {
  ShowBuilder show;
  for (int k = 0; k < 3; ++k) {
    Format2Figure f;
    f.Header({0, 0, 1000, 750});
    f.Add(Rec(player::kRecFill)
              .Class(player::kBackgroundClass)
              .U8(1)
              .U16(2)
              .Color(0x402000 + 0x30 * static_cast<uint32_t>(k))
              .Color(0xE0F0FF));
    f.Add(Rec(player::kRecImageState).U8(0).U32(0));
    f.Add(Rec(player::kRecFill).U8(1).U16(2).Color(0x0000FF).Color(0x00FF00));
    f.Add(test::Ellipse(Obj(), {500, 375}, {static_cast<int16_t>(200 + 50 * k), 150}));
    f.Add(TextBox(500, "Slide " + std::to_string(k + 1) + " of three"));
    if (k == 0) {
      f.Add(Rec(player::kRecImageBox)
                .Object(Obj())
                .Point(600, 50)
                .Point(900, 300)
                .Child(Bitmap(16, 7)));
    } else if (k == 1) {
      f.Add(Bitmap(16, 11));
    }
    f.End();
    show.AddFigure(ShowTableId::kFigures7, Figure(f.Records()));
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(k)));
  }
  return show.Build();
}

std::vector<std::string> TraceOf(SlideDrawer& drawer, int32_t index) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {kWidth, kHeight, 96, gdi::kRcStretchBlt});
  EXPECT_EQ(drawer.DrawSlide(*dc, index, kSlide), 0);
  return log.Lines();
}

std::vector<uint32_t> PixelsOf(SlideDrawer& drawer, int32_t index) {
  auto image = gdi::Image::Create(kWidth, kHeight);
  {
    auto dc = gdi::CreateImageDC(*image);
    EXPECT_EQ(drawer.DrawSlide(*dc, index, kSlide), 0);
  }
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(image->PixelAt(x, y));
  return pixels;
}

class SlideDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = Show();
    ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  }
  Bytes data;
  ShowDocument document;
};

TEST_F(SlideDrawerTest, EachSlideComesOutAsTheDocumentDrawsItFirst) {
  for (int32_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    ShowDocument fresh;
    ASSERT_EQ(fresh.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log, {kWidth, kHeight, 96, gdi::kRcStretchBlt});
    ASSERT_EQ(fresh.DrawSlide(*dc, index, kSlide), 0);
    SlideDrawer drawer(document);
    EXPECT_EQ(TraceOf(drawer, index), log.Lines());
    // The slides hold what the drawers share: text, and a bitmap on slide 1
    // (slide 2's has no image box before it on its slide).
    EXPECT_EQ(log.Calls("DrawText").size(), 1u);
    EXPECT_EQ(log.Calls("StretchDIBits").size(), index == 0 ? 1u : 0u);
  }
}

TEST_F(SlideDrawerTest, ASlideDoesNotDependOnTheSlidesDrawnBeforeIt) {
  SlideDrawer drawer(document);
  const std::vector<std::string> alone = TraceOf(drawer, 1);
  TraceOf(drawer, 0);
  EXPECT_EQ(TraceOf(drawer, 1), alone);

  // The document's own driver carries slide 1's image box into slide 2.
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {kWidth, kHeight, 96, gdi::kRcStretchBlt});
  ASSERT_EQ(document.DrawSlide(*dc, 0, kSlide), 0);
  log.Clear();
  ASSERT_EQ(document.DrawSlide(*dc, 1, kSlide), 0);
  EXPECT_NE(log.Lines(), alone);
}

TEST_F(SlideDrawerTest, PrintPageFillsTheDevice) {
  SlideDrawer drawer(document);
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log, {kWidth, kHeight, 96, gdi::kRcStretchBlt});
  EXPECT_EQ(drawer.PrintPage(*dc, 2), 0);
  EXPECT_EQ(log.Lines(), TraceOf(drawer, 1));
  for (int32_t page : {0, 4}) EXPECT_EQ(drawer.PrintPage(*dc, page), 2) << page;
}

TEST_F(SlideDrawerTest, ThreadsDrawingOneShowGiveWhatOneThreadGives) {
  // Under ThreadSanitizer this is the check that the fonts, cairo and the
  // gradient cache may be used by several drawers at once.
  SlideDrawer one(document);
  std::vector<std::vector<uint32_t>> expected;
  for (int32_t index = 0; index < 3; ++index) expected.push_back(PixelsOf(one, index));

  constexpr int kThreads = 4;
  std::vector<std::vector<std::vector<uint32_t>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SlideDrawer drawer(document);
      got[t].resize(3);
      // Each thread in another order, several times over.
      for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3; ++i) {
          const int32_t index = (i + t) % 3;
          got[t][index] = PixelsOf(drawer, index);
        }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (int32_t index = 0; index < 3; ++index)
      EXPECT_TRUE(got[t][index] == expected[index]) << "thread " << t << ", slide " << index;
}

}  // namespace
}  // namespace qsx

namespace qsx {
namespace {

TEST_F(SlideDrawerTest, ADrawerKeepsItsShowWhenTheDocumentLoadsAnother) {
  SlideDrawer before(document);
  const std::vector<std::string> first = TraceOf(before, 0);
  SlideDrawer drawer(document);
  ShowBuilder other;
  other.AddSlide(Slide());
  const Bytes otherData = other.Build();
  ASSERT_EQ(document.LoadFromMemory(otherData.data(), otherData.size()), kStatusLoaded);
  data.assign(data.size(), 0);  // nor does it need the bytes it was loaded from
  EXPECT_EQ(TraceOf(drawer, 0), first);
  // A drawer made now draws the show loaded now: one slide.
  SlideDrawer now(document);
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  EXPECT_EQ(now.DrawSlide(*dc, 1, kSlide), 2);
}

}  // namespace
}  // namespace qsx
