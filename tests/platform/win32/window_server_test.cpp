// The window layer on the platform's own windows: the layer's window objects
// get their messages from user32, paint through the layer's device contexts
// into the window, scroll with the platform's scroll bars, and dialogs are
// the platform's dialogs made from the layer's template.
#include "platform/ui/window_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/scroll_view.h"
#include "platform/win32/windows_api.h"
#include "resources/dialog_templates.h"

namespace qsx::ui {
namespace {

HWND H(Hwnd hwnd) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)); }

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

COLORREF WindowPixel(Hwnd hwnd, int x, int y) {
  HDC dc = GetDC(H(hwnd));
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(H(hwnd), dc);
  return c;
}

// A top-level window of the layer that notes what it was sent.
class Noting : public Window {
 public:
  std::vector<uint32_t> seen;
  int paints = 0;

 protected:
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    seen.push_back(message);
    if (message == kWmUser + 7) return 1234;
    return Window::WindowProc(message, wParam, lParam);
  }
  void OnPaint() override {
    ++paints;
    PaintDC paint(GetServer(), Handle());
    if (gdi::DeviceContext* dc = paint.Get()) {
      const gdi::Brush red(gdi::Rgb(255, 0, 0));
      dc->FillRect(gdi::Rect{10, 10, 30, 20}, red);
    }
  }
};

TEST(Win32Windows, MessagesReachTheWindowObjectAndItPaintsIntoTheWindow) {
  ASSERT_EQ(&Server(), &OwnWindowServer());
  Noting window;
  ASSERT_TRUE(window.CreateEx(0, "", "layer window", kWsOverlapped | kWsCaption | kWsVisible,
                              Rect{0, 0, 200, 150}, 0, 0));
  EXPECT_TRUE(IsWindow(H(window.Handle())));
  char name[64] = {};
  GetWindowTextA(H(window.Handle()), name, sizeof name);
  EXPECT_STREQ(name, "layer window");
  EXPECT_EQ(window.seen.front(), static_cast<uint32_t>(kWmCreate));
  EXPECT_EQ(SendMessageA(H(window.Handle()), WM_USER + 7, 0, 0), 1234);
  UpdateWindow(H(window.Handle()));
  Pump();
  EXPECT_GE(window.paints, 1);
  // Erased in the window's background, then the layer's drawing on it.
  EXPECT_EQ(WindowPixel(window.Handle(), 15, 15), RGB(255, 0, 0));
  EXPECT_EQ(WindowPixel(window.Handle(), 50, 50), RGB(255, 255, 255));
  // The layer's text call goes through WM_SETTEXT to the platform's caption.
  window.SetWindowText("renamed");
  GetWindowTextA(H(window.Handle()), name, sizeof name);
  EXPECT_STREQ(name, "renamed");
  EXPECT_EQ(window.GetWindowText(), "renamed");
  const Hwnd handle = window.Handle();
  EXPECT_TRUE(window.DestroyWindow());
  EXPECT_FALSE(IsWindow(H(handle)));
  EXPECT_EQ(window.Handle(), 0u);
  EXPECT_EQ(window.seen.back(), static_cast<uint32_t>(kWmNcDestroy));
}

// A view as tall as ten bands of its client height, band k painted grey k.
class Bands : public ScrollView {
 protected:
  void OnDraw(gdi::DeviceContext& dc) override {
    const Rect client = GetClientRect();
    for (int k = 0; k < 10; ++k) {
      const auto grey = static_cast<uint8_t>(20 * k);
      const gdi::Brush brush(gdi::Rgb(grey, grey, grey));
      dc.FillRect(Rect{0, k * client.bottom, client.right, (k + 1) * client.bottom}, brush);
    }
  }
  void OnPrepareDC(gdi::DeviceContext& dc, PrintInfo* info) override {
    const Rect client = GetClientRect();
    SetScrollSizes(gdi::kMmText, Size{client.right, 10 * client.bottom},
                   Size{client.right, client.bottom}, Size{client.right, client.bottom});
    ScrollView::OnPrepareDC(dc, info);
  }
};

TEST(Win32Windows, AScrollViewScrollsWithThePlatformsScrollBar) {
  Window parent;
  ASSERT_TRUE(parent.CreateEx(0, "", "parent", kWsPopup | kWsVisible | kWsClipChildren,
                              Rect{0, 0, 300, 200}, 0, 0));
  Bands view;
  ASSERT_TRUE(view.CreateEx(0, "", "bands", kWsChild | kWsVisible | kWsVScroll,
                            Rect{0, 0, 300, 200}, parent.Handle(), 0));
  UpdateWindow(H(view.Handle()));
  Pump();
  RECT client;
  GetClientRect(H(view.Handle()), &client);
  // The bar is the platform's: the client area is the window less its width.
  EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(H(view.Handle()), SB_VERT, &si));
  EXPECT_EQ(si.nMax, 10 * 200 - 1);
  EXPECT_EQ(si.nPage, 200u);
  EXPECT_EQ(WindowPixel(view.Handle(), 5, 5), RGB(0, 0, 0));
  for (int k = 1; k <= 3; ++k) {
    SendMessageA(H(view.Handle()), WM_VSCROLL, SB_LINEDOWN, 0);
    Pump();
    GetScrollInfo(H(view.Handle()), SB_VERT, &si);
    EXPECT_EQ(si.nPos, 200 * k);
    const auto grey = static_cast<BYTE>(20 * k);
    EXPECT_EQ(WindowPixel(view.Handle(), 5, 5), RGB(grey, grey, grey)) << k;
    EXPECT_EQ(WindowPixel(view.Handle(), 5, 195), RGB(grey, grey, grey)) << k;
  }
  SendMessageA(H(view.Handle()), WM_VSCROLL, SB_BOTTOM, 0);
  Pump();
  GetScrollInfo(H(view.Handle()), SB_VERT, &si);
  EXPECT_EQ(si.nPos, 9 * 200);
  EXPECT_EQ(WindowPixel(view.Handle(), 5, 100), RGB(180, 180, 180));
}

// The Print Status template as the platform's dialog: what the dialog
// manager made of it, seen while the dialog runs.
class Watched : public Dialog {
 public:
  using Dialog::Dialog;
  std::vector<std::string> controls;
  std::string caption;
  int privateMessages = 0;
  bool hadFont = false;

 protected:
  bool OnInitDialog() override {
    HWND self = H(Handle());
    char text[64] = {};
    GetWindowTextA(self, text, sizeof text);
    caption = text;
    for (HWND c = GetWindow(self, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[32] = {}, label[64] = {};
      GetClassNameA(c, cls, sizeof cls);
      GetWindowTextA(c, label, sizeof label);
      controls.push_back(std::string(cls) + " " + std::to_string(GetDlgCtrlID(c)) + " \"" + label +
                         "\" ex " + std::to_string(GetWindowLongA(c, GWL_EXSTYLE) & 0x20000));
      hadFont = hadFont || SendMessageA(c, WM_GETFONT, 0, 0) != 0;
    }
    // The user presses Escape on the Cancel button once the dialog runs.
    PostMessageA(::GetDlgItem(self, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
    return Dialog::OnInitDialog();
  }
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    // Private messages the dialog manager might send on its own (its
    // DM_SETDEFID is WM_USER + 1, which the print run uses for its own).
    if (message == kWmUser + 1 || message == kWmUser + 2) ++privateMessages;
    return Dialog::WindowProc(message, wParam, lParam);
  }
};

TEST(Win32Windows, DialogsAreThePlatformsMadeFromTheTemplate) {
  auto t = resources::LoadDialogTemplate(resources::kPrintStatusDialog);
  ASSERT_TRUE(t);
  Watched dialog(*t);
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_EQ(dialog.caption, "Print Status");
  EXPECT_EQ(dialog.controls,
            (std::vector<std::string>{"Static 1000 \" Now Printing Page\" ex 131072",
                                      "Button 2 \"Cancel\" ex 0"}));
  EXPECT_TRUE(dialog.hadFont) << "the controls use the template's font";
  EXPECT_EQ(dialog.privateMessages, 0);
  EXPECT_EQ(dialog.Handle(), 0u) << "the dialog is gone after the run";
}

}  // namespace
}  // namespace qsx::ui
