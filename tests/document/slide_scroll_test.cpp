#include "document/slide_scroll.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/ui/headless_window_server.h"

namespace qsx {
namespace {

class BlankView : public ui::ScrollView {
 protected:
  void OnDraw(gdi::DeviceContext&) override {}
};

class SlideScrollSizes : public ::testing::Test {
 protected:
  SlideScrollSizes() { ui::UseServer(&server); }
  ~SlideScrollSizes() override { ui::UseServer(nullptr); }

  ui::HeadlessWindowServer server;
};

// A 400 x 300 view: a slide is 300 tall, and the scroll range holds them all
// unless there are more than the largest range can hold.
TEST_F(SlideScrollSizes, OneSlidePerClientHeightWithinTheLargestRange) {
  struct Case {
    int32_t slides;
    int32_t total;
  } cases[] = {
      {3, 900},
      {0, 0},
      {-1, 0},  // a count the show could not give
      {std::numeric_limits<int32_t>::max() / 300, std::numeric_limits<int32_t>::max() / 300 * 300},
      {std::numeric_limits<int32_t>::max() / 300 + 1, std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    BlankView view;
    ASSERT_TRUE(view.CreateEx(0, "", "v", ui::kWsVisible, ui::Rect{0, 0, 400, 300}, 0, 0));
    SetSlideScrollSizes(view, c.slides);
    EXPECT_EQ(view.GetMapMode(), gdi::kMmText) << c.slides;
    EXPECT_EQ(view.GetTotalSize(), (ui::Size{400, c.total})) << c.slides;
    EXPECT_EQ(view.GetPageSize(), (ui::Size{400, 300})) << c.slides;
    EXPECT_EQ(view.GetLineSize(), (ui::Size{400, 300})) << c.slides;
    view.DestroyWindow();
  }
}

}  // namespace
}  // namespace qsx
