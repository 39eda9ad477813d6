// A figure plays only as far as the work budget it is given: the record that
// finds the budget spent ends the figure, in both generations, and what was
// drawn before it stays.
#include "platform/gdi/work_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "player/figure_player.h"
#include "player/format1_state.h"
#include "support/player_fixture.h"

namespace qsx::player {
namespace {

// A figure of `lines` short lines, in either generation.
std::vector<uint8_t> Lines(int32_t generation, int lines) {
  if (generation == kFormat2) {
    test::Format2Figure f;
    f.Header(test::kUnitBox);
    for (int i = 0; i < lines; ++i) f.Add(test::Marker());
    f.End();
    return f.Records();
  }
  test::Format1Figure f;
  f.Extent(1000, 1000);
  for (int i = 0; i < lines; ++i) f.Poly(kF1Polyline, {{0, 0}, {1, 1}});
  f.End();
  return f.Records();
}

class WorkBudgetPlay : public test::PlayerTest {};

TEST_F(WorkBudgetPlay, TheRecordThatFindsTheBudgetSpentEndsTheFigure) {
  for (const int32_t generation : {kFormat1, kFormat2}) {
    SCOPED_TRACE(generation);
    // What three lines take, measured on a budget that never runs out.
    gdi::WorkBudget measure(std::numeric_limits<int64_t>::max());
    options.workBudget = &measure;
    PlayRecords(Lines(generation, 3), generation);
    ASSERT_EQ(Args("Polyline").size(), 3u);

    gdi::WorkBudget work(static_cast<int64_t>(measure.Used()));
    options.workBudget = &work;
    PlayRecords(Lines(generation, 10), generation);
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(Args("Polyline").size(), 3u);
    EXPECT_TRUE(work.Spent());
    EXPECT_LE(work.Used(), static_cast<double>(work.Limit()));
    // The slide's driver says where the slide stopped (the budget is the
    // slide's); the figure adds nothing.
    EXPECT_TRUE(warnings.Warnings().empty());

    // A spent budget draws nothing more, in any figure played with it.
    PlayRecords(Lines(generation, 10), generation);
    EXPECT_TRUE(log.Records().empty());
  }
}

// The budget is charged on the device context for the length of the play:
// the player leaves the device context's own budget as it found it.
TEST_F(WorkBudgetPlay, TheDeviceContextKeepsItsOwnBudget) {
  gdi::WorkBudget own;
  dc->SetWorkBudget(&own);
  gdi::WorkBudget work;
  options.workBudget = &work;
  PlayRecords(Lines(kFormat2, 3), kFormat2);
  EXPECT_EQ(dc->GetWorkBudget(), &own);
  EXPECT_EQ(own.Used(), 0);
  EXPECT_GT(work.Used(), 0);

  // Without a budget of its own the figure is charged to the device
  // context's.
  options.workBudget = nullptr;
  PlayRecords(Lines(kFormat2, 3), kFormat2);
  EXPECT_GT(own.Used(), 0);
  dc->SetWorkBudget(nullptr);
}

}  // namespace
}  // namespace qsx::player
