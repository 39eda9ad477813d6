/*
 * Checks the runs that make up a line: text in its own font, style and colour, and gaps given in
 * inches. Sizes become device units through the run's page scale, with MulDiv doing the rounding
 * for fonts. Drawing puts the context's font and colour back, while drawing at a point leaves its
 * alignment changed. A text run keeps its first measured extent, so its text and font have to be
 * set before anything measures it.
 */
#include "text/text_run.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "platform/gdi/devices.h"
#include "text/print_scale.h"
#include "text/text_line.h"

namespace qsx::text {
namespace {

gdi::TraceOptions Dpi(int32_t dpi) {
  gdi::TraceOptions options;
  options.dpi = dpi;
  return options;
}

// 3 x 3 / 2 = 4.5 becomes 5, and -4.5 becomes -5. A zero divisor or a result beyond 32 bits gives
// -1, which is also a valid quotient, so the result alone does not reveal a refusal. Only the
// result has to fit: INT32_MAX x 2 / 2 is accepted although the product is larger.
TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit) {
  struct Case {
    int32_t a, b, c, expected;
  };
  const Case cases[] = {
      {12, 96, 72, 16},      {10, 96, 72, 13},
      {3, 3, 2, 5},          {-3, 3, 2, -5},
      {3, -3, 2, -5},        {-3, -3, -2, -5},
      {12, 300, 72, 50},     {1, 1, 0, -1},
      {INT32_MAX, 2, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
  }
}

// The height is minus the point size x dpi / 72: 12 points at 96 dpi give -16. In GDI a negative
// height means the character height without internal leading, so a negative point size yields a
// positive cell height.
TEST(TextRun, FontHeightIsTheCharacterHeightOfThePointSizeOnTheDevice) {
  struct Case {
    int32_t pointSize;
    int32_t dpi;
    int32_t height;
  };
  const Case cases[] = {
      {12, 96, -16},
      {12, 300, -50},
      {10, 96, -13},
      {9, 96, -12},
      {0, 96, 0},
      {-12, 96, 16},
      // Sizes from damaged files are held to kMaxRunPointSize.
      {1000000, 72, -kMaxRunPointSize},
      {INT32_MIN, 72, kMaxRunPointSize},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log, Dpi(c.dpi));
    TextRun run;
    run.pointSize = c.pointSize;
    // PageFont takes no context; the resolution reaches it through the page scale.
    run.page = PrintScale::Of(*dc);
    EXPECT_EQ(run.PageFont().height, c.height) << c.pointSize << " at " << c.dpi;
  }
}

TEST(TextRun, SetStyleTakesTheMaskedFlagsAndOnlyEverRaisesTheWeight) {
  struct Case {
    uint32_t flags;
    int32_t weightBefore;
    uint32_t italic, underline, strikeOut;
    int32_t weight;
  };
  // Each field keeps the masked bit itself, not 0 or 1: flags 0x1E give 2, 4 and 8, and bit 0x10
  // sets weight 700. Bit 0x01 has no effect, and a run already at 700 stays there without the bold
  // bit.
  const Case cases[] = {
      {0x00, 400, 0, 0, 0, 400},    {0x02, 400, 0x02, 0, 0, 400}, {0x04, 400, 0, 0x04, 0, 400},
      {0x08, 400, 0, 0, 0x08, 400}, {0x10, 400, 0, 0, 0, 700},    {0x1E, 400, 2, 4, 8, 700},
      {0x00, 700, 0, 0, 0, 700},    {0x01, 400, 0, 0, 0, 400},
  };
  for (const Case& c : cases) {
    TextRun run;
    run.weight = c.weightBefore;
    // Set beforehand to show that missing flags clear these fields, unlike the weight.
    run.italic = run.underline = run.strikeOut = 1;
    run.SetStyle(c.flags);
    EXPECT_EQ(run.italic, c.italic) << c.flags;
    EXPECT_EQ(run.underline, c.underline) << c.flags;
    EXPECT_EQ(run.strikeOut, c.strikeOut) << c.flags;
    EXPECT_EQ(run.weight, c.weight) << c.flags;
  }
}

TEST(TextRun, DrawUsesItsOwnFontAndColourAndPutsTheContextBack) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  dc->SetTextColor(gdi::Rgb(0, 128, 0));
  // Compared by pointer later: the same font object must be selected again, not merely an equal
  // one.
  const gdi::Font* fontBefore = dc->CurrentFont();

  TextRun run;
  run.pointSize = 12;
  run.faceName = "Alpha";
  run.weight = kWeightBold;
  run.italic = 1;
  run.runColor = gdi::Rgb(255, 0, 0);
  run.escapement = 450;
  run.SetText("Hi");
  gdi::Size extent;
  EXPECT_EQ(run.Draw(dc.get(), gdi::Rect{10, 20, 300, 60}, 0x28, &extent), 0);

  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{10, 20, 300, 60, 0x28}));
  EXPECT_EQ(calls[0].text, "Hi");
  EXPECT_NE(calls[0].line.find("font \"Alpha\"->"), std::string::npos) << calls[0].line;
  // 12 points at 96 dpi are 12 x 96 / 72 = 16 pixels, hence -16.
  EXPECT_NE(calls[0].line.find(" -16 w700 i1 u0 s0 e450 "), std::string::npos) << calls[0].line;
  EXPECT_NE(calls[0].line.find("color #ff0000"), std::string::npos) << calls[0].line;

  EXPECT_EQ(dc->CurrentFont(), fontBefore);
  EXPECT_EQ(dc->GetTextColor(), gdi::Rgb(0, 128, 0));
  EXPECT_GT(extent.cx, 0);
  EXPECT_GT(extent.cy, 0);
  EXPECT_EQ(run.cachedExtent.cx, -1);  // drawing does not measure for the cache
}

// The run's colour is left at its default, 0, which means no colour of its own. Black has the same
// value, so a run set to black also takes the context's colour.
TEST(TextRun, ColourZeroDrawsInTheContextsColour) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  dc->SetTextColor(gdi::Rgb(0, 0, 255));
  TextRun run;
  run.SetText("x");
  run.Draw(dc.get(), gdi::Rect{0, 0, 100, 20}, 0x28, nullptr);
  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].line.find("color #0000ff"), std::string::npos) << calls[0].line;
}

TEST(TextRun, DrawAtPointAlignsByTheFormatAndLeavesTheAlignmentSet) {
  struct Case {
    uint32_t format;
    uint32_t align;
  };
  // Single line (0x20) gives baseline alignment, 24, with or without bottom (0x08); bottom alone
  // gives 8. Centre adds 6 and right adds 2, and centre wins when both are set, as 0x03 shows. So
  // 0x21 becomes 24 + 6 = 30.
  const Case cases[] = {
      {0x28, 24}, {0x20, 24}, {0x08, 8},  {0x00, 0},  {0x01, 6},
      {0x02, 2},  {0x03, 6},  {0x21, 30}, {0x0A, 10}, {0x29, 30},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log);
    TextRun run;
    run.SetText("A");
    gdi::Size extent;
    EXPECT_EQ(run.DrawAtPoint(dc.get(), gdi::Rect{40, 70, 10, 10}, c.format, &extent), 0);
    const auto calls = log.Calls("TextOut");
    ASSERT_EQ(calls.size(), 1u);
    // Only the left and top of the box are used; its right and bottom of 10 lie before the point
    // and change nothing.
    EXPECT_EQ(calls[0].args, (std::vector<int64_t>{40, 70}));
    EXPECT_NE(calls[0].line.find("align " + std::to_string(c.align) + " "), std::string::npos)
        << c.format << ": " << calls[0].line;
    EXPECT_EQ(dc->GetTextAlign(), c.align);
  }
}

TEST(TextRun, ExtentIsMeasuredOnceOnTheFirstContextItMeets) {
  gdi::TraceLog log;
  auto screen = gdi::CreateTraceDC(log, Dpi(96));
  auto printer = gdi::CreateTraceDC(log, Dpi(600));
  TextRun run;
  run.pointSize = 12;
  run.SetText("Hello");

  gdi::Size extent{5, 5};
  // A width of -1 marks the cache as unmeasured, and it is copied out even without a context.
  run.GetExtent(nullptr, &extent);  // nothing to measure on: the unmeasured cache
  EXPECT_EQ(extent, (gdi::Size{-1, 0}));

  run.GetExtent(screen.get(), &extent);
  {
    gdi::SelectionGuard<gdi::Font> same(*screen, std::make_unique<gdi::Font>(run.PageFont()));
    EXPECT_EQ(extent, screen->GetTextExtent("Hello"));
  }
  const gdi::Size first = extent;
  EXPECT_EQ(run.cachedExtent, first);

  // Neither new text nor another device clears the cache: the longer text on the 600 dpi printer
  // still reports the first extent.
  run.SetText("Hello, longer");
  run.GetExtent(printer.get(), &extent);
  EXPECT_EQ(extent, first);
  EXPECT_TRUE(log.Records().empty());  // measuring draws nothing
}

TEST(SpaceRun, WidthIsTheTruncatedInchesAtTheHorizontalResolution) {
  struct Case {
    double inches;
    int32_t dpi;
    int32_t width;
  };
  // 0.01 x 96 = 0.96 is cut to 0 and 0.999 x 100 = 99.9 to 99. Negative gaps are kept, which moves
  // what follows to the left, and huge ones stop at kMaxTextCoordinate.
  const Case cases[] = {
      {1.5, 96, 144},   {1.5, 300, 450}, {0.01, 96, 0},
      {0.999, 100, 99}, {-0.5, 96, -48}, {1e30, 96, kMaxTextCoordinate},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log, Dpi(c.dpi));
    SpaceRun gap;
    gap.inches = c.inches;
    gap.page = PrintScale::Of(*dc);
    gdi::Size extent{7, 7};
    gap.GetExtent(dc.get(), &extent);
    EXPECT_EQ(extent, (gdi::Size{c.width, 0})) << c.inches << " at " << c.dpi;
    // Reset so that Draw has to report the width itself.
    extent = gdi::Size{7, 7};
    EXPECT_EQ(gap.Draw(dc.get(), gdi::Rect{}, 0x28, &extent), 0);
    EXPECT_EQ(extent, (gdi::Size{c.width, 0}));
    EXPECT_TRUE(log.Records().empty());
  }
}

// Draw returns 1 here instead of 0, and the caller's extent stays untouched, whereas a text run
// without a context overwrites it with its cache.
TEST(SpaceRun, WithoutAContextDoesNothing) {
  SpaceRun gap;
  gap.inches = 1.0;
  gdi::Size extent{7, 7};
  EXPECT_EQ(gap.Draw(nullptr, gdi::Rect{}, 0x28, &extent), 1);
  gap.GetExtent(nullptr, &extent);
  EXPECT_EQ(extent, (gdi::Size{7, 7}));
}

}  // namespace
}  // namespace qsx::text
