// The plug-in's view as the page shows it: screenshots of the browser window
// with probes of their pixels.
#include "view/plugin_view.h"

#include <gtest/gtest.h>

#include "support/plugin_fixture.h"

namespace qsx::test {
namespace {

using namespace npapi;

// Inside the view's scroll bar: 16 pixels off the client width.
constexpr int32_t kClientWidth = 500 - ui::kScrollBarSize;

class PluginViewTest : public PluginTest {
 protected:
  // A browser window of 500 x 300 with a view of a show of `slides` slides.
  ui::Hwnd ShowIn(int32_t slides) {
    StartWithInstance(500, 300);
    host->SetWindow(*instance, browser);
    host->DeliverFile(*instance, WriteShow("show.qsx", slides));
    host->PumpMessages();
    return ViewIn(browser);
  }
};

TEST_F(PluginViewTest, ViewIsAFocusedChildOverTheBrowsersClientArea) {
  const ui::Hwnd view = ShowIn(4);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(Windows().GetWindowText(view), "QX_NETSCAPE");
  EXPECT_EQ(Windows().GetStyle(view), 0x50200000u);
  EXPECT_EQ(Windows().GetId(view), 0u);
  EXPECT_EQ(Windows().GetParent(view), browser);
  ui::Rect r;
  Windows().GetWindowRect(view, &r);
  EXPECT_EQ(r, (ui::Rect{0, 0, 500, 300}));
  EXPECT_EQ(Windows().GetFocus(), view);
}

TEST_F(PluginViewTest, FourSlidesAreFourClientHeightsOneLineOrPageEach) {
  const ui::Hwnd view = ShowIn(4);
  ASSERT_NE(view, 0u);
  const ui::ScrollInfo bar = BarOf(view);
  EXPECT_EQ(bar.max + 1, 1200);  // the total height: 4 x 300
  EXPECT_EQ(bar.page, 300u);
  ui::Rect client;
  Windows().GetClientRect(view, &client);
  EXPECT_EQ(client, (ui::Rect{0, 0, kClientWidth, 300}));

  // Slide k starts at k x 300: one line down shows the next slide at the top.
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(k));
    EXPECT_EQ(PixelAt(browser, kClientWidth - 1, 299), SlideColour(k));
    EXPECT_EQ(BarOf(view).pos, 300 * k);
    Scroll(browser, k % 2 ? ui::kSbPageDown : ui::kSbLineDown);
  }
  EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(3));  // the end
  Scroll(browser, ui::kSbLineUp);
  EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(2));
  Scroll(browser, ui::kSbPageUp);
  EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(1));
}

TEST_F(PluginViewTest, ThumbDragShowsTwoSlidesAtTheirBoundary) {
  const ui::Hwnd view = ShowIn(4);
  host->PumpMessages();
  Windows().DragThumb(view, ui::kSbVert, 450);
  EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(1));
  EXPECT_EQ(PixelAt(browser, 10, 149), SlideColour(1));
  EXPECT_EQ(PixelAt(browser, 10, 150), SlideColour(2));
}

TEST_F(PluginViewTest, TallerViewAfterAResizeHasTallerSlides) {
  const ui::Hwnd view = ShowIn(4);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(BarOf(view).max + 1, 1200);

  // The page grows the plug-in's area; the same handle comes back, larger.
  Windows().MoveWindow(browser, 0, 0, 500, 400, true);
  host->SetWindow(*instance, browser);
  EXPECT_EQ(ViewIn(browser), view);
  ui::Rect r;
  Windows().GetWindowRect(view, &r);
  EXPECT_EQ(r, (ui::Rect{0, 0, 500, 400}));
  const ui::ScrollInfo bar = BarOf(view);
  EXPECT_EQ(bar.max + 1, 1600);
  EXPECT_EQ(bar.page, 400u);
  EXPECT_EQ(PixelAt(browser, 10, 399), SlideColour(0));
  Scroll(browser, ui::kSbLineDown);
  EXPECT_EQ(BarOf(view).pos, 400);
  EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(1));
  EXPECT_EQ(PixelAt(browser, 10, 399), SlideColour(1));
}

TEST_F(PluginViewTest, OneSlideFillsTheViewWithNothingToScroll) {
  const ui::Hwnd view = ShowIn(1);
  ASSERT_NE(view, 0u);
  host->PumpMessages();
  // The bar is not needed: the view has the whole width.
  EXPECT_EQ(Windows().GetStyle(view) & ui::kWsVScroll, 0u);
  EXPECT_EQ(PixelAt(browser, 499, 299), SlideColour(0));
  Scroll(browser, ui::kSbLineDown);
  EXPECT_EQ(PixelAt(browser, 10, 0), SlideColour(0));
}

TEST_F(PluginViewTest, FileThatIsNotAShowLeavesTheEmptyWindow) {
  StartWithInstance(500, 300);
  host->SetWindow(*instance, browser);
  const std::string path = dir->Write("notes.qsx", Bytes(400, 'x'));
  host->DeliverFile(*instance, path);
  const ui::Hwnd view = ViewIn(browser);
  ASSERT_NE(view, 0u);
  ASSERT_NE(Record(instance).view, nullptr);
  EXPECT_EQ(Record(instance).view->show, nullptr);
  // Erased in the window colour, not the page's, and nothing to scroll.
  EXPECT_EQ(PixelAt(browser, 10, 10), ui::kColorWindow);
  EXPECT_EQ(PixelAt(browser, kClientWidth - 1, 299), ui::kColorWindow);
  const ui::ScrollInfo bar = BarOf(view);
  EXPECT_EQ(bar.max, 0);
  Scroll(browser, ui::kSbPageDown);
  EXPECT_EQ(BarOf(view).pos, 0);
}

TEST_F(PluginViewTest, MissingFileLeavesTheEmptyWindowToo) {
  StartWithInstance(500, 300);
  host->SetWindow(*instance, browser);
  host->StreamAsFile(*instance, (dir->Path() + "/gone.qsx").c_str());
  const ui::Hwnd view = ViewIn(browser);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(PixelAt(view, 10, 10), ui::kColorWindow);
}

TEST_F(PluginViewTest, ScreenshotOfThePageIsAPng) {
  ShowIn(2);
  const std::string shot = dir->File("page.png");
  ASSERT_TRUE(host->Screenshot(browser, shot));
  std::FILE* file = std::fopen(shot.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char header[24] = {};
  EXPECT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
  std::fclose(file);
  EXPECT_EQ(header[1], 'P');
  // The IHDR width and height, big-endian.
  EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], 500);
  EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], 300);
}

}  // namespace
}  // namespace qsx::test
