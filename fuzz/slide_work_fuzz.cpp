// Whole slides with many entries: the input gives a slide of up to 65,535
// entries, their kinds and figure numbers, and the records of two figures
// that the entries name from every table. Drawn on the trace device, on
// screen and in print, on a small image and on the device that only measures
// (the text of a slide): no input may crash, hang or leak, and no drawing may
// take more than its work budget.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/file_prefix.h"
#include "document/show_document.h"
#include "document/slide_entries.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/work_budget.h"
#include "text/text_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Small enough that four drawings of an input end well inside the fuzzer's
// time limit under the sanitizers.
constexpr int64_t kFuzzWork = 5'000'000;

void PutU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}
void SetU32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An embedded figure: its prefix, ten bytes, its records.
Bytes FigureItem(uint8_t generation, std::span<const uint8_t> records, bool named, int16_t link) {
  Bytes item(2, 0);
  if (named) PutU16(item, static_cast<uint16_t>(link));
  const uint8_t prefix[16] = {
      0xFF,       'Q', 'X', 'V', 0, 0, 0, 0, qsx::kFigureProductType, qsx::kFigureFileType,
      generation, 0,   0,   0,   0, 0};
  item.insert(item.end(), prefix, prefix + 16);
  item.resize(item.size() + 10, 0);
  item.insert(item.end(), records.begin(), records.end());
  return item;
}

// A show of the slide record and the tables' items, laid out as shows are:
// prefix, document area with the index, then the slide table, the named
// figures and tables 7, 8 and 11.
Bytes Show(const Bytes& slide, const std::vector<Bytes> (&tables)[4]) {
  Bytes out = {0xFF, 'Q', 'X', 'V'};
  PutU32(out, 16);
  out.insert(out.end(), {qsx::kShowProductType, qsx::kShowFileType, 1, 0, 0, 0, 0, 0});
  PutU16(out, 12);
  PutU16(out, 8);
  const size_t index = out.size();
  out.resize(out.size() + 12 * 8, 0);
  const std::vector<Bytes> slides = {slide};
  const std::vector<Bytes>* ordered[] = {&slides, &tables[0], &tables[1], &tables[2], &tables[3]};
  const uint8_t ids[] = {static_cast<uint8_t>(qsx::ShowTableId::kSlides),
                         static_cast<uint8_t>(qsx::ShowTableId::kNamedFigures),
                         static_cast<uint8_t>(qsx::ShowTableId::kFigures7),
                         static_cast<uint8_t>(qsx::ShowTableId::kFigures8),
                         static_cast<uint8_t>(qsx::ShowTableId::kFigures11)};
  for (int t = 0; t < 5; ++t) {
    const std::vector<Bytes>& items = *ordered[t];
    const auto at = static_cast<uint32_t>(out.size());
    SetU32(out, index + size_t{ids[t]} * 8, at);
    PutU16(out, 0);
    PutU16(out, static_cast<uint16_t>(items.size()));
    PutU16(out, 8);
    const size_t entries = out.size();
    out.resize(out.size() + items.size() * 8, 0);
    for (size_t i = 0; i < items.size(); ++i) {
      SetU32(out, entries + i * 8, static_cast<uint32_t>(out.size()) - at);
      SetU32(out, entries + i * 8 + 4, static_cast<uint32_t>(items[i].size()));
      out.insert(out.end(), items[i].begin(), items[i].end());
    }
  }
  return out;
}

class NoSink final : public qsx::text::TextSink {
 public:
  void AddTextLines(const qsx::gdi::Rect&, const qsx::text::TextLineList&) override {}
};

// What an overrun says was taken (as on the reference slide) is never more
// than the budget.
void CheckWithinBudget(qsx::ShowDocument& document) {
  if (const qsx::WorkOverrun* overrun = document.Overrun(0)) {
    const qsx::gdi::WorkBudget reference(kFuzzWork);
    if (overrun->entry < 1 ||
        reference.Units(overrun->taken) > static_cast<double>(kFuzzWork) * (1 + 1e-9)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  constexpr size_t kHead = 7;
  if (size < kHead || size > (1u << 20)) return 0;
  // Byte 0: the generations of the two figures and the slide's type; bytes
  // 1-2: the entry count; bytes 3-6: the kinds the entries cycle through,
  // with the low bits of their figure numbers.
  const uint8_t flags = data[0];
  const uint16_t count = static_cast<uint16_t>(data[1] | (data[2] << 8));
  const std::span<const uint8_t> pattern(data + 3, 4);
  const std::span<const uint8_t> rest(data + kHead, size - kHead);
  const std::span<const uint8_t> first = rest.first(rest.size() / 2);
  const std::span<const uint8_t> second = rest.subspan(rest.size() / 2);
  const uint8_t generationA = (flags & 1) ? 1 : 2;
  const uint8_t generationB = (flags & 2) ? 1 : 2;

  Bytes slide(17, 0);
  slide[0] = 0xFE;  // the end value
  slide[9] = (flags & 4) ? 3 : kFigureSlideType;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t p = pattern[i % pattern.size()];
    const uint8_t kind = (p & 0x0F) % 12;
    const uint32_t length = SlideEntryLength(kind);
    const size_t at = slide.size();
    slide.resize(at + length, 0);
    slide[at] = kind;
    // Figure numbers 0 to 3 and -1: each table's figures, and none; never
    // the end value's low byte.
    const auto number = static_cast<int16_t>(static_cast<int>((p >> 4) + i) % 5 - 1);
    slide[at + 2] = static_cast<uint8_t>(number);
    slide[at + 3] = static_cast<uint8_t>(static_cast<uint16_t>(number) >> 8);
  }
  slide.insert(slide.end(), {0, 0, 0xFE, 0});

  std::vector<Bytes> tables[4];
  tables[0] = {Bytes(2, 0), FigureItem(generationA, first, true, 2),
               FigureItem(generationB, second, true, 1), FigureItem(generationA, second, true, 0)};
  tables[1] = {FigureItem(generationA, first, false, 0), FigureItem(generationB, second, false, 0)};
  tables[2] = {FigureItem(generationB, second, false, 0)};
  tables[3] = {FigureItem(generationA, first, false, 0), FigureItem(generationB, first, false, 0)};
  const Bytes show = Show(slide, tables);

  ShowDocument document;
  if (document.LoadFromMemory(show.data(), show.size()) != kStatusLoaded) __builtin_trap();
  document.SetWorkBudget(kFuzzWork);
  document.SetBitmapBudget(1 << 16);

  gdi::TraceLog log;
  auto screen = gdi::CreateTraceDC(log, {160, 120, 96, gdi::kRcStretchBlt});
  document.DrawSlide(*screen, 0, gdi::Rect{0, 0, 160, 120});
  CheckWithinBudget(document);
  log.Clear();
  auto printer = gdi::CreateTraceDC(log, {120, 160, 300, 0, true});
  document.PrintPage(*printer, 1);
  CheckWithinBudget(document);
  log.Clear();

  auto image = gdi::Image::Create(64, 48);
  if (!image) __builtin_trap();
  auto onImage = gdi::CreateImageDC(*image);
  // A budget of the caller's: it is never taken beyond its limit.
  gdi::WorkBudget work(kFuzzWork, {64, 48});
  document.DrawSlide(*onImage, 0, gdi::Rect{0, 0, 64, 48}, work);
  if (work.Used() > static_cast<double>(kFuzzWork)) __builtin_trap();

  NoSink sink;
  document.CollectSlideText(0, gdi::Size{160, 120}, sink);
  CheckWithinBudget(document);
  return 0;
}
