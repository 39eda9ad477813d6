// What a user's keys, wheel and pointer do to the windows of a window manager
// that draws them itself: the scroll view's keys and wheel, the scroll bars
// under the pointer, the buttons of a dialog.
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "ui_fixture.h"

namespace qsx::ui::testing {
namespace {

// A 400 x 300 view over four slides of 300 (as the plug-in view lays a show
// out): a line and a page are a slide.
class InputTest : public UiTest {
 protected:
  void SetUp() override {
    top = TopLevel(400, 300);
    view.band = 300;
    view.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    ASSERT_TRUE(view.CreateEx(0, "", "v", kWsChild | kWsVisible | kWsVScroll, Rect{0, 0, 400, 300},
                              top, 0));
    view.SetScrollSizes(gdi::kMmText, Size{384, 1200}, Size{384, 300}, Size{384, 300});
    view.SetFocus();
    PumpPendingMessages();
  }
  int32_t Position() const { return view.GetScrollPosition().y; }

  Hwnd top = 0;
  BandView view;
};

struct KeyCase {
  const char* name;
  int32_t from;
  uint32_t key;
  int32_t to;
};

class KeyTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeysScrollTheViewAsItsBarWould) {
  view.ScrollToPosition(Point{0, GetParam().from});
  server.KeyDown(top, GetParam().key);
  PumpPendingMessages();
  EXPECT_EQ(Position(), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         ::testing::Values(KeyCase{"page_down", 0, kVkNext, 300},
                                           KeyCase{"page_up", 600, kVkPrior, 300},
                                           KeyCase{"down", 300, kVkDown, 600},
                                           KeyCase{"up", 300, kVkUp, 0},
                                           KeyCase{"end", 0, kVkEnd, 900},
                                           KeyCase{"home", 900, kVkHome, 0},
                                           KeyCase{"page_down_at_the_end", 900, kVkNext, 900},
                                           KeyCase{"another_key", 300, kVkLeft, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, SmallWheelTurnsAddUpToANotchBeforeASlideMoves) {
  struct Step {
    int32_t delta;
    int32_t position;  // after the turn
  };
  // Backwards (negative) scrolls down; a turn the other way starts afresh.
  const Step steps[] = {{-40, 0},  {-40, 0},    {-40, 300}, {-kWheelDelta, 600},
                        {-60, 600}, {kWheelDelta, 300}, {3 * kWheelDelta, 0}};
  for (const Step& step : steps) {
    server.Wheel(top, Point{10, 10}, step.delta);
    PumpPendingMessages();
    EXPECT_EQ(Position(), step.position) << "after a turn of " << step.delta;
  }
}

struct PointerCase {
  const char* name;
  int32_t from;
  int32_t y;  // pressed and released at (392, y): on the bar
  int32_t to;
};

class BarPointerTest : public InputTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(BarPointerTest, APressOnTheBarScrolls) {
  view.ScrollToPosition(Point{0, GetParam().from});
  server.PointerDown(top, Point{392, GetParam().y});
  server.PointerUp(top, Point{392, GetParam().y});
  PumpPendingMessages();
  EXPECT_EQ(Position(), GetParam().to);
}

// The bar: arrows of 16 at either end, the track between, a thumb of 67 pixels
// (300 of 1200) at 16 + 134 · pos / 600 when the view is at pos.
INSTANTIATE_TEST_SUITE_P(Parts, BarPointerTest,
                         ::testing::Values(PointerCase{"arrow_up", 300, 8, 0},
                                           PointerCase{"arrow_down", 0, 292, 300},
                                           PointerCase{"track_below_the_thumb", 0, 200, 300},
                                           PointerCase{"track_above_the_thumb", 600, 20, 300},
                                           PointerCase{"on_the_thumb", 300, 100, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, TheThumbFollowsThePointerAndStaysWhereItIsLetGo) {
  server.PointerDown(top, Point{392, 40});
  server.PointerMove(top, Point{392, 40 + 67});
  EXPECT_EQ(Position(), 300);
  server.PointerMove(top, Point{392, 40 + 134});
  EXPECT_EQ(Position(), 600);
  server.PointerMove(top, Point{392, 2000});  // beyond the track: the end
  EXPECT_EQ(Position(), 900);
  server.PointerMove(top, Point{392, 40 + 134});
  server.PointerUp(top, Point{392, 40 + 134});
  PumpPendingMessages();
  EXPECT_EQ(Position(), 600);
  ScrollInfo bar;
  server.GetScrollInfo(view.Handle(), kSbVert, &bar);
  EXPECT_EQ(bar.pos, 600);
}

TEST_F(InputTest, APressInTheClientAreaFocusesTheWindowUnderIt) {
  NotingWindow other;
  ASSERT_TRUE(other.CreateEx(0, "", "o", kWsVisible, Rect{0, 0, 100, 100}, 0, 0));
  other.SetFocus();
  std::vector<uint32_t> seen;
  view.SetFocus();
  server.SetFocus(other.Handle());
  server.PointerDown(top, Point{50, 60});
  EXPECT_EQ(server.GetFocus(), view.Handle());
  Msg msg;
  ASSERT_TRUE(server.PeekMessage(&msg, view.Handle(), kPmRemove));
  EXPECT_EQ(msg.message, static_cast<uint32_t>(kWmLButtonDown));
  EXPECT_EQ(msg.lParam, MakeLParam(50, 60));
}

TEST_F(InputTest, ADisabledWindowTakesNoInput) {
  EXPECT_TRUE(server.EnableWindow(top, false));
  server.PointerDown(top, Point{392, 292});
  server.PointerUp(top, Point{392, 292});
  server.KeyDown(top, kVkNext);
  server.Wheel(top, Point{10, 10}, -kWheelDelta);
  PumpPendingMessages();
  EXPECT_EQ(Position(), 0);
  EXPECT_FALSE(server.EnableWindow(top, true));  // it was disabled
  server.KeyDown(top, kVkNext);
  PumpPendingMessages();
  EXPECT_EQ(Position(), 300);
}

}  // namespace
}  // namespace qsx::ui::testing
