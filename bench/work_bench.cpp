// What a work unit costs: slides that ask mostly for one kind of work each,
// drawn on an image of the reference size (1024 x 768) with a budget that
// never runs out. `ns_per_unit` near 1 for every case means the weights of
// the work budget (platform/gdi/work_budget.cpp) follow the real cost; the
// counters show what each slide asked for. The example show's slides say how
// far inside the budget a drawing stays (`budget_share`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/work_budget.h"
#include "support/show_builder.h"
#include "support/work_cases.h"

namespace {

using qsx::ShowDocument;
using qsx::test::Bytes;
namespace gdi = qsx::gdi;
namespace test = qsx::test;

constexpr gdi::Size kSlide = gdi::kReferenceSlide;

struct Case {
  const char* name;
  Bytes show;
};

void DrawCase(benchmark::State& state, const Bytes& show, int32_t slide) {
  ShowDocument document;
  if (document.LoadFromMemory(show.data(), show.size()) != qsx::kStatusLoaded) {
    state.SkipWithError("not a show");
    return;
  }
  auto image = gdi::Image::Create(kSlide.cx, kSlide.cy);
  auto dc = gdi::CreateImageDC(*image);
  double units = 0;
  double nanoseconds = 0;
  gdi::WorkCount taken;
  for (auto _ : state) {
    image->Fill(0xFFFFFF);
    gdi::WorkBudget work(std::numeric_limits<int64_t>::max(), kSlide);
    const auto start = std::chrono::steady_clock::now();
    document.DrawSlide(*dc, slide, gdi::Rect{0, 0, kSlide.cx, kSlide.cy}, work);
    nanoseconds +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    units += work.Used();
    taken = work.Taken();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["units"] = units / n;
  state.counters["ns_per_unit"] = units > 0 ? nanoseconds / units : 0;
  state.counters["budget_share"] = units / n / static_cast<double>(gdi::kSlideWorkUnits);
  state.counters["calls"] = static_cast<double>(taken.calls);
  state.counters["records"] = static_cast<double>(taken.records);
  state.counters["edge_rows"] = taken.edgeRows;
  state.counters["crossings"] = taken.crossings;
  state.counters["dashes"] = taken.dashes;
  state.counters["pixels"] = taken.pixels;
  state.counters["text_bytes"] = static_cast<double>(taken.textBytes);
}

// Each case asks mostly for the kind its name says, at about a second of
// work or less.
std::vector<Case> Cases() {
  return {
      {"calls/gradient_rows", test::GradientShow({.rectangles = 1, .entries = 500})},
      {"crossings/crowded_just_below", test::CrowdedShow({.bytes = 64 << 10})},
      {"edge_rows/comb", test::CombShow({.teeth = 60, .entries = 100})},
      {"edge_rows/star_by_rows", test::StarShow({.points = 2000, .entries = 20})},
      {"edge_rows/star_by_rows_filled",
       test::StarShow({.points = 2000, .entries = 20, .penStyle = 5})},
      {"crossings/crowded_just_below_filled",
       test::CrowdedShow({.bytes = 64 << 10, .penStyle = 5})},
      {"dashes/dotted_on_slide", test::FarDottedShow({.segments = 2000, .reach = 1})},
      {"dashes/dashed_on_slide",
       test::FarDottedShow({.segments = 2000, .penStyle = 1, .reach = 1})},
      {"solid/on_slide", test::FarDottedShow({.segments = 2000, .penStyle = 0, .reach = 1})},
      {"points/far_solid", test::FarDottedShow({.segments = 60000, .penStyle = 0})},
      {"pixels/bitmap", test::BitmapShow({.width = 2048, .height = 1536, .entries = 4})},
      {"text_bytes/text", test::BigTextShow({.bytes = 256 << 10, .entries = 4})},
      {"records/pen_colours", test::RecordsShow({.records = 100000, .entries = 20})},
      {"entries/missing", test::MissingFigureShow({.entries = 1000000})},
  };
}

// The slides of the example show, written by make_tour.
Bytes TourShow() {
  const std::string path =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/work_bench_tour.qsx";
  const std::string command = std::string(QSX_BINARY_DIR) + "/make_tour " + path;
  if (std::system(command.c_str()) != 0) return {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  Bytes bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  std::remove(path.c_str());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) {
      DrawCase(state, c.show, 0);
    })->Unit(benchmark::kMillisecond);
  }
  static const Bytes tour = TourShow();
  if (!tour.empty()) {
    ShowDocument document;
    if (document.LoadFromMemory(tour.data(), tour.size()) == qsx::kStatusLoaded) {
      for (int32_t k = 0; k < document.GetPageCount(nullptr); ++k) {
        benchmark::RegisterBenchmark(("tour/slide_" + std::to_string(k + 1)).c_str(),
                                     [k](benchmark::State& state) { DrawCase(state, tour, k); })
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
