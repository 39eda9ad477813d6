/*
 * Exercises a capped list of playback warnings, which keeps the earliest entries and counts those
 * beyond its limit, and the naming of warning kinds.
 */
#include "player/play_warning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace qsx::player {
namespace {

TEST(WarningList, KeepsTheFirstAndCountsTheRest) {
  WarningList list(2);
  for (int64_t slide = 0; slide < 5; ++slide) {
    PlayWarning w;
    w.slide = slide;
    list.Warn(w);
  }
  ASSERT_EQ(list.Warnings().size(), 2u);
  EXPECT_EQ(list.Warnings()[0].slide, 0);
  EXPECT_EQ(list.Warnings()[1].slide, 1);
  EXPECT_EQ(list.NotKept(), 3u);
  list.Clear();
  EXPECT_TRUE(list.Warnings().empty());
  EXPECT_EQ(list.NotKept(), 0u);
}

TEST(WarningKindName, EveryKindHasANameOfItsOwn) {
  std::set<std::string> names;
  // Kinds are walked by number, so kUnknownGeneration has to stay the highest value and the values
  // below it must have no gaps.
  for (int k = 0; k <= static_cast<int>(WarningKind::kUnknownGeneration); ++k) {
    const std::string name = WarningKindName(static_cast<WarningKind>(k));
    EXPECT_NE(name, "unknown") << k;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
}

}  // namespace
}  // namespace qsx::player
