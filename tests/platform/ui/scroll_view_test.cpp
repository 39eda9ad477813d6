/*
 * Scrolls a view over a drawing four times its height and checks the result in three places: the
 * position the view reports, the scroll bar the server keeps, and the pixels on screen. Each band
 * of the drawing has its own colour, so one pixel tells which part is showing. Scrolling takes
 * effect at once, but the repainting it causes waits for PumpPendingMessages, so tests that look
 * at pixels or at what was drawn pump first.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace qsx::ui::testing {
namespace {

constexpr ColorRef kBands[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};

class ScrollViewTest : public UiTest {
 protected:
  // A 400 x 300 view (384 x 300 inside its scroll bar) over four bands of 300.
  void SetUp() override {
    top = TopLevel(400, 300);
    // The bands are set before the window is created, so even its first paint finds them.
    view.band = 300;
    view.colours.assign(std::begin(kBands), std::end(kBands));
    ASSERT_TRUE(view.CreateEx(0, "", "v", kWsChild | kWsVisible | kWsVScroll, Rect{0, 0, 400, 300},
                              top, 0));
    // Page and line steps both equal one band, so a single step replaces the whole visible
    // picture.
    view.SetScrollSizes(gdi::kMmText, Size{384, 1200}, Size{384, 300}, Size{384, 300});
    // Finishes the first painting here, so that what a test sees later comes from its own actions.
    PumpPendingMessages();
  }
  ScrollInfo Bar() {
    ScrollInfo info;
    // Asks the server and not the view, so a view that moved without updating its bar would be
    // caught.
    server.GetScrollInfo(view.Handle(), kSbVert, &info);
    return info;
  }
  ColorRef ViewPixel(int32_t x, int32_t y) { return PixelOf(view.Handle(), x, y); }

  Hwnd top = 0;
  // As a member of the derived fixture it is destroyed before the UiTest destructor runs, while
  // the server is still installed.
  BandView view;
};

TEST_F(ScrollViewTest, SizesSetTheBarRangeAndPage) {
  EXPECT_EQ(view.GetTotalSize(), (Size{384, 1200}));
  EXPECT_EQ(view.GetPageSize(), (Size{384, 300}));
  EXPECT_EQ(view.GetLineSize(), (Size{384, 300}));
  const ScrollInfo bar = Bar();
  EXPECT_EQ(bar.min, 0);
  // The maximum is inclusive, hence 1199 for a height of 1200. The furthest position is 1199 - 300
  // + 1 = 900.
  EXPECT_EQ(bar.max, 1199);
  EXPECT_EQ(bar.page, 300u);
  EXPECT_EQ(bar.pos, 0);
  EXPECT_EQ(view.GetClientRect(), (Rect{0, 0, 384, 300}));
  // Zero page and line sizes take a tenth of the total and of the page.
  view.SetScrollSizes(gdi::kMmText, Size{384, 1200});
  // Divisions drop the fraction: a page is 384 / 10 = 38 by 1200 / 10 = 120, and a line is a tenth
  // of that page, 3 by 12, not a tenth of the total.
  EXPECT_EQ(view.GetPageSize(), (Size{38, 120}));
  EXPECT_EQ(view.GetLineSize(), (Size{3, 12}));
}

struct ScrollCase {
  const char* name;
  int32_t from;
  uint32_t code;
  int32_t thumb;  // track position for the thumb codes
  int32_t to;
};

class ScrollRequestTest : public ScrollViewTest,
                          public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollRequestTest, MovesWithinTheRange) {
  const ScrollCase& c = GetParam();
  view.ScrollToPosition(Point{0, c.from});
  ASSERT_EQ(view.GetScrollPosition().y, c.from);
  // A thumb position is given by dragging the server's thumb; the other codes need no position and
  // go straight to the view as a message.
  if (c.code == kSbThumbTrack) {
    server.DragThumb(view.Handle(), kSbVert, c.thumb);
  } else {
    view.SendMessage(kWmVScroll, MakeWParam(c.code, 0), 0);
  }
  EXPECT_EQ(view.GetScrollPosition().y, c.to);
  EXPECT_EQ(Bar().pos, c.to);
  EXPECT_EQ(view.GetScrollPosition().x, 0);  // never sideways
}

// Positions run from 0 to 900, the total of 1200 less the 300 that show. Requests beyond either
// end stop there, so a drag to 5000 lands on 900.
INSTANTIATE_TEST_SUITE_P(Requests, ScrollRequestTest,
                         ::testing::Values(ScrollCase{"line_down", 0, kSbLineDown, 0, 300},
                                           ScrollCase{"line_up", 600, kSbLineUp, 0, 300},
                                           ScrollCase{"line_up_at_top", 0, kSbLineUp, 0, 0},
                                           ScrollCase{"page_down", 300, kSbPageDown, 0, 600},
                                           ScrollCase{"page_up", 300, kSbPageUp, 0, 0},
                                           ScrollCase{"line_down_at_end", 900, kSbLineDown, 0, 900},
                                           ScrollCase{"bottom", 0, kSbBottom, 0, 900},
                                           ScrollCase{"top", 600, kSbTop, 0, 0},
                                           ScrollCase{"thumb", 0, kSbThumbTrack, 450, 450},
                                           ScrollCase{"thumb_beyond", 0, kSbThumbTrack, 5000, 900},
                                           ScrollCase{"end_scroll", 300, kSbEndScroll, 0, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, DrawingIsOffsetByTheScrollPosition) {
  EXPECT_EQ(ViewPixel(10, 10), kBands[0]);
  view.SendMessage(kWmVScroll, MakeWParam(kSbLineDown, 0), 0);
  PumpPendingMessages();
  // The origin moves up by the scroll position, so logical row 300 lands on client row 0. Client
  // rows 10 and 290 then show logical rows 310 and 590, both in band 1.
  EXPECT_EQ(view.viewportOrigins.back(), (Point{0, -300}));
  EXPECT_EQ(ViewPixel(10, 10), kBands[1]);
  EXPECT_EQ(ViewPixel(10, 290), kBands[1]);
  view.SendMessage(kWmVScroll, MakeWParam(kSbPageDown, 0), 0);
  PumpPendingMessages();
  EXPECT_EQ(ViewPixel(10, 10), kBands[2]);
}

TEST_F(ScrollViewTest, PartScrollMovesThePixelsAndPaintsOnlyTheUncoveredStrip) {
  // Drops what the first painting noted, so the list holds only the bands drawn by the scroll.
  view.bandsDrawn.clear();
  server.DragThumb(view.Handle(), kSbVert, 100);
  PumpPendingMessages();
  // Scrolling by 100 keeps 200 of the 300 rows. Client rows 200 to 299 are uncovered, which are
  // logical rows 300 to 399, all within band 1.
  EXPECT_EQ(view.clipBoxes.back(), (Rect{0, 300, 384, 400}));
  EXPECT_EQ(view.bandsDrawn, std::vector<int32_t>{1});
  EXPECT_EQ(ViewPixel(10, 10), kBands[0]);  // moved up, not drawn again
  EXPECT_EQ(ViewPixel(10, 199), kBands[0]);
  EXPECT_EQ(ViewPixel(10, 200), kBands[1]);  // the strip drawn
  EXPECT_EQ(ViewPixel(10, 299), kBands[1]);
}

TEST_F(ScrollViewTest, TheThumbShowsThePosition) {
  // The thumb sits in the track between the two arrow boxes.
  const int32_t x = 384 + kScrollBarSize / 2;
  // Both samples lie 20 pixels inside an arrow box, one near each end of the track, so moving from
  // top to bottom must swap their colours.
  EXPECT_EQ(ViewPixel(x, kScrollBarSize + 20), kColorButtonFace);  // thumb at the top
  EXPECT_EQ(ViewPixel(x, 300 - kScrollBarSize - 20), kColorScrollTrack);
  view.SendMessage(kWmVScroll, MakeWParam(kSbBottom, 0), 0);
  PumpPendingMessages();
  EXPECT_EQ(ViewPixel(x, kScrollBarSize + 20), kColorScrollTrack);
  EXPECT_EQ(ViewPixel(x, 300 - kScrollBarSize - 20), kColorButtonFace);
}

TEST_F(ScrollViewTest, BarGoesWhenEverythingFitsAndComesBackWhenItDoesNot) {
  view.ScrollToPosition(Point{0, 600});
  view.SetScrollSizes(gdi::kMmText, Size{384, 300}, Size{384, 300}, Size{384, 300});
  EXPECT_EQ(server.GetStyle(view.Handle()) & kWsVScroll, 0u);
  // The client area takes over the 16 pixels the bar had used.
  EXPECT_EQ(view.GetClientRect(), (Rect{0, 0, 400, 300}));
  // The old position of 600 lies outside the shorter drawing and has to go back to 0.
  EXPECT_EQ(view.GetScrollPosition().y, 0);
  EXPECT_FALSE(view.OnScrollBy(Size{0, 300}));  // nothing to scroll

  // A shorter window needs the bar again.
  view.MoveWindow(0, 0, 400, 200, true);
  EXPECT_NE(server.GetStyle(view.Handle()) & kWsVScroll, 0u);
  EXPECT_EQ(view.GetClientRect(), (Rect{0, 0, 384, 200}));
  const ScrollInfo bar = Bar();
  EXPECT_EQ(bar.max, 299);
  // The bar's page follows the visible height, 200 here, and not the page step of 300 given to
  // SetScrollSizes.
  EXPECT_EQ(bar.page, 200u);
}

TEST_F(ScrollViewTest, AGrownClientPullsThePositionBackIntoRange) {
  view.SendMessage(kWmVScroll, MakeWParam(kSbBottom, 0), 0);
  ASSERT_EQ(view.GetScrollPosition().y, 900);
  server.MoveWindow(top, 0, 0, 400, 600, true);
  view.MoveWindow(0, 0, 400, 600, true);
  // With 600 rows showing, the furthest position is 1200 - 600 = 600, so the old 900 would leave
  // blank space below the drawing.
  EXPECT_EQ(view.GetScrollPosition().y, 600);
  EXPECT_EQ(Bar().page, 600u);
}

}  // namespace
}  // namespace qsx::ui::testing
