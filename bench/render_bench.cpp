// Rendering of a show of 100 format-2 slides (groups, transforms, gradients and
// backgrounds) at 1024 x 768:
//   BM_RenderSlides         slides per second drawn into an image
//   BM_RenderSlidesToPng    slides per second drawn and written as PNG files
//   BM_InterpretationPrice  interpreting and drawing a slide against replaying
//                           its recorded device calls on the same device, both
//                           measured in the same run; `ratio` is the price.
// Every slide has a background of its own, so that the interpreted path paints
// each background anew as the replay does, rather than copying a cached one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "support/record_builder.h"
#include "support/show_builder.h"

namespace {

using qsx::test::Format2Figure;
using qsx::test::Obj;
using qsx::test::Pt;
using qsx::test::Rec;

constexpr int kSlides = 100;
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
         (static_cast<uint32_t>(b & 0xFF) << 16);
}

Rec Group(uint8_t type, const Obj& header, std::vector<Rec> children) {
  Rec g(type);
  g.Object(header);
  for (Rec& c : children) g.Child(std::move(c));
  return g;
}

// One slide: a background gradient, and a grid of shapes in nested groups with
// their own transforms, fills and gradients.
std::vector<uint8_t> SlideRecords(int k) {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(Rec(49).Class(3).U8(1).U16(2).Color(Rgb(2 * k, 40, 120)).Color(Rgb(240, 200 - k, 160)));
  f.Add(Rec(57).U8(0).U32(0));
  f.Add(Rec(37).Color(Rgb(0, 0, 0)));
  for (int row = 0; row < 4; ++row) {
    std::vector<Rec> cells;
    for (int col = 0; col < 5; ++col) {
      const double a = (k * 7 + row * 5 + col) * std::numbers::pi / 18.0;
      Obj where = Obj()
                      .Rotate(std::fmod((k * 7 + row * 5 + col) * 10.0, 360.0), std::cos(a),
                              std::cos(a), -std::sin(a), std::sin(a))
                      .Translate(100 + col * 200, 0);
      Rec fill =
          (row + col) % 2 == 0
              ? Rec(49).U8(0).Color(Rgb(40 * col, 60 * row, 200))
              : Rec(49).U8(1).U16(2).Color(Rgb(255, 40 * col, 0)).Color(Rgb(0, 60 * row, 255));
      cells.push_back(
          Group(26, where,
                {std::move(fill),
                 qsx::test::Polyline(
                     Obj(0x4000),
                     {{-60, -40}, {60, -40}, {70, 0}, {60, 40}, {-60, 40}, {-70, 0}, {-60, -40}}),
                 qsx::test::Ellipse(Obj(), {0, 0}, {30, 20})}));
    }
    f.Add(Group(31, Obj().Translate(0, 100 + row * 170).Scale(1, 0.9), std::move(cells)));
  }
  f.End();
  return f.Records();
}

std::vector<uint8_t> BenchShow() {
  qsx::test::ShowBuilder show;
  for (int k = 0; k < kSlides; ++k) {
    const int32_t n =
        show.AddFigure(qsx::ShowTableId::kFigures7, qsx::test::Figure(SlideRecords(k)));
    show.AddSlide(qsx::test::Slide().Figure7(static_cast<int16_t>(n)));
  }
  return show.Build();
}

class LoadedShow {
 public:
  LoadedShow() {
    const std::vector<uint8_t> bytes = BenchShow();
    status_ = document_.LoadFromMemory(bytes.data(), bytes.size());
  }
  bool Ok() { return status_ == 0 && document_.GetPageCount(nullptr) == kSlides; }
  qsx::ShowDocument& Document() { return document_; }

 private:
  qsx::ShowDocument document_;
  uint16_t status_ = 1;
};

const qsx::gdi::Rect kSlideRect{0, 0, kWidth, kHeight};

void BM_RenderSlides(benchmark::State& state) {
  LoadedShow show;
  if (!show.Ok()) {
    state.SkipWithError("the benchmark show did not load");
    return;
  }
  int64_t slides = 0;
  auto image = qsx::gdi::Image::Create(kWidth, kHeight);
  for (auto _ : state) {
    for (int k = 0; k < kSlides; ++k) {
      image->Fill(0xFFFFFF);
      auto dc = qsx::gdi::CreateImageDC(*image);
      show.Document().DrawSlide(*dc, k, kSlideRect);
      ++slides;
    }
  }
  state.counters["slides_per_second"] =
      benchmark::Counter(static_cast<double>(slides), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSlides)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSlidesToPng(benchmark::State& state) {
  LoadedShow show;
  if (!show.Ok()) {
    state.SkipWithError("the benchmark show did not load");
    return;
  }
  const std::string path = "/tmp/qsx-render-bench.png";
  int64_t slides = 0;
  for (auto _ : state) {
    for (int k = 0; k < kSlides; ++k) {
      auto image = qsx::gdi::Image::Create(kWidth, kHeight);
      auto dc = qsx::gdi::CreateImageDC(*image);
      show.Document().DrawSlide(*dc, k, kSlideRect);
      dc.reset();
      image->WritePng(path);
      ++slides;
    }
  }
  std::remove(path.c_str());
  state.counters["slides_per_second"] =
      benchmark::Counter(static_cast<double>(slides), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSlidesToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InterpretationPrice(benchmark::State& state) {
  LoadedShow show;
  if (!show.Ok()) {
    state.SkipWithError("the benchmark show did not load");
    return;
  }
  // The device calls of every slide, recorded once.
  std::vector<std::unique_ptr<qsx::gdi::Recording>> recordings;
  for (int k = 0; k < kSlides; ++k) {
    auto recording = std::make_unique<qsx::gdi::Recording>();
    qsx::gdi::DeviceCaps caps;
    caps.horzRes = kWidth;
    caps.vertRes = kHeight;
    auto dc = recording->CreateDC(caps);
    show.Document().DrawSlide(*dc, k, kSlideRect);
    recordings.push_back(std::move(recording));
  }

  using Clock = std::chrono::steady_clock;
  Clock::duration interpreting{}, replaying{};
  auto image = qsx::gdi::Image::Create(kWidth, kHeight);
  for (auto _ : state) {
    // All slides interpreted, then all replayed: each path in its own steady
    // state of memory and caches.
    for (int k = 0; k < kSlides; ++k) {
      image->Fill(0xFFFFFF);
      auto dc = qsx::gdi::CreateImageDC(*image);
      const auto start = Clock::now();
      show.Document().DrawSlide(*dc, k, kSlideRect);
      interpreting += Clock::now() - start;
    }
    for (int k = 0; k < kSlides; ++k) {
      image->Fill(0xFFFFFF);
      auto dc = qsx::gdi::CreateImageDC(*image);
      const auto start = Clock::now();
      recordings[k]->ReplayOn(*dc);
      replaying += Clock::now() - start;
    }
  }
  const double slides = static_cast<double>(state.iterations()) * kSlides;
  const double interpretMs =
      std::chrono::duration<double, std::milli>(interpreting).count() / slides;
  const double replayMs = std::chrono::duration<double, std::milli>(replaying).count() / slides;
  state.counters["interpret_draw_ms_per_slide"] = interpretMs;
  state.counters["replay_ms_per_slide"] = replayMs;
  state.counters["ratio"] = replayMs > 0 ? interpretMs / replayMs : 0;
}
BENCHMARK(BM_InterpretationPrice)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
