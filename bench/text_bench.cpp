// Cost of a format-2 text record: decoding, one font per measurement and per
// drawing, layout; on the trace device (no rasterisation) so that the text
// machinery and the font layer underneath are what is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "platform/gdi/devices.h"
#include "text/format2_text.h"

namespace {

// Twenty lines of a few words, each with a size change and a bold stretch.
std::vector<uint8_t> Paragraph() {
  std::vector<uint8_t> data;
  for (int line = 0; line < 20; ++line) {
    for (const char c : std::string_view("The quick brown fox "))
      data.push_back(static_cast<uint8_t>(c));
    data.insert(data.end(), {0xF2, 12, 0xF2});
    for (const char c : std::string_view("jumps")) data.push_back(static_cast<uint8_t>(c));
    data.insert(data.end(), {0xF3, 12, 0xF3});
    // size function: 0xD4 0x1B, size 9, flags 0, fixed length 2, the size
    const uint16_t size = static_cast<uint16_t>(400 + 50 * (line % 4));
    data.insert(data.end(), {0xD4, 0x1B, 9, 0, 0, 2, 0});
    qsx::AppendU16(data, size);
    for (const char c : std::string_view(" over the lazy dog"))
      data.push_back(static_cast<uint8_t>(c));
    data.push_back(0xCC);
  }
  return data;
}

void BM_Format2TextRecord(benchmark::State& state) {
  const std::vector<uint8_t> data = Paragraph();
  qsx::gdi::TraceLog log;
  auto dc = qsx::gdi::CreateTraceDC(log);
  qsx::text::TextState textState;
  textState.textScaleY = 0x10000;
  textState.textSize = 600;
  textState.textFrame = qsx::gdi::Rect{0, 0, 1000, 2000};
  for (auto _ : state) {
    qsx::text::TextContext context{dc.get(), 2.0f, 0, 2, textState, nullptr};
    benchmark::DoNotOptimize(qsx::text::PlayTextRecord(context, data));
    log.Clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Format2TextRecord);

}  // namespace

BENCHMARK_MAIN();
