/*
 * Plays text records into image device contexts and judges the result by the pixels that changed,
 * with no stored picture to compare against. The parameterised test fills a TextState and a
 * TextContext, hands them with a record to PlayTextRecord, and sorts the non-white pixels by
 * whether they lie in an allowed rectangle. The last test plays one coloured run and sorts the
 * pixels by colour instead. Both depend on a new image being white before anything is drawn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/devices.h"
#include "support/text_data.h"
#include "text/format2_text.h"

namespace qsx::text {
namespace {

using namespace test;  // NOLINT: the data writers

constexpr gdi::ColorRef kWhite = 0xFFFFFF;

// Non-white pixels inside and outside `frame`.
struct Ink {
  int inside = 0;
  int outside = 0;
};

// The frame is half-open, as GDI rectangles are: with 40 to 280 across, a pixel at x = 279 is
// inside and one at x = 280 is outside.
Ink CountInk(const gdi::Image& image, const gdi::Rect& frame) {
  Ink ink;
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      // The comparison is exact, so even the faintest smoothed edge pixel counts as ink.
      if (image.PixelAt(x, y) == kWhite) continue;
      const bool in = x >= frame.left && x < frame.right && y >= frame.top && y < frame.bottom;
      (in ? ink.inside : ink.outside) += 1;
    }
  }
  return ink;
}

struct PixelCase {
  const char* name;
  Bytes data;
  // Degrees in 16.16 fixed point: the quarter turn below is 90 << 16.
  int32_t angle;
  // Where ink may fall: the frame for unrotated text, which DrawText clips to
  // its line boxes; rotated text reaches from the frame's corner.
  gdi::Rect allowed;
};

class TextPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TextPixels, InkFallsInsideTheFrameOnly) {
  const PixelCase& c = GetParam();
  auto image = gdi::Image::Create(320, 240);
  ASSERT_NE(image, nullptr);
  auto dc = gdi::CreateImageDC(*image);
  TextState state;
  state.textSize = 300;  // 30 points at scale 2: two lines fit the frame
  state.textScaleY = 0x10000;
  state.textColor = gdi::Rgb(0, 0, 200);
  std::snprintf(state.textFace, sizeof state.textFace, "%s", "Times New Roman");
  state.textFrame = gdi::Rect{40, 60, 280, 200};
  TextContext context{dc.get(), 2.0f, c.angle, 2, state, nullptr};
  ASSERT_TRUE(PlayTextRecord(context, c.data));

  const Ink ink = CountInk(*image, c.allowed);
  // A record that drew nothing would meet the outside check too, so some ink inside is demanded as
  // well.
  EXPECT_GT(ink.inside, 20) << c.name;
  EXPECT_EQ(ink.outside, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Records, TextPixels,
    ::testing::Values(
        PixelCase{"one line", Text("Hello"), 0, gdi::Rect{40, 60, 280, 200}},
        PixelCase{"centred and right-aligned lines",
                  Cat({Justify(2), Text("Mid"), {0xCC}, Tab(0x80), Text("Right")}), 0,
                  gdi::Rect{40, 60, 280, 200}},
        // Wider than the frame: clipped at its right edge.
        PixelCase{"line wider than the frame", Text("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
                  0, gdi::Rect{40, 60, 280, 200}},
        PixelCase{"extended characters in a fallback face",
                  Cat({Extended(0x41, 1), Extended(0x10, 3), Extended(0x41, 12)}), 0,
                  gdi::Rect{40, 60, 280, 200}},
        // Baseline on the frame's top-left corner, drawn upward for 90 degrees.
        PixelCase{"rotated a quarter turn", Text("Up"), 90 << 16, gdi::Rect{0, 0, 90, 70}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, so "one line" becomes
      // "one_line". Two cases must not end up with the same name.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(TextPixels, RunColourIsTheColourDrawn) {
  auto image = gdi::Image::Create(200, 100);
  ASSERT_NE(image, nullptr);
  gdi::CairoOptions options;
  // Smoothed edges would blend red with white, and those blends would be counted as other colours.
  options.antialias = false;
  auto dc = gdi::CreateImageDC(*image, options);
  TextState state;
  state.textSize = 1200;
  state.textScaleY = 0x10000;
  state.textFrame = gdi::Rect{0, 0, 200, 100};
  TextContext context{dc.get(), 2.0f, 0, 2, state, nullptr};
  ASSERT_TRUE(PlayTextRecord(context, Cat({Colour(0, 0xFF, 0, 0), Text("HH")})));
  int red = 0;
  int other = 0;
  for (int32_t y = 0; y < image->Height(); ++y) {
    for (int32_t x = 0; x < image->Width(); ++x) {
      const gdi::ColorRef p = image->PixelAt(x, y);
      if (p == gdi::Rgb(255, 0, 0)) {
        ++red;
      } else if (p != kWhite) {
        ++other;
      }
    }
  }
  EXPECT_GT(red, 50);
  EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace qsx::text
