// A window manager of the test's own and windows that note what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/headless_window_server.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace qsx::ui::testing {

// Every test works on a window manager of its own.
class UiTest : public ::testing::Test {
 protected:
  UiTest() { UseServer(&server); }
  ~UiTest() override { UseServer(nullptr); }

  // A top-level window of `width` x `height` painted in `color`.
  Hwnd TopLevel(int32_t width, int32_t height, ColorRef color = 0xC0C0C0, uint32_t style = 0) {
    WindowSpec params;
    params.style = kWsVisible | style;
    params.rect = Rect{0, 0, width, height};
    params.proc = [](void*, Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
      return DefWindowProc(h, m, w, l);
    };
    params.background = color;
    return server.CreateWindow(params);
  }

  ColorRef PixelOf(Hwnd hwnd, int32_t x, int32_t y) const {
    auto image = server.CaptureWindow(hwnd);
    return image ? image->PixelAt(x, y) : 0xFFFFFFFF;
  }

  HeadlessWindowServer server;
};

// A window that writes down the messages it gets ("destroy", "size 100 50")
// and can be given a handler for any message.
class NotingWindow : public Window {
 public:
  explicit NotingWindow(std::vector<std::string>* log = nullptr, std::string name = "w")
      : log_(log), name_(std::move(name)) {}

  std::function<bool(uint32_t, WParam, LParam)> onMessage;  // true: handled
  ColorRef fill = 0x0000FF;  // what OnPaint paints over the update area
  int32_t paints = 0;
  Rect lastPaintArea;  // ClipBox of the last paint

 protected:
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override {
    if (onMessage && onMessage(message, wParam, lParam)) return 0;
    switch (message) {
      case kWmDestroy:
        Note("destroy");
        break;
      case kWmNcDestroy:
        Note("ncdestroy");
        break;
      case kWmSize:
        Note("size " + std::to_string(LoWord(static_cast<uint64_t>(lParam))) + " " +
             std::to_string(HiWord(static_cast<uint64_t>(lParam))));
        break;
      case kWmMove:
        Note("move");
        break;
      case kWmSetFocus:
        Note("setfocus");
        break;
      case kWmKillFocus:
        Note("killfocus");
        break;
      case kWmEraseBkgnd:
        Note("erase");
        break;
      default:
        break;
    }
    return Window::WindowProc(message, wParam, lParam);
  }
  void OnPaint() override {
    ++paints;
    PaintDC paint(Handle());
    if (gdi::DeviceContext* dc = paint.Get()) {
      lastPaintArea = dc->ClipBox();
      const gdi::Brush brush(fill);
      dc->FillRect(dc->ClipBox(), brush);
    }
  }

 private:
  void Note(const std::string& what) {
    if (log_) log_->push_back(name_ + " " + what);
  }
  std::vector<std::string>* log_;
  std::string name_;
};

// A scroll view that paints band k of its drawing (k · band units from the top)
// in colours[k] and notes the device contexts it was given.
class BandView : public ScrollView {
 public:
  std::vector<ColorRef> colours;
  int32_t band = 100;
  std::vector<Point> viewportOrigins;
  std::vector<Rect> clipBoxes;      // logical units
  std::vector<int32_t> bandsDrawn;  // the bands whose rectangle was visible, per paint

 protected:
  void OnDraw(gdi::DeviceContext& dc) override {
    viewportOrigins.push_back(dc.GetViewportOrg());
    clipBoxes.push_back(dc.ClipBox());
    const Rect client = GetClientRect();
    for (size_t k = 0; k < colours.size(); ++k) {
      const auto top = static_cast<int32_t>(k) * band;
      const Rect r{0, top, client.right, top + band};
      if (!dc.RectVisible(r)) continue;
      bandsDrawn.push_back(static_cast<int32_t>(k));
      const gdi::Brush brush(colours[k]);
      dc.FillRect(r, brush);
    }
  }
};

}  // namespace qsx::ui::testing
