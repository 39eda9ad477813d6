/*
 * Runs modal dialogs against a headless window server and checks their layout, the ways they end,
 * their effect on the owner and the queue, and their painting. DoModal blocks until the dialog has
 * ended, so a test queues its actions beforehand with Script, or hangs them on TestDialog's hooks,
 * and compares results after the call returns. The windows are gone by then, so geometry, text and
 * pixels are copied into locals while the loop still runs. The server belongs to the fixture, and
 * the dialogs reach it without being handed it.
 */
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui_fixture.h"

namespace qsx::ui::testing {
namespace {

// The status line needs an id of its own, apart from kIdCancel, so that GetDlgItem and the text
// calls can find it.
constexpr uint32_t kStatusId = 1000;

// A dialog of the shape printing uses: a status line and a Cancel button.
DialogTemplate StatusTemplate() {
  DialogTemplate t;
  t.caption = "Print Status";
  t.style = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame;
  // Sizes and positions here are dialog units, not pixels; the layout test holds the pixel values
  // they turn into.
  t.cx = 186;
  t.cy = 95;
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  t.items.push_back(DialogItemTemplate{kStatusId, ControlKind::kStatic, 13, 20, 156, 18,
                                       kSsCenterImage, kWsExStaticEdge, " Now Printing Page"});
  t.items.push_back(DialogItemTemplate{static_cast<uint32_t>(kIdCancel), ControlKind::kPushButton,
                                       114, 68, 50, 14, kBsPushButton, 0, "Cancel"});
  return t;
}

// A dialog whose behaviour each test writes in: what happens at
// WM_INITDIALOG and on private messages.
class TestDialog : public Dialog {
 public:
  TestDialog() : Dialog(StatusTemplate()) {}
  std::function<void(TestDialog&)> onInit;
  std::function<void(TestDialog&, uint32_t)> onPrivate;
  std::vector<uint32_t> privates;

 protected:
  bool OnInitDialog() override {
    if (onInit) onInit(*this);
    return true;
  }
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    // Private messages are noted before the hook runs and stop here, so privates shows the order
    // of arrival even when no hook is set. Messages below kWmUser go on to Dialog, which needs
    // them to work and to end.
    if (message >= kWmUser) {
      privates.push_back(message);
      if (onPrivate) onPrivate(*this, message);
      return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
  }
};

// Input that stands in for a user: the steps run one per wait of the loop.
void Script(HeadlessWindowServer& server, std::vector<std::function<void()>> steps) {
  // The list and the index live on the heap because the server calls the lambda after Script has
  // returned. Copies of the lambda share one index, so a copy goes on where the other stopped.
  auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  auto next = std::make_shared<size_t>(0);
  server.SetInputSource([shared, next] {
    // False means that there is no more input. Tests whose step merely looks at the dialog count
    // on DoModal returning then, without an explicit end.
    if (*next >= shared->size()) return false;
    (*shared)[(*next)++]();
    return true;
  });
}

Hwnd TopDialog(HeadlessWindowServer& server) {
  const auto tops = server.GetChildren(0);
  return tops.empty() ? 0 : tops.back();
}

TEST_F(UiTest, DialogIsBuiltFromItsTemplateInDialogUnits) {
  TestDialog dialog;
  Rect dialogRect, staticRect, buttonRect;
  std::string staticText, buttonText, caption;
  Script(server, {[&] {
           const Hwnd h = TopDialog(server);
           server.GetWindowRect(h, &dialogRect);
           caption = server.GetWindowText(h);
           server.GetWindowRect(dialog.GetDlgItem(kStatusId), &staticRect);
           server.GetWindowRect(dialog.GetDlgItem(kIdCancel), &buttonRect);
           staticText = dialog.GetDlgItemText(kStatusId);
           buttonText = dialog.GetDlgItemText(kIdCancel);
         }});
  dialog.DoModal();
  // The expected pixels are x · 6 / 4 and y · 13 / 8, rounded down: 186 gives 279, and 95 gives
  // 154.
  EXPECT_EQ(dialogRect, (Rect{0, 0, 279, 154}));
  EXPECT_EQ(caption, "Print Status");
  EXPECT_EQ(staticRect, (Rect{19, 32, 253, 61}));
  // Position and size are converted separately. The top is 68 · 13 / 8 = 110 and the height 14 ·
  // 13 / 8 = 22, so the bottom is 132; converting 68 + 14 = 82 in one go would give 133.
  EXPECT_EQ(buttonRect, (Rect{171, 110, 246, 132}));
  EXPECT_EQ(staticText, " Now Printing Page");
  EXPECT_EQ(buttonText, "Cancel");
}

struct EndCase {
  const char* name;
  // What the user does, given the dialog's window.
  std::function<void(HeadlessWindowServer&, Dialog&)> act;
  int32_t result;
};

class DialogEndTest : public UiTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEndTest, EndsAsTheUserAsks) {
  TestDialog dialog;
  Script(server, {[&] { GetParam().act(server, dialog); }});
  EXPECT_EQ(dialog.DoModal(), GetParam().result);
  // Ending must also destroy the window: the handle is cleared and no top-level window is left on
  // the server.
  EXPECT_EQ(dialog.Handle(), 0u);
  EXPECT_TRUE(server.GetChildren(0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogEndTest,
    ::testing::Values(
        EndCase{"escape_to_dialog",
                [](HeadlessWindowServer& s, Dialog& d) {
                  s.PostMessage(d.Handle(), kWmKeyDown, kVkEscape, 0);
                },
                kIdCancel},
        EndCase{"escape_to_a_control",
                [](HeadlessWindowServer& s, Dialog& d) {
                  // The key is addressed to the static, so it must end the dialog even when a
                  // child window is its target.
                  s.PostMessage(d.GetDlgItem(kStatusId), kWmKeyDown, kVkEscape, 0);
                },
                kIdCancel},
        EndCase{"cancel_button",
                [](HeadlessWindowServer& s, Dialog& d) {
                  s.PostMessage(d.GetDlgItem(kIdCancel), kBmClick, 0, 0);
                },
                kIdCancel},
        EndCase{
            "closing",
            [](HeadlessWindowServer& s, Dialog& d) { s.PostMessage(d.Handle(), kWmClose, 0, 0); },
            kIdCancel},
        EndCase{"return_without_default_button",
                [](HeadlessWindowServer& s, Dialog& d) {
                  // The template has no OK button and no default button, yet Return is expected to
                  // give kIdOk.
                  s.PostMessage(d.Handle(), kWmKeyDown, kVkReturn, 0);
                },
                kIdOk},
        EndCase{"ended_by_code", [](HeadlessWindowServer&, Dialog& d) { d.EndDialog(42); }, 42},
        // The Cancel button lies at (171, 110)-(246, 132) of the dialog.
        EndCase{"a_click_on_cancel",
                [](HeadlessWindowServer& s, Dialog& d) {
                  s.PointerDown(d.Handle(), Point{200, 120});
                  s.PointerUp(d.Handle(), Point{201, 121});
                },
                kIdCancel},
        EndCase{"a_click_that_leaves_the_button_then_return",
                [](HeadlessWindowServer& s, Dialog& d) {
                  s.PointerDown(d.Handle(), Point{200, 120});
                  // The release at (100, 10) lies outside the button. Had the press alone counted
                  // as a click, the result would be kIdCancel, not the kIdOk that Return brings.
                  s.PointerUp(d.Handle(), Point{100, 10});
                  s.PostMessage(d.Handle(), kWmKeyDown, kVkReturn, 0);
                },
                kIdOk},
        EndCase{"no_user_at_all", [](HeadlessWindowServer& s, Dialog&) { s.SetInputSource({}); },
                kIdCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, TheOwnerTakesNoInputWhileTheDialogRuns) {
  const Hwnd owner = TopLevel(300, 200);
  DialogTemplate t = StatusTemplate();
  class OwnedDialog : public Dialog {
   public:
    OwnedDialog(DialogTemplate t, Hwnd owner) : Dialog(std::move(t), owner) {}
  } dialog(std::move(t), owner);
  uint32_t styleDuring = 0;
  // The style is read inside the loop because the owner is enabled again by the time DoModal
  // returns. If the step never ran, styleDuring would stay 0 and the first check would fail.
  Script(server, {[&] { styleDuring = server.GetStyle(owner); }});
  dialog.DoModal();
  EXPECT_NE(styleDuring & kWsDisabled, 0u);
  EXPECT_EQ(server.GetStyle(owner) & kWsDisabled, 0u);
}

TEST_F(UiTest, AQuitEndsTheDialogAndGoesOnToTheLoopOutside) {
  TestDialog dialog;
  Script(server, {[&] { server.PostMessage(0, kWmQuit, 7, 0); }});
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  Msg msg;
  // The dialog's loop takes the quit to end itself, so it has to be in the queue again afterwards,
  // with its exit code 7 intact, for the outer loop to stop too.
  ASSERT_TRUE(server.PeekMessage(&msg, 0, kPmRemove));
  EXPECT_EQ(msg.message, static_cast<uint32_t>(kWmQuit));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(UiTest, DialogRunsItsOwnMessagesAndStopsAfterTheOneThatEndsIt) {
  TestDialog dialog;
  std::string seenText;
  // No script is needed here: the message posted during initialisation starts a chain in which
  // each handler posts the next.
  dialog.onInit = [](TestDialog& d) { d.PostMessage(kWmUser + 1); };
  dialog.onPrivate = [&](TestDialog& d, uint32_t message) {
    if (message == kWmUser + 1) {
      d.SetDlgItemText(kStatusId, "Page 1 of 3");
      d.PostMessage(kWmUser + 2);
    } else if (message == kWmUser + 2) {
      seenText = d.GetDlgItemText(kStatusId);
      d.EndDialog(kIdCancel);
      d.PostMessage(kWmUser + 3);  // never handled: the loop ends first
    }
  };
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_EQ(seenText, "Page 1 of 3");
  EXPECT_EQ(dialog.privates, (std::vector<uint32_t>{kWmUser + 1, kWmUser + 2}));
  Msg msg;
  // The third message must not be left in the queue either, once its window is gone.
  EXPECT_FALSE(server.PeekMessage(&msg, 0, kPmNoRemove));
}

TEST_F(UiTest, DialogPaintsItsFaceAndItsControls) {
  TestDialog dialog;
  std::unique_ptr<gdi::Image> shot;
  Script(server, {[&] { shot = server.CaptureWindow(TopDialog(server)); }});
  dialog.DoModal();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->PixelAt(5, 5), kColorButtonFace);
  // The sunken edge of the status line: shadow at its top-left corner.
  EXPECT_EQ(shot->PixelAt(19, 32), kColorButtonShadow);
  // Right and bottom edges are exclusive, so (252, 60) is the last pixel of the status line's
  // rectangle, which ends at (253, 61).
  EXPECT_EQ(shot->PixelAt(252, 60), kColorButtonHighlight);
  // Some ink of the button's text in the button.
  int32_t ink = 0;
  // The scan stays two pixels inside the button's rectangle, (171, 110)-(246, 132), so that its
  // edges are not counted as text.
  for (int32_t y = 112; y < 130; ++y)
    for (int32_t x = 173; x < 244; ++x)
      if (shot->PixelAt(x, y) != kColorButtonFace) ++ink;
  EXPECT_GT(ink, 20);
}

}  // namespace
}  // namespace qsx::ui::testing
