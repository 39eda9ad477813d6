/*
 * Exercises the windowing layer's observable contract: creation, destruction, focus, moving,
 * invalidation, painting and capture. Tests build a top-level window through the fixture, put
 * child objects on it, and check both the objects and the `server` state behind their handles.
 * Creation itself leaves areas to paint and may write log entries, so tests that measure one
 * action first settle that state by pumping messages or validating rectangles, and clear the log.
 * Only then do they act and compare the messages, update rectangles or pixels that result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "ui_fixture.h"

namespace qsx::ui::testing {
namespace {

using Log = std::vector<std::string>;

TEST_F(UiTest, ChildWindowHasItsStyleNameRectangleAndId) {
  const Hwnd top = TopLevel(500, 300);
  NotingWindow child;
  ASSERT_TRUE(child.CreateEx(0, "", "QX_NETSCAPE", kWsChild | kWsVisible | kWsVScroll,
                             Rect{10, 20, 210, 120}, top, 7));
  const Hwnd h = child.Handle();
  EXPECT_NE(h, 0u);
  EXPECT_EQ(server.GetParent(h), top);
  EXPECT_EQ(server.GetWindowText(h), "QX_NETSCAPE");
  EXPECT_EQ(server.GetId(h), 7u);
  // The three requested styles combined: child 0x40000000, visible 0x10000000 and vertical scroll
  // 0x00200000 give 0x50200000. An extra or lost bit fails the test.
  EXPECT_EQ(server.GetStyle(h), 0x50200000u);
  EXPECT_EQ(child.GetWindowRect(), (Rect{10, 20, 210, 120}));
  // The vertical scroll bar takes its width off the client area.
  EXPECT_EQ(child.GetClientRect(), (Rect{0, 0, 200 - kScrollBarSize, 100}));
  EXPECT_EQ(server.GetChildren(top), std::vector<Hwnd>{h});
}

TEST_F(UiTest, CreationIsRefusedWithoutItsParent) {
  NotingWindow orphan;
  // The parent handle names no window here, and the second attempt below gives none at all. A
  // child style needs a real parent, so both fail and the object keeps a zero handle.
  EXPECT_FALSE(orphan.CreateEx(0, "", "x", kWsChild, Rect{0, 0, 10, 10}, 0x1234, 0));
  EXPECT_EQ(orphan.Handle(), 0u);
  EXPECT_FALSE(orphan.CreateEx(0, "", "x", kWsChild, Rect{0, 0, 10, 10}, 0, 0));

  // A refusal in WM_CREATE undoes the window.
  const Hwnd top = TopLevel(50, 50);
  // Returning -1 from OnCreate vetoes the creation after the window already exists on the server.
  // CreateEx must then report failure, zero the object's handle and take the half-made window off
  // the parent's child list.
  struct Refuser : NotingWindow {
    int32_t OnCreate() override { return -1; }
  } refuser;
  EXPECT_FALSE(refuser.CreateEx(0, "", "x", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 0));
  EXPECT_EQ(refuser.Handle(), 0u);
  EXPECT_TRUE(server.GetChildren(top).empty());
}

// A stale handle must never come to name a newer window, so the second window is made right after
// the first is destroyed, when reuse would be most likely.
TEST_F(UiTest, HandlesAreNonZero32BitAndNeverReused) {
  const Hwnd a = TopLevel(10, 10);
  server.DestroyWindow(a);
  const Hwnd b = TopLevel(10, 10);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_FALSE(server.IsWindow(a));
  EXPECT_TRUE(server.IsWindow(b));
}

// The destroy message travels from the parent down, while the final ncdestroy comes from the child
// up, so a parent still exists while its children finish.
TEST_F(UiTest, DestroyReachesTheWindowThenItsChildrenAndEndsChildrenFirst) {
  Log log;
  const Hwnd top = TopLevel(100, 100);
  auto parent = std::make_unique<NotingWindow>(&log, "parent");
  ASSERT_TRUE(parent->CreateEx(0, "", "p", kWsChild | kWsVisible, Rect{0, 0, 80, 80}, top, 0));
  NotingWindow child(&log, "child");
  ASSERT_TRUE(
      child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{0, 0, 40, 40}, parent->Handle(), 0));
  const Hwnd childHandle = child.Handle();
  // Left in the queue on purpose: the PeekMessage after the destruction finds it unless the queue
  // drops what belongs to a dead window.
  server.PostMessage(childHandle, kWmUser, 0, 0);
  child.SetFocus();
  log.clear();

  EXPECT_TRUE(parent->DestroyWindow());
  EXPECT_EQ(log, (Log{"parent destroy", "child destroy", "child ncdestroy", "parent ncdestroy"}));
  // Window objects let go of their handles; what was posted to them is dropped;
  // the focus goes with the window.
  EXPECT_EQ(parent->Handle(), 0u);
  EXPECT_EQ(child.Handle(), 0u);
  EXPECT_FALSE(server.IsWindow(childHandle));
  EXPECT_EQ(server.GetFocus(), 0u);
  Msg msg;
  // Destroying the child windows leaves the top-level window needing paint, which PeekMessage
  // would report. Validating it first means that a message found afterwards can only be a
  // leftover.
  server.ValidateRect(top, nullptr);
  EXPECT_FALSE(server.PeekMessage(&msg, 0, kPmNoRemove));
  // The handle is already zero, so a second destroy reports failure instead of acting on anything.
  EXPECT_FALSE(parent->DestroyWindow());
}

TEST_F(UiTest, DestroyingAChildMakesItsAreaOfTheParentNeedPainting) {
  const Hwnd top = TopLevel(100, 100);
  NotingWindow child;
  ASSERT_TRUE(child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{10, 10, 30, 40}, top, 0));
  // Creation left the parent needing paint. Without this, the update rectangle checked below could
  // be larger than the area the child gave up.
  server.ValidateRect(top, nullptr);
  child.DestroyWindow();
  Rect update;
  EXPECT_TRUE(server.GetUpdateRect(top, &update));
  EXPECT_EQ(update, (Rect{10, 10, 30, 40}));
}

TEST_F(UiTest, DeletingTheObjectDestroysItsWindow) {
  const Hwnd top = TopLevel(100, 100);
  Hwnd h = 0;
  {
    // The inner scope ends the object's life without an explicit DestroyWindow, so only its
    // destructor can take the window down. The handle is copied out first because the object is
    // gone when it is checked.
    NotingWindow child;
    child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 0);
    h = child.Handle();
  }
  EXPECT_FALSE(server.IsWindow(h));
}

TEST_F(UiTest, FocusMovesWithItsMessages) {
  Log log;
  const Hwnd top = TopLevel(100, 100);
  NotingWindow a(&log, "a");
  NotingWindow b(&log, "b");
  a.CreateEx(0, "", "a", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 1);
  b.CreateEx(0, "", "b", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 2);
  log.clear();
  // SetFocus returns the window that had the focus before: zero for the first call, then a's
  // handle. The loser hears killfocus before the winner hears setfocus.
  EXPECT_EQ(a.SetFocus(), 0u);
  EXPECT_EQ(b.SetFocus(), a.Handle());
  EXPECT_EQ(server.GetFocus(), b.Handle());
  EXPECT_EQ(log, (Log{"a setfocus", "a killfocus", "b setfocus"}));
  EXPECT_EQ(server.SetFocus(0x7777), 0u);  // no such window: nothing changes
  EXPECT_EQ(server.GetFocus(), b.Handle());
}

// One move of a child that starts at 0,0 to 100,100 in its parent. The update rectangles are each
// in the client coordinates of the window they belong to.
struct MoveCase {
  const char* name;
  Rect to;
  bool repaint;
  Log messages;
  Rect childUpdate;   // empty: none
  Rect parentUpdate;  // empty: none
};

class MoveWindowTest : public UiTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveWindowTest, SendsWhatChangedAndRepaintsOnlyWhenAsked) {
  const MoveCase& c = GetParam();
  Log log;
  const Hwnd top = TopLevel(400, 400);
  NotingWindow child(&log, "c");
  ASSERT_TRUE(child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{0, 0, 100, 100}, top, 0));
  server.ValidateRect(top, nullptr);
  server.ValidateRect(child.Handle(), nullptr);
  log.clear();

  child.MoveWindow(c.to.left, c.to.top, c.to.Width(), c.to.Height(), c.repaint);
  EXPECT_EQ(log, c.messages);
  EXPECT_EQ(child.GetWindowRect(), c.to);
  // The same variable serves both queries, so GetUpdateRect must write an empty rectangle when
  // nothing is invalid. In the same_rect_repaint row it still holds the child's 100 by 100 box
  // when the parent is asked.
  Rect update;
  server.GetUpdateRect(child.Handle(), &update);
  EXPECT_EQ(update, c.childUpdate);
  server.GetUpdateRect(top, &update);
  EXPECT_EQ(update, c.parentUpdate);
}

// With repaint, a changed child is invalid over its whole new client area and the parent over the
// child's old place: moving to x 50 still invalidates 0 to 100 in the parent. An unchanged
// rectangle sends no message and leaves the parent alone, yet repaints the child.
INSTANTIATE_TEST_SUITE_P(
    Rows, MoveWindowTest,
    ::testing::Values(
        MoveCase{"resize_repaint",
                 Rect{0, 0, 100, 150},
                 true,
                 {"c size 100 150"},
                 Rect{0, 0, 100, 150},
                 Rect{0, 0, 100, 100}},
        MoveCase{"move_repaint",
                 Rect{50, 0, 150, 100},
                 true,
                 {"c move"},
                 Rect{0, 0, 100, 100},
                 Rect{0, 0, 100, 100}},
        MoveCase{"resize_quietly", Rect{0, 0, 120, 100}, false, {"c size 120 100"}, Rect{}, Rect{}},
        MoveCase{
            "same_rect_repaint", Rect{0, 0, 100, 100}, true, {}, Rect{0, 0, 100, 100}, Rect{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, InvalidationAccumulatesAndReachesChildrenUnlessClipped) {
  for (const bool clipChildren : {false, true}) {
    SCOPED_TRACE(clipChildren ? "WS_CLIPCHILDREN" : "plain parent");
    const Hwnd top = TopLevel(400, 400, 0xC0C0C0, clipChildren ? uint32_t{kWsClipChildren} : 0u);
    NotingWindow child;
    child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{100, 100, 200, 200}, top, 0);
    server.ValidateRect(top, nullptr);
    server.ValidateRect(child.Handle(), nullptr);

    const Rect a{0, 0, 150, 120};
    const Rect b{300, 300, 320, 350};
    // Only the first rectangle meets the child: 0,0 to 150,120 cut with 100,100 to 200,200 is
    // 100,100 to 150,120, which is 0,0 to 50,20 in the child's own coordinates. With clipped
    // children nothing is passed down.
    server.InvalidateRect(top, &a, false);
    server.InvalidateRect(top, &b, true);
    Rect update;
    ASSERT_TRUE(server.GetUpdateRect(top, &update));
    EXPECT_EQ(update, (Rect{0, 0, 320, 350}));  // the box around both
    const bool childInvalid = server.GetUpdateRect(child.Handle(), &update);
    EXPECT_EQ(childInvalid, !clipChildren);
    if (childInvalid) {
      EXPECT_EQ(update, (Rect{0, 0, 50, 20}));
    }
    server.DestroyWindow(top);
  }
}

TEST_F(UiTest, PaintEraseFillsWithTheClassBackgroundThenTheWindowDraws) {
  Log log;
  const Hwnd top = TopLevel(200, 100, 0x00FF00);
  NotingWindow child(&log, "c");
  child.fill = 0x0000FF;
  child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{50, 0, 150, 100}, top, 0);
  EXPECT_GT(PumpPendingMessages(), 0);
  EXPECT_EQ(PixelOf(top, 10, 10), 0x00FF00u);  // the parent's background
  // The child starts at x 50, so this point of the top-level window is the child's own 10,10: a
  // child's drawing shows in its parent's pixels.
  EXPECT_EQ(PixelOf(top, 60, 10), 0x0000FFu);  // the child's painting
  EXPECT_EQ(PixelOf(child.Handle(), 0, 0), 0x0000FFu);
  EXPECT_EQ(child.paints, 1);

  // Without erasing, no WM_ERASEBKGND; with it, one before the drawing.
  log.clear();
  child.Invalidate(false);
  PumpPendingMessages();
  // The log stays empty although the child paints, since drawing is counted in `paints` and only
  // the erase is logged. The two invalidations bring the count from 1 to 3.
  EXPECT_EQ(log, Log{});
  child.Invalidate(true);
  PumpPendingMessages();
  EXPECT_EQ(log, Log{"c erase"});
  EXPECT_EQ(child.paints, 3);
}

TEST_F(UiTest, PaintDeviceContextSeesOnlyTheUpdateRegion) {
  const Hwnd top = TopLevel(400, 900);
  BandView view;
  // Bands of 300 rows split the 900-row view into 0 to 299, 300 to 599 and 600 to 899. The strip
  // from 350 to 500 lies wholly in the middle one, so only band 1 may be drawn.
  view.band = 300;
  view.colours = {0xFF0000, 0x00FF00, 0x0000FF};
  ASSERT_TRUE(view.CreateEx(0, "", "v", kWsChild | kWsVisible, Rect{0, 0, 400, 900}, top, 0));
  PumpPendingMessages();
  EXPECT_EQ(view.bandsDrawn, (std::vector<int32_t>{0, 1, 2}));

  view.bandsDrawn.clear();
  const Rect strip{0, 350, 400, 500};
  view.InvalidateRect(&strip, false);
  PumpPendingMessages();
  EXPECT_EQ(view.bandsDrawn, (std::vector<int32_t>{1}));
  EXPECT_EQ(view.clipBoxes.back(), strip);

  // The device context names its window.
  struct WindowCheck : BandView {
    uintptr_t seen = 0;
    void OnDraw(gdi::DeviceContext& dc) override { seen = dc.Window(); }
  } check;
  check.CreateEx(0, "", "w", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 0);
  PumpPendingMessages();
  EXPECT_EQ(check.seen, check.Handle());
}

TEST_F(UiTest, RedrawWindowInvalidatesAndPaintsAtOnce) {
  const Hwnd top = TopLevel(200, 200);
  NotingWindow child;
  child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{0, 0, 100, 100}, top, 0);
  PumpPendingMessages();
  ASSERT_EQ(child.paints, 1);

  // The parent's redraw with update-now paints the parent and the child it
  // covers before it returns.
  EXPECT_TRUE(RedrawWindow(top, nullptr, kRdwInvalidate | kRdwErase | kRdwUpdateNow));
  EXPECT_EQ(child.paints, 2);
  Msg msg;
  // An empty queue shows that the immediate paint also used up the pending paint, so the child
  // will not be painted twice.
  EXPECT_FALSE(server.PeekMessage(&msg, 0, kPmNoRemove));

  // Without update-now the paint waits for the queue; children can be left out.
  server.RedrawWindow(top, nullptr, kRdwInvalidate | kRdwNoChildren);
  // A null rectangle pointer only asks whether anything is invalid.
  EXPECT_FALSE(server.GetUpdateRect(child.Handle(), nullptr));
  EXPECT_TRUE(server.GetUpdateRect(top, nullptr));
  PumpPendingMessages();
  EXPECT_EQ(child.paints, 2);
  server.RedrawWindow(top, nullptr, kRdwValidate);
  EXPECT_FALSE(server.GetUpdateRect(top, nullptr));
}

TEST_F(UiTest, HiddenWindowsAreNotPainted) {
  const Hwnd top = TopLevel(200, 200);
  NotingWindow child;
  child.CreateEx(0, "", "c", kWsChild, Rect{0, 0, 100, 100}, top, 0);
  PumpPendingMessages();
  EXPECT_EQ(child.paints, 0);
  EXPECT_FALSE(server.IsWindowVisible(child.Handle()));
  // Showing the window must itself invalidate it, as nothing else here asks for the paint that
  // follows.
  server.ShowWindow(child.Handle(), true);
  PumpPendingMessages();
  EXPECT_EQ(child.paints, 1);
}

TEST_F(UiTest, ScreenshotIsTheWindowAsOnScreen) {
  const Hwnd top = TopLevel(120, 80, 0x808080);
  NotingWindow child;
  child.fill = 0x0000FF;
  child.CreateEx(0, "", "c", kWsChild | kWsVisible, Rect{20, 10, 60, 50}, top, 0);
  PumpPendingMessages();
  auto shot = server.CaptureWindow(child.Handle());
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), 40);
  EXPECT_EQ(shot->Height(), 40);
  EXPECT_EQ(shot->PixelAt(0, 0), 0x0000FFu);

  const std::string path = ::testing::TempDir() + "ui_screenshot.png";
  ASSERT_TRUE(server.WriteWindowPng(top, path));
  std::ifstream png(path, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // A PNG file starts with one non-ASCII byte followed by the letters PNG, so the comparison skips
  // the first byte.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  std::remove(path.c_str());
  EXPECT_FALSE(server.WriteWindowPng(0x4444, path));
}

TEST_F(UiTest, TopLevelWindowLargerThanAnImageIsRefused) {
  EXPECT_EQ(TopLevel(40000, 10), 0u);
  const Hwnd top = TopLevel(100, 100);
  // A refused move must change nothing: the old rectangle is still reported afterwards.
  EXPECT_FALSE(server.MoveWindow(top, 0, 0, 40000, 100, true));
  Rect r;
  server.GetWindowRect(top, &r);
  EXPECT_EQ(r, (Rect{0, 0, 100, 100}));
  // A top-level window keeps its pixels when it grows.
  PumpPendingMessages();
  // No messages are pumped after growing. The point 50,50 shows the pixels that were kept, and
  // 140,110, outside the old 100 by 100 area, must already have the background colour.
  EXPECT_TRUE(server.MoveWindow(top, 0, 0, 150, 120, false));
  EXPECT_EQ(PixelOf(top, 50, 50), 0xC0C0C0u);
  EXPECT_EQ(PixelOf(top, 140, 110), 0xC0C0C0u);
}

}  // namespace
}  // namespace qsx::ui::testing
