/*
 * Checks how lines of text runs are measured, aligned, stacked and then drawn or handed to a sink.
 * Most tests build lines of fixed-size runs that note the box they are given, so the arithmetic
 * can be checked without fonts; the others use real text runs and read the calls recorded by a
 * trace device. A line's height moves the next line down, and its width sets the slack by which
 * alignment shifts its first run. The text angle and the generation in the context choose between
 * DrawText with a box and TextOut at a point.
 */
#include "text/text_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/text_data.h"
#include "text/print_scale.h"
#include "text/text_line.h"
#include "text/text_run.h"

namespace qsx::text {
namespace {

using test::FixedRun;

// Centring adds half the slack, cut to a whole number: 201 / 2 = 100 moves x from 50 to 150.
// Alignment values 1 and 4 behave like left, and zero or negative slack leaves x alone, so a line
// that is too wide starts at the frame's left edge.
TEST(AlignOffset, MovesByTheSlackOnlyWhenThereIsSome) {
  struct Case {
    int16_t alignment;
    int32_t slack;
    int32_t x;
  };
  const Case cases[] = {
      {kAlignCentre, 200, 150},
      {kAlignCentre, 201, 150},
      {kAlignRight, 200, 250},
      {kAlignLeft, 200, 50},
      {1, 200, 50},
      {4, 200, 50},
      {kAlignCentre, 0, 50},
      {kAlignRight, -40, 50},
      {kAlignCentre, -40, 50},
  };
  for (const Case& c : cases) {
    int32_t x = 50;
    AlignOffset(c.alignment, x, c.slack);
    EXPECT_EQ(x, c.x) << c.alignment << " " << c.slack;
  }
}

TEST(TextLine, MeasuresTheTallestRunAndTheSumOfTheWidths) {
  struct Case {
    std::vector<gdi::Size> runs;
    int32_t height;
    int32_t width;
  };
  const Case cases[] = {
      {{}, kEmptyLineHeight, 0},
      {{{30, 20}, {40, 12}}, 20, 70},
      {{{50, 0}}, kEmptyLineHeight, 50},  // a gap alone does not give the line a height
      {{{kMaxTextCoordinate, 10}, {kMaxTextCoordinate, 10}}, 10, kMaxTextCoordinate},
  };
  for (const Case& c : cases) {
    TextLine line;
    for (const gdi::Size& s : c.runs) line.runs.push_back(std::make_unique<FixedRun>(s.cx, s.cy));
    // Starting at -1 shows that Measure writes both results even for a line without runs.
    int32_t height = -1;
    int32_t width = -1;
    line.Measure(nullptr, height, width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(width, c.width);
  }
}

TEST(TextLine, AnEmptyLineIsAsHighOnPaperAsOnTheView) {
  // 18 pixels of the view: 18 x D / 96 dots on a printer of D dots per inch.
  struct Case {
    int32_t dpi;
    bool printing;
    int32_t height;
  };
  // Halves round up: 18 x 72 / 96 = 13.5 gives 14, and 18 x 600 / 96 = 112.5 gives 113. A 300 dpi
  // screen keeps the 18 pixels because it shows the view unenlarged.
  const Case cases[] = {
      {96, false, 18}, {300, false, 18}, {72, true, 14},   {96, true, 18},
      {150, true, 28}, {300, true, 56},  {600, true, 113}, {1200, true, 225},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    gdi::TraceOptions options;
    options.dpi = c.dpi;
    options.printing = c.printing;
    const auto dc = gdi::CreateTraceDC(log, options);
    TextLine line;
    // The line has its own scale, which has to be set before measuring; a default one is that of a
    // 96 dpi screen.
    line.page = PrintScale::Of(*dc);
    int32_t height = -1;
    int32_t width = -1;
    line.Measure(dc.get(), height, width);
    EXPECT_EQ(height, c.height) << c.dpi << (c.printing ? " printing" : "");
  }
}

// Lines of fixed-size runs whose drawing boxes are noted.
struct Layout {
  // The runs hold a pointer to this vector and write to it when drawn, so a Layout must stay where
  // it is once it has lines. Declared before the lines, it also outlives them.
  std::vector<gdi::Rect> drawn;
  TextLineList lines;

  TextLine& Line(int16_t alignment, const std::vector<gdi::Size>& runs) {
    lines.push_back(std::make_unique<TextLine>());
    lines.back()->alignment = alignment;
    for (const gdi::Size& s : runs)
      lines.back()->runs.push_back(std::make_unique<FixedRun>(s.cx, s.cy, &drawn));
    return *lines.back();
  }
};

TEST(DrawTextLines, StacksLinesByTheirOwnHeights) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  TextState state;
  // After the text angle (0) and the generation (2) come the shared state and the sink. A null
  // sink means the lines are drawn.
  TextContext context{dc.get(), 1.0f, 0, 2, state, nullptr};
  Layout layout;
  layout.Line(kAlignLeft, {{40, 20}});
  layout.Line(kAlignLeft, {});
  layout.Line(kAlignLeft, {{40, 30}});
  EXPECT_TRUE(DrawTextLines(context, 5, 10, 400, 11, layout.lines));
  // 10-30, then 18 for the empty line (30-48), then 48-78; the frame's bottom
  // does not clip.
  EXPECT_EQ(layout.drawn, (std::vector<gdi::Rect>{{5, 10, 400, 30}, {5, 48, 400, 78}}));
}

// The slack is 300 less the line width. At width 100 it is 200, so centre starts at 50 + 100 = 150
// and right at 50 + 200 = 250; at width 350 it is -50 and the line stays at 50.
TEST(DrawTextLines, AlignsEachLineInTheFrameAndAdvancesByTheRunWidths) {
  struct Case {
    int16_t alignment;
    int32_t lineWidth;
    int32_t firstX;
  };
  // Frame 300 wide from x 50.
  const Case cases[] = {
      {kAlignLeft, 100, 50},  {kAlignCentre, 100, 150}, {kAlignRight, 100, 250},
      {kAlignRight, 350, 50}, {kAlignCentre, 350, 50},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log);
    TextState state;
    TextContext context{dc.get(), 1.0f, 0, 2, state, nullptr};
    Layout layout;
    layout.Line(c.alignment, {{c.lineWidth - 30, 16}, {30, 16}});
    DrawTextLines(context, 50, 0, 350, 100, layout.lines);
    ASSERT_FALSE(layout.drawn.empty());
    // The box reaches to the frame's right edge, 350, not to the end of the run.
    EXPECT_EQ(layout.drawn[0], (gdi::Rect{c.firstX, 0, 350, 16})) << c.alignment;
    // For the 350 wide line this is 50 + 320 = 370, past the frame's edge at 350, so the second
    // run gets no box.
    const int32_t secondX = c.firstX + c.lineWidth - 30;
    if (secondX < 350) {
      ASSERT_EQ(layout.drawn.size(), 2u);
      EXPECT_EQ(layout.drawn[1].left, secondX);
    } else {
      EXPECT_EQ(layout.drawn.size(), 1u);  // starts past the frame: clipped away
    }
  }
}

TEST(DrawTextLines, SkipsRunsOutsideWhatIsVisibleAndBoxesPastTheRightEdge) {
  gdi::TraceLog log;
  gdi::TraceOptions options;
  options.width = 400;
  options.height = 300;
  auto dc = gdi::CreateTraceDC(log, options);
  TextState state;
  TextContext context{dc.get(), 1.0f, 0, 2, state, nullptr};
  Layout layout;
  layout.Line(kAlignLeft, {{80, 20}, {80, 20}, {80, 20}});  // the third starts at the edge
  layout.Line(kAlignLeft, {{80, 400}});                     // ends below the device: visible
  layout.Line(kAlignLeft, {{80, 20}});                      // starts below it: not visible
  // The frame's bottom of 0 hides nothing; down the page only the device's 300 rows count. The
  // second line spans 20 to 420 and is drawn whole, while the third starts at 420 and is skipped.
  DrawTextLines(context, 0, 0, 160, 0, layout.lines);
  EXPECT_EQ(layout.drawn,
            (std::vector<gdi::Rect>{{0, 0, 160, 20}, {80, 0, 160, 20}, {0, 20, 160, 420}}));
}

TEST(DrawTextLines, DrawsTransparentlyAndPutsTheBackgroundModeBack) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  // The mode must start out opaque, or the last check could not tell a restored mode from one left
  // transparent.
  ASSERT_EQ(dc->GetBkMode(), gdi::kOpaque);
  TextState state;
  TextContext context{dc.get(), 1.0f, 0, 2, state, nullptr};
  TextLineList lines;
  lines.push_back(std::make_unique<TextLine>());
  auto run = std::make_unique<TextRun>();
  run->SetText("A");
  lines[0]->runs.push_back(std::move(run));
  DrawTextLines(context, 0, 0, 200, 100, lines);
  const auto calls = log.Calls("DrawText");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].line.find(" bk 1"), std::string::npos) << calls[0].line;
  EXPECT_EQ(dc->GetBkMode(), gdi::kOpaque);
}

TEST(DrawTextLines, RotatedAndFormatOneTextIsDrawnAtTheLinesTopEdge) {
  struct Case {
    int32_t textAngle;
    int32_t generation;
    const char* call;
  };
  const Case cases[] = {
      {0, 2, "DrawText"},
      {90 << 16, 2, "TextOut"},
      {0, 1, "TextOut"},
      {1, 2, "TextOut"},
  };
  for (const Case& c : cases) {
    gdi::TraceLog log;
    auto dc = gdi::CreateTraceDC(log);
    TextState state;
    TextContext context{dc.get(), 1.0f, c.textAngle, c.generation, state, nullptr};
    TextLineList lines;
    for (int i = 0; i < 2; ++i) {
      lines.push_back(std::make_unique<TextLine>());
      auto run = std::make_unique<TextRun>();
      run->SetText(i == 0 ? "A" : "B");
      lines.back()->runs.push_back(std::move(run));
      // The gap draws nothing itself, so two lines leave exactly two records.
      lines.back()->runs.push_back(std::make_unique<SpaceRun>());
    }
    DrawTextLines(context, 30, 40, 300, 400, lines);
    ASSERT_EQ(log.Records().size(), 2u) << c.call;
    const auto first = log.Records()[0];
    const auto second = log.Records()[1];
    EXPECT_EQ(first.call, c.call);
    EXPECT_EQ(second.call, c.call);
    gdi::Size measured;
    // The extent was stored during layout, so this call returns the very height the lines were
    // stacked by.
    lines[0]->runs[0]->GetExtent(dc.get(), &measured);  // as cached while laying out
    const int32_t lineHeight = measured.cy;
    if (std::string(c.call) == "TextOut") {
      // TextOut gets only the line's left and top, with no right edge or bottom. DrawText below
      // gets the full box, whose bottom is the top plus the line's height.
      EXPECT_EQ(first.args, (std::vector<int64_t>{30, 40}));
      EXPECT_EQ(second.args[1], first.args[1] + lineHeight);
      EXPECT_NE(first.line.find("align 24 "), std::string::npos) << first.line;
    } else {
      EXPECT_EQ(first.args, (std::vector<int64_t>{30, 40, 300, 40 + lineHeight, 0x28}));
      EXPECT_EQ(second.args[1], 40 + lineHeight);
    }
  }
}

// A sink in the context replaces drawing altogether: it receives the frame unchanged together with
// the lines, and the device sees no call.
TEST(DrawTextLines, WithASinkHandsTheLinesOverAndDrawsNothing) {
  gdi::TraceLog log;
  auto dc = gdi::CreateTraceDC(log);
  TextState state;
  test::KeepingSink sink;
  TextContext context{dc.get(), 1.0f, 0, 2, state, &sink};
  TextLineList lines;
  lines.push_back(std::make_unique<TextLine>());
  auto run = std::make_unique<TextRun>();
  run->SetText("A");
  lines[0]->runs.push_back(std::move(run));
  DrawTextLines(context, 1, 2, 3, 4, lines);
  EXPECT_TRUE(log.Records().empty());
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].frame, (gdi::Rect{1, 2, 3, 4}));
  EXPECT_EQ(sink.records[0].Texts(), (std::vector<std::vector<std::string>>{{"A"}}));
}

}  // namespace
}  // namespace qsx::text
