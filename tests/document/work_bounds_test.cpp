// Drawing one slide is bounded whatever its entries, figures and records ask:
// the shows of hostile files, small, against a budget sized to them. Time is
// read from the budget's report and the calls that reach the device, never
// from a clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/row_raster.h"
#include "platform/gdi/work_budget.h"
#include "player/play_warning.h"
#include "support/show_builder.h"
#include "support/text_data.h"
#include "support/work_cases.h"

namespace qsx {
namespace {

using test::Bytes;

constexpr gdi::Rect kScreen{0, 0, 1024, 768};

class WorkBounds : public ::testing::Test {
 protected:
  void Load(Bytes bytes, int64_t units) {
    data = std::move(bytes);
    ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
    document.SetWorkBudget(units);
  }
  // Draws slide 1 on a trace device of the screen's size; the calls that
  // reached it are in `log`.
  void DrawOnTrace() {
    log.Clear();
    auto dc = gdi::CreateTraceDC(log, {kScreen.right, kScreen.bottom, 96, gdi::kRcStretchBlt});
    ASSERT_EQ(document.DrawSlide(*dc, 0, kScreen), 0);
  }
  size_t CallsNamed(const std::string& name) const { return log.Calls(name).size(); }

  Bytes data;
  ShowDocument document;
  gdi::TraceLog log;
};

// 500 entries naming one crowded star: each star is paid for, and the slide
// stops where the budget ends, wherever that is in its entries.
TEST_F(WorkBounds, AStarNamedByManyEntriesStopsTheSlideAtTheBudget) {
  Load(test::StarShow({.points = 2000, .entries = 500}), gdi::kSlideWorkUnits);
  DrawOnTrace();
  const WorkOverrun* overrun = document.Overrun(0);
  ASSERT_NE(overrun, nullptr);
  const size_t stars = CallsNamed("Polygon");
  EXPECT_GT(stars, 1u);
  EXPECT_LT(stars, 50u);
  // Drawing stopped at the entry whose star did not fit, and every star
  // before it was drawn.
  EXPECT_EQ(overrun->entry, static_cast<int32_t>(stars) + 1);
  EXPECT_EQ(overrun->taken.entries, overrun->entry);
  EXPECT_GT(overrun->refused.edgeRows, 0);
  EXPECT_EQ(overrun->limit, gdi::kSlideWorkUnits);

  // The next drawing of the slide starts afresh and stops at the same place,
  // and says so once: the slide, the entry and the figure it named.
  player::WarningList warnings;
  document.SetWarnings(&warnings);
  DrawOnTrace();
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  const player::PlayWarning& w = warnings.Warnings()[0];
  EXPECT_EQ(w.kind, player::WarningKind::kWorkBudget);
  EXPECT_EQ(w.slide, 0);
  EXPECT_EQ(w.table, static_cast<int64_t>(ShowTableId::kFigures7));
  EXPECT_EQ(w.item, 0);
  EXPECT_EQ(w.values, (std::array<int64_t, 4>{overrun->entry, gdi::kSlideWorkUnits}));
  document.SetWarnings(nullptr);
  EXPECT_EQ(CallsNamed("Polygon"), stars);
  ASSERT_EQ(document.Overruns().size(), 1u);
  EXPECT_EQ(document.Overruns()[0].entry, overrun->entry);
}

// The budget counts a slide as on the reference slide: the same slide stops
// at the same entry on every device, also where nothing is drawn (the text of
// `qsx text` and `qsx info`).
TEST_F(WorkBounds, ASlideStopsAtTheSameEntryOnEveryDevice) {
  Load(test::StarShow({.points = 2000, .entries = 500}), gdi::kSlideWorkUnits);
  DrawOnTrace();
  ASSERT_NE(document.Overrun(0), nullptr);
  const int32_t onScreen = document.Overrun(0)->entry;

  struct Case {
    const char* name;
    gdi::TraceOptions device;
  };
  const Case cases[] = {
      {"twice the size", {2048, 1536, 96, gdi::kRcStretchBlt}},
      {"a printer page at 300 dpi", {3200, 2400, 300, gdi::kRcStretchBlt, true}},
      {"a thumbnail", {256, 192, 96, gdi::kRcStretchBlt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gdi::TraceLog other;
    auto dc = gdi::CreateTraceDC(other, c.device);
    document.DrawSlide(*dc, 0, gdi::Rect{0, 0, c.device.width, c.device.height});
    ASSERT_NE(document.Overrun(0), nullptr);
    EXPECT_NEAR(document.Overrun(0)->entry, onScreen, 1);
  }

  test::KeepingSink sink;
  document.CollectSlideText(0, gdi::Size{1024, 768}, sink);
  ASSERT_NE(document.Overrun(0), nullptr);
  EXPECT_EQ(document.Overrun(0)->entry, onScreen);
}

// A gradient paints one call per row: 10,000 gradient rectangles, or one
// named 10,000 times, would be 7.7 million calls at this size. (A tenth of
// the budget keeps the trace small.)
TEST_F(WorkBounds, GradientRowsAreBoundedByTheBudget) {
  struct Case {
    const char* name;
    test::GradientCase show;
  };
  const Case cases[] = {
      {"10,000 rectangles in one figure", {.rectangles = 10000, .entries = 1}},
      {"one rectangle named 10,000 times", {.rectangles = 1, .entries = 10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(test::GradientShow(c.show), gdi::kSlideWorkUnits / 10);
    DrawOnTrace();
    ASSERT_NE(document.Overrun(0), nullptr);
    const size_t rows = CallsNamed("FillRect");
    // More than a few rectangles' rows, far fewer than all of them.
    EXPECT_GT(rows, 10u * 700u);
    EXPECT_LT(rows, 200'000u);
    EXPECT_LE(document.Overrun(0)->taken.calls, static_cast<int64_t>(log.Records().size()));
  }
}

// A large text record named by 20 entries: its text is decoded, laid out and
// handed on for each entry only as far as the budget goes. (Half a mebibyte
// against three tenths of the budget stands for a whole one against all of
// it, in less time.)
TEST_F(WorkBounds, ALargeTextNamedByManyEntriesIsCollectedOnlyWhileTheBudgetLasts) {
  Load(test::BigTextShow({.bytes = 512 << 10, .entries = 20}), 3 * gdi::kSlideWorkUnits / 10);
  test::KeepingSink sink;
  ASSERT_EQ(document.CollectSlideText(0, gdi::Size{1024, 768}, sink), 0);
  const WorkOverrun* overrun = document.Overrun(0);
  ASSERT_NE(overrun, nullptr);
  // The records that were collected are those of the entries before the
  // overrun; the text of the rest was never decoded.
  EXPECT_GE(sink.records.size(), 1u);
  EXPECT_LT(sink.records.size(), 20u);
  EXPECT_LE(static_cast<int64_t>(sink.records.size()), overrun->entry);
  EXPECT_LE(overrun->taken.textBytes, int64_t{20} << 19);
}

// Outlines just below the crossings at which they are filled row by row: each
// is paid for by its crossings.
TEST_F(WorkBounds, OutlinesJustBelowTheCrowdedBoundArePaidByTheirCrossings) {
  Load(test::CrowdedShow({.bytes = 256 << 10}), gdi::kSlideWorkUnits);
  DrawOnTrace();
  const WorkOverrun* overrun = document.Overrun(0);
  ASSERT_NE(overrun, nullptr);
  const int stars = (256 << 10) / (4 * test::CrowdedStarPoints({}));
  const size_t drawn = CallsNamed("Polygon");
  EXPECT_GT(drawn, 1u);
  EXPECT_LT(drawn, static_cast<size_t>(stars) / 2);
  EXPECT_GT(overrun->taken.crossings, drawn * 0.5 * gdi::kCrowdedCrossings);
}

// Entries that name nothing cost their walk: 200,000 within the budget,
// and a budget too small for them stops the walk.
TEST_F(WorkBounds, EntriesThatNameNothingAreWalkedWithinTheBudget) {
  Load(test::MissingFigureShow({.entries = 200000}), gdi::kSlideWorkUnits);
  DrawOnTrace();
  EXPECT_EQ(document.Overrun(0), nullptr);
  EXPECT_TRUE(log.Records().empty());

  document.SetWorkBudget(1'000'000);
  DrawOnTrace();
  const WorkOverrun* overrun = document.Overrun(0);
  ASSERT_NE(overrun, nullptr);
  EXPECT_GT(overrun->entry, 1000);
  EXPECT_LT(overrun->entry, 200000);
}

// Within the budget nothing changes: the example's kind of slide draws every
// entry, and no overrun is kept for it.
TEST_F(WorkBounds, ASlideWithinItsBudgetKeepsNoOverrun) {
  Load(test::StarShow({.points = 7, .entries = 20}), gdi::kSlideWorkUnits);
  DrawOnTrace();
  EXPECT_EQ(CallsNamed("Polygon"), 20u);
  EXPECT_EQ(document.Overrun(0), nullptr);
  EXPECT_TRUE(document.Overruns().empty());

  // A slide that overran and is then drawn within a larger budget leaves the
  // list.
  document.SetWorkBudget(1000);
  DrawOnTrace();
  EXPECT_EQ(document.Overruns().size(), 1u);
  document.SetWorkBudget(gdi::kSlideWorkUnits);
  DrawOnTrace();
  EXPECT_TRUE(document.Overruns().empty());
}

}  // namespace
}  // namespace qsx
