/*
 * Exercises the message queue, the tick clock and the message boxes through the free functions,
 * which act on the server that the UiTest fixture installs. Posted messages wait until they are
 * peeked or pumped, sent ones run at once, and painting comes up only when no posted message is
 * left. Both children and their parent are visible in the first test, so its paint messages are
 * pending from the start.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace qsx::ui::testing {
namespace {

TEST_F(UiTest, PostedMessagesComeInOrderBeforePaintingAndPeekCanLeaveThem) {
  const Hwnd top = TopLevel(100, 100);
  NotingWindow a;
  NotingWindow b;
  a.CreateEx(0, "", "a", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 1);
  b.CreateEx(0, "", "b", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 2);
  ASSERT_TRUE(PostMessage(a.Handle(), kWmUser + 1, 11, 12));
  ASSERT_TRUE(PostMessage(b.Handle(), kWmUser + 2, 21, 22));

  Msg msg;
  // Leaves the message in the queue; the unfiltered peek further down has to find it again.
  ASSERT_TRUE(PeekMessage(&msg, 0, kPmNoRemove));
  EXPECT_EQ(msg.hwnd, a.Handle());
  EXPECT_EQ(msg.message, kWmUser + 1u);
  // The window filter passes over the older message for the other window without removing or
  // reordering it.
  ASSERT_TRUE(PeekMessage(&msg, b.Handle(), kPmRemove));  // by window
  EXPECT_EQ(msg.message, kWmUser + 2u);
  EXPECT_EQ(msg.wParam, 21u);
  EXPECT_EQ(msg.lParam, 22);
  ASSERT_TRUE(PeekMessage(&msg, 0, kPmRemove));
  EXPECT_EQ(msg.message, kWmUser + 1u);

  // Then painting, parents first; WM_PAINT stays until the window is valid.
  ASSERT_TRUE(PeekMessage(&msg, 0, kPmRemove));
  EXPECT_EQ(msg.message, kWmPaint);
  EXPECT_EQ(msg.hwnd, top);
  ASSERT_TRUE(PeekMessage(&msg, 0, kPmRemove));
  EXPECT_EQ(msg.hwnd, top);
  // Dispatching is what validates the parent, through DefWindowProc. Only after that does a
  // child's paint message come up.
  DispatchMessage(msg);
  ASSERT_TRUE(PeekMessage(&msg, 0, kPmRemove));
  EXPECT_EQ(msg.message, kWmPaint);
  EXPECT_EQ(msg.hwnd, a.Handle());
  PumpPendingMessages();
  EXPECT_FALSE(PeekMessage(&msg, 0, kPmNoRemove));
}

TEST_F(UiTest, PrivateMessagesReachTheirHandler) {
  const Hwnd top = TopLevel(100, 100);
  NotingWindow w;
  std::vector<std::pair<WParam, LParam>> got;
  w.onMessage = [&](uint32_t m, WParam wp, LParam lp) {
    // Returning false hands the message on to the normal window procedure, which the messages sent
    // during creation and painting need.
    if (m != kWmUser + 1) return false;
    got.emplace_back(wp, lp);
    return true;
  };
  w.CreateEx(0, "", "w", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, top, 0);
  // A message whose parameters are both zero must still arrive, and the negative value in the next
  // one must keep its sign.
  w.PostMessage(kWmUser + 1, 0, 0);
  w.PostMessage(kWmUser + 1, 5, -6);
  EXPECT_TRUE(got.empty());  // posting waits for the pump
  PumpPendingMessages();
  EXPECT_EQ(got, (std::vector<std::pair<WParam, LParam>>{{0, 0}, {5, -6}}));
  w.SendMessage(kWmUser + 1, 7, 8);  // sending does not
  EXPECT_EQ(got.back(), (std::pair<WParam, LParam>{7, 8}));
}

TEST_F(UiTest, ThreadMessagesAndDeadWindows) {
  Msg msg;
  EXPECT_TRUE(PostMessage(0, kWmUser + 9, 0, 0));
  ASSERT_TRUE(PeekMessage(&msg, 0, kPmRemove));
  EXPECT_EQ(msg.hwnd, 0u);
  // A message posted to window 0 has no procedure to run, so dispatching it just yields 0.
  EXPECT_EQ(DispatchMessage(msg), 0);
  EXPECT_FALSE(PostMessage(0x9999, kWmUser, 0, 0));
  EXPECT_EQ(SendMessage(0x9999, kWmUser, 0, 0), 0);
  // The queue is empty, so the refused post left nothing behind.
  EXPECT_FALSE(PumpMessage());
}

TEST_F(UiTest, TickCountComesFromTheInstalledClock) {
  uint32_t now = 1000;
  // The source steps before it answers, so the first reading is 1250 and not 1000. Two different
  // readings also show that the source is asked each time.
  server.SetTickSource([&] { return now += 250; });
  EXPECT_EQ(GetTickCount(), 1250u);
  EXPECT_EQ(GetTickCount(), 1500u);
  server.SetTickSource(nullptr);
  const uint32_t a = GetTickCount();
  // Equality is allowed because two readings in a row may fall on the same tick.
  EXPECT_GE(GetTickCount(), a);
}

// A configured value of 0 leaves the choice to the server, which answers with the first button of
// the set, such as Yes for Yes/No or Abort for Abort/Retry/Ignore. Icon and modality flags do not
// affect the answer.
struct BoxCase {
  uint32_t style;
  int32_t configured;
  int32_t answer;
};

TEST_F(UiTest, MessageBoxesAreRecordedAndAnswered) {
  const BoxCase cases[] = {
      {kMbOk, 0, kIdOk},
      {kMbOkCancel, 0, kIdOk},
      {kMbYesNo | kMbIconQuestion, 0, kIdYes},
      {kMbRetryCancel, 0, kIdRetry},
      {kMbAbortRetryIgnore, 0, kIdAbort},
      {kMbTaskModal | kMbIconHand, 0, kIdOk},
      {kMbYesNoCancel, kIdCancel, kIdCancel},
  };
  for (const BoxCase& c : cases) {
    server.SetMessageBoxAnswer(c.configured);
    EXPECT_EQ(MessageBox(0, "text", "caption", c.style), c.answer) << c.style;
  }
  // One record for each call, in order, so the last one belongs to the last case.
  ASSERT_EQ(server.MessageBoxes().size(), std::size(cases));
  const MessageBoxRecord& last = server.MessageBoxes().back();
  EXPECT_EQ(last.text, "text");
  EXPECT_EQ(last.caption, "caption");
  EXPECT_EQ(last.style, static_cast<uint32_t>(kMbYesNoCancel));
}

}  // namespace
}  // namespace qsx::ui::testing
