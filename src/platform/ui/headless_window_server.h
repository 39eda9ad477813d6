// The window manager without a display: every top-level window owns an image,
// its children draw into the part of it they cover, the scroll bars are drawn
// there too, and whatever would come from a user (clicks, keys, answers to
// message boxes, the passing of time) comes from what the owner installs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/gdi/devices.h"
#include "platform/ui/window_server.h"

namespace qsx::ui {

class HeadlessWindowServer final : public WindowServer {
 public:
  HeadlessWindowServer();
  ~HeadlessWindowServer() override;
  HeadlessWindowServer(const HeadlessWindowServer&) = delete;
  HeadlessWindowServer& operator=(const HeadlessWindowServer&) = delete;

  Hwnd CreateWindow(const WindowSpec& params) override;
  bool DestroyWindow(Hwnd hwnd) override;
  bool IsWindow(Hwnd hwnd) const override;
  Hwnd GetParent(Hwnd hwnd) const override;
  std::vector<Hwnd> GetChildren(Hwnd hwnd) const override;
  uint32_t GetStyle(Hwnd hwnd) const override;
  uint32_t GetExStyle(Hwnd hwnd) const override;
  uint32_t GetId(Hwnd hwnd) const override;
  std::string GetClassName(Hwnd hwnd) const override;
  std::string GetWindowText(Hwnd hwnd) const override;
  bool SetWindowText(Hwnd hwnd, std::string_view text) override;
  bool GetBackground(Hwnd hwnd, ColorRef* color) const override;
  bool GetWindowRect(Hwnd hwnd, Rect* rect) const override;
  bool GetClientRect(Hwnd hwnd, Rect* rect) const override;
  bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height,
                  bool repaint) override;
  bool ShowWindow(Hwnd hwnd, bool show) override;
  bool IsWindowVisible(Hwnd hwnd) const override;
  Hwnd SetFocus(Hwnd hwnd) override;
  Hwnd GetFocus() const override;

  bool InvalidateRect(Hwnd hwnd, const Rect* rect, bool erase) override;
  bool ValidateRect(Hwnd hwnd, const Rect* rect) override;
  bool GetUpdateRect(Hwnd hwnd, Rect* rect) const override;
  bool UpdateWindow(Hwnd hwnd) override;
  bool RedrawWindow(Hwnd hwnd, const Rect* rect, uint32_t flags) override;
  bool BeginPaint(Hwnd hwnd, PaintInfo* info) override;
  void EndPaint(Hwnd hwnd) override;
  bool ScrollWindow(Hwnd hwnd, int32_t dx, int32_t dy) override;

  int32_t SetScrollInfo(Hwnd hwnd, int32_t bar, const ScrollInfo& info, bool redraw) override;
  bool GetScrollInfo(Hwnd hwnd, int32_t bar, ScrollInfo* info) const override;
  bool ShowScrollBar(Hwnd hwnd, int32_t bar, bool show) override;
  bool DragThumb(Hwnd hwnd, int32_t bar, int32_t pos) override;

  bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) override;
  LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) override;
  bool PeekMessage(Msg* msg, Hwnd filter, uint32_t flags) override;
  LResult DispatchMessage(const Msg& msg) override;
  bool WaitForInput() override;
  uint32_t GetTickCount() override;
  bool ShowsWindows() const override { return shown_; }

  int32_t MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     uint32_t style) override;

  bool WriteWindowPng(Hwnd hwnd, const std::string& path) const override;

  // --- what stands in for the user -------------------------------------------
  // Called when a modal loop runs out of messages: it may post input (press a
  // button, a key) and answers whether it did. Without one, nothing will come.
  void SetInputSource(std::function<bool()> source) { inputSource_ = std::move(source); }
  // Called whenever the thread looks at its queue (PeekMessage): what a user
  // does while the program is busy, and is not waiting for input, arrives
  // through it (a key pressed or a button clicked during a wait loop).
  void SetInputPoll(std::function<void()> poll) { inputPoll_ = std::move(poll); }
  // Whether its windows are shown to someone (ShowsWindows); by default they
  // are, as a browser of its own shows them.
  void SetShowsWindows(bool shown) { shown_ = shown; }
  // The clock of GetTickCount; by default the steady clock.
  void SetTickSource(std::function<uint32_t()> source) { tickSource_ = std::move(source); }
  // The answer of the following message boxes; 0: the first button of each.
  void SetMessageBoxAnswer(int32_t answer) { messageBoxAnswer_ = answer; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }

  // The window as it is on screen now; null when it has no pixels.
  std::unique_ptr<gdi::Image> CaptureWindow(Hwnd hwnd) const;
  // Number of windows that exist.
  size_t WindowCount() const { return windows_.size(); }

 private:
  struct Bar {
    bool visible = false;
    int32_t min = 0;
    int32_t max = 0;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t trackPos = 0;
  };
  struct Record {
    Hwnd handle = 0;
    Hwnd parent = 0;
    bool child = false;  // WS_CHILD: lies in the parent's client area
    std::vector<Hwnd> children;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t id = 0;
    std::string className;
    std::string text;
    Rect rect;  // parent client coordinates (top-level: origin 0, 0)
    WindowProc proc = nullptr;
    void* owner = nullptr;
    bool hasBackground = true;
    ColorRef background = kColorWindow;
    Bar bars[2];
    Rect update;  // client coordinates; empty: valid
    bool erase = false;
    bool destroying = false;
    std::unique_ptr<gdi::Image> surface;  // top-level windows
  };

  Hwnd MakeWindow(const WindowSpec& params);
  bool Destroy(Hwnd hwnd);
  bool Redraw(Hwnd hwnd, const Rect* rect, uint32_t flags);
  Record* Find(Hwnd hwnd);
  const Record* Find(Hwnd hwnd) const;
  Rect ClientRectOf(const Record& r) const;
  // The top-level window whose image `r` draws into, and where r's window
  // origin lies in it.
  const Record* TopLevelOf(const Record& r, Point* windowOrigin) const;
  // The part of r's window rectangle (client only: `clientOnly`) that is on
  // screen, in its top-level image's coordinates; empty when hidden.
  Rect VisibleRect(const Record& r, bool clientOnly) const;
  bool IsShown(const Record& r) const;
  void AddUpdate(Hwnd hwnd, Rect clientRect, bool erase, bool children);
  void ClientSizeChanged(Hwnd hwnd, Rect oldClient);
  void SendSize(Hwnd hwnd);
  void DrawFrame(const Record& r);
  void DrawFrames(Hwnd hwnd);
  bool NeedsPaint(Hwnd hwnd, Hwnd filter, Hwnd* found) const;
  void CollectForDestroy(Hwnd hwnd, std::vector<Hwnd>* order) const;
  LResult Call(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);

  std::map<Hwnd, std::unique_ptr<Record>> windows_;
  std::vector<Hwnd> topLevel_;
  std::deque<Msg> queue_;
  Hwnd nextHandle_;
  Hwnd focus_ = 0;
  std::function<bool()> inputSource_;
  bool shown_ = true;
  std::function<void()> inputPoll_;
  bool polling_ = false;
  std::function<uint32_t()> tickSource_;
  int32_t messageBoxAnswer_ = 0;
  std::vector<MessageBoxRecord> messageBoxes_;
  gdi::CairoOptions frameOptions_;
};

}  // namespace qsx::ui
