// How a view lays out and draws a show's slides: the scroll sizes, and slide 0
// over the client area of the window a device context draws into.
#include "view/slide_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "platform/ui/headless_window_server.h"
#include "player/format2_records.h"
#include "support/carry_show.h"
#include "support/record_builder.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::ShowBuilder;
using test::Slide;

class BlankView : public ui::ScrollView {
 protected:
  void OnDraw(gdi::DeviceContext&) override {}
};

class SlideLayout : public ::testing::Test {
 protected:
  SlideLayout() { ui::UseServer(&server); }
  ~SlideLayout() override { ui::UseServer(nullptr); }

  ui::HeadlessWindowServer server;
};

// A 400 x 300 view: a slide is 300 tall, and the scroll range holds them all
// unless there are more than the largest range can hold.
TEST_F(SlideLayout, OneSlidePerClientHeightWithinTheLargestRange) {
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

// Three slides, each a figure of a rounded rectangle over its coordinate
// space: where the rectangles land is where the slides were drawn.
class DrawSlidesInAWindow : public SlideLayout {
 protected:
  void SetUp() override {
    ShowBuilder show;
    for (int k = 0; k < 3; ++k) {
      test::Format2Figure f;
      f.Header({0, 0, 1000, 1000});
      f.Add(test::RoundRect(test::Obj(), {0, 0}, {1000, 1000}, {0, 0}));
      show.AddFigure(ShowTableId::kFigures7, test::Figure(f.Records()));
      show.AddSlide(Slide().Figure7(static_cast<int16_t>(k)));
    }
    data = show.Build();
    ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  }
  // The calls of slide `index` drawn alone into `rect` of a device like `caps`.
  std::vector<std::string> SlideAlone(int32_t index, const gdi::Rect& rect,
                                      const gdi::TraceOptions& caps) {
    gdi::TraceLog alone;
    auto dc = gdi::CreateTraceDC(alone, caps);
    EXPECT_EQ(document.DrawSlide(*dc, index, rect), 0);
    return alone.Lines();
  }
  ui::Hwnd Window(ui::Rect rect) {
    ui::WindowSpec params;
    params.style = ui::kWsVisible;
    params.rect = rect;
    params.proc = [](void*, ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam l) -> ui::LResult {
      return ui::DefWindowProc(h, m, w, l);
    };
    return server.CreateWindow(params);
  }

  Bytes data;
  ShowDocument document;
  gdi::TraceLog log;
};

TEST_F(DrawSlidesInAWindow, SlidesStackByTheWindowsClientHeight) {
  const ui::Hwnd window = Window(ui::Rect{0, 0, 400, 300});
  ASSERT_NE(window, 0u);
  const gdi::TraceOptions caps{400, 900, 96, gdi::kRcStretchBlt};
  auto view = gdi::CreateTraceDC(log, caps);
  view->SetWindow(window);
  EXPECT_EQ(DrawSlides(document, *view), 0);
  // Slide k over the client area k client heights down.
  std::vector<std::string> stacked;
  for (int32_t k = 0; k < 3; ++k) {
    for (const std::string& line : SlideAlone(k, gdi::Rect{0, 300 * k, 400, 300 * (k + 1)}, caps))
      stacked.push_back(line);
  }
  EXPECT_EQ(log.Lines(), stacked);

  log.Clear();
  view->SetPaintArea(gdi::Rect{0, 350, 400, 500});  // within slide 2 alone
  EXPECT_EQ(DrawSlides(document, *view), 0);
  EXPECT_EQ(log.Lines(), SlideAlone(1, gdi::Rect{0, 300, 400, 600}, caps));
}

TEST_F(DrawSlidesInAWindow, WithoutAWindowNothingIsDrawn) {
  auto image = gdi::CreateTraceDC(log);
  EXPECT_EQ(DrawSlides(document, *image), 2);
  EXPECT_TRUE(log.Records().empty());
}

TEST_F(SlideLayout, ADeviceContextWithoutAWindowForgetsWhatDrawingKept) {
  // Slide 2's bitmap goes into the image box the player last had.
  const Bytes data = test::ImageBoxCarryShow();
  const auto secondPage = [](ShowDocument& document) {
    gdi::TraceLog log;
    auto printer = gdi::CreateTraceDC(log);
    EXPECT_EQ(document.PrintPage(*printer, 2), 0);
    return log.Lines();
  };
  ShowDocument fresh;
  ASSERT_EQ(fresh.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  const std::vector<std::string> alone = secondPage(fresh);

  ShowDocument document;
  ASSERT_EQ(document.LoadFromMemory(data.data(), data.size()), kStatusLoaded);
  gdi::TraceLog log;
  auto printer = gdi::CreateTraceDC(log);
  ASSERT_EQ(document.PrintPage(*printer, 1), 0);
  ASSERT_NE(secondPage(document), alone);  // the box carried over
  ASSERT_EQ(document.PrintPage(*printer, 1), 0);
  auto image = gdi::CreateTraceDC(log);
  EXPECT_EQ(DrawSlides(document, *image), 2);
  EXPECT_EQ(secondPage(document), alone);
}

TEST_F(DrawSlidesInAWindow, APrintedPageHasOnlyTheFirstSlideOverItsPrintableArea) {
  const gdi::TraceOptions caps{2400, 3200, 300, gdi::kRcStretchBlt, true};
  auto printing = gdi::CreateTraceDC(log, caps);
  EXPECT_EQ(DrawSlides(document, *printing), 0);
  EXPECT_EQ(log.Lines(), SlideAlone(0, gdi::Rect{0, 0, 2400, 3200}, caps));
}

}  // namespace
}  // namespace qsx
