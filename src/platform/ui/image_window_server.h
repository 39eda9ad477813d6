// The window manager that draws its windows itself: every top-level window
// owns an image, its children draw into the part of it they cover, the scroll
// bars and the dialogs' controls are drawn there too. What differs between the
// window systems built on it is small and is left to a subclass: where the
// images are shown (nowhere, in a GTK widget, in an X window), where a user's
// input comes from (the subclass turns it into the calls of "input" below),
// how the thread waits for it, the clock and the message boxes.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "platform/gdi/devices.h"
#include "platform/ui/window_server.h"

namespace qsx::ui {

class ImageWindowServer : public WindowServer {
 public:
  ImageWindowServer();
  ~ImageWindowServer() override;
  ImageWindowServer(const ImageWindowServer&) = delete;
  ImageWindowServer& operator=(const ImageWindowServer&) = delete;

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
  bool EnableWindow(Hwnd hwnd, bool enable) override;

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

  Hwnd CreateDialog(const WindowSpec& spec, const DialogTemplate& dialogTemplate,
                    const gdi::Font* font) override;
  bool IsDialogMessage(Hwnd dialog, const Msg& msg) override;

  bool WriteWindowPng(Hwnd hwnd, const std::string& path) const override;

  // --- input: what a user does, as the window system reports it ----------------
  // The pointer at `p` (coordinates of the top-level window's image) pressed,
  // moved with the button down, or released. A press on a scroll bar scrolls
  // (its arrows by a line, its track by a page, its thumb is dragged); one in a
  // client area focuses that window and posts WM_LBUTTONDOWN, and the release
  // posts WM_LBUTTONUP to the window that was pressed. A window that is
  // disabled, or inside one, takes none.
  void PointerDown(Hwnd topLevel, Point p);
  void PointerMove(Hwnd topLevel, Point p);
  void PointerUp(Hwnd topLevel, Point p);
  // A wheel turned by `delta` (kWheelDelta a notch, forwards positive) over `p`:
  // WM_MOUSEWHEEL to the window that has the focus (or `topLevel` when the
  // focus is in another top-level window), posted.
  void Wheel(Hwnd topLevel, Point p, int32_t delta);
  // A key pressed: WM_KEYDOWN with the virtual key to the same window, posted.
  void KeyDown(Hwnd topLevel, uint32_t virtualKey);

  // The image of a top-level window (null: none, or not a top-level window).
  gdi::Image* SurfaceOf(Hwnd topLevel) const;
  // The window as it is on screen now; null when it has no pixels.
  std::unique_ptr<gdi::Image> CaptureWindow(Hwnd hwnd) const;
  // Number of windows that exist.
  size_t WindowCount() const { return windows_.size(); }

 protected:
  // What a subclass is told, to show the images: a top-level window was made
  // (its image exists, at its size), was resized, is being destroyed; the
  // pixels of `area` of its image changed.
  virtual void TopLevelMade(Hwnd topLevel) { (void)topLevel; }
  virtual void TopLevelResized(Hwnd topLevel) { (void)topLevel; }
  virtual void TopLevelGone(Hwnd topLevel) { (void)topLevel; }
  virtual void Presented(Hwnd topLevel, Rect area) {
    (void)topLevel;
    (void)area;
  }
  // A message was posted or a window needs painting: a subclass whose thread
  // runs another loop than the window layer's schedules the dispatch.
  virtual void Wake() {}
  // Called whenever the thread looks at its queue (PeekMessage), outside any
  // earlier call of it: where a window system takes its pending input.
  virtual void Poll() {}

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
  // What the pointer is doing since it was pressed.
  struct Press {
    Hwnd hwnd = 0;  // the window pressed; 0: none
    int32_t bar = -1;  // the scroll bar whose thumb is dragged; -1: none
    int32_t grab = 0;  // where in the thumb it was taken, along the bar
  };
  // Where a point of a window lies.
  enum class Part { kNone, kClient, kLineUp, kLineDown, kPageUp, kPageDown, kThumb };
  // A scroll bar's boxes, in the window's client coordinates.
  struct Geometry {
    Rect area;
    Rect first;   // the arrow up (left)
    Rect second;  // the arrow down (right)
    Rect track;
    int32_t thumbStart = 0;  // along the track; start == end: no thumb
    int32_t thumbEnd = 0;
    int32_t free = 0;   // the track's length less the thumb's
    int64_t span = 0;   // the positions the thumb can take, less one
    bool enabled = false;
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
  bool IsEnabled(const Record& r) const;
  void AddUpdate(Hwnd hwnd, Rect clientRect, bool erase, bool children);
  void ClientSizeChanged(Hwnd hwnd, Rect oldClient);
  void SendSize(Hwnd hwnd);
  void DrawFrame(const Record& r);
  void DrawFrames(Hwnd hwnd);
  void PresentWindow(const Record& r);
  bool NeedsPaint(Hwnd hwnd, Hwnd filter, Hwnd* found) const;
  void CollectForDestroy(Hwnd hwnd, std::vector<Hwnd>* order) const;
  LResult Call(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
  // The deepest shown window of `topLevel` under `p` (image coordinates), and
  // `p` in that window's coordinates.
  Hwnd WindowAt(Hwnd topLevel, Point p, Point* inWindow) const;
  Part PartAt(const Record& r, Point inWindow, int32_t* bar) const;
  const Record* InputTarget(Hwnd topLevel) const;
  Geometry BarGeometry(const Record& r, int32_t bar) const;

  std::map<Hwnd, std::unique_ptr<Record>> windows_;
  std::vector<Hwnd> topLevel_;
  std::deque<Msg> queue_;
  Hwnd nextHandle_;
  Hwnd focus_ = 0;
  bool polling_ = false;
  Press press_;
  gdi::CairoOptions frameOptions_;
};

}  // namespace qsx::ui
