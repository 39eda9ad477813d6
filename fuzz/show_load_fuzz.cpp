// Show data of any bytes: loading, the entry walk of every slide, the prefix
// test of every figure and the names must stay inside the data.
#include <cstddef>
#include <cstdint>

#include "document/show_document.h"
#include "document/slide_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  ShowDocument document;
  if (document.LoadFromMemory(data, size) != kStatusLoaded) return 0;
  const auto shown = document.Data();
  // Every listed slide is a page, whether its record lies inside the data or not.
  if (document.GetPageCount(nullptr) != static_cast<int32_t>(document.Slides().size())) {
    __builtin_trap();
  }
  uint64_t sum = 0;
  for (const SlideRecord& slide : document.Slides()) {
    SlideEntryWalk walk(slide.bytes);
    for (SlideEntry entry; walk.Next(entry);) {
      // Entries lie inside their record.
      if (entry.bytes.data() < slide.bytes.data() ||
          entry.bytes.data() + entry.bytes.size() > slide.bytes.data() + slide.bytes.size()) {
        __builtin_trap();
      }
      ShowTableId table;
      if (!EntryFigureTable(entry.kind, &table)) continue;
      const bool named = table == ShowTableId::kNamedFigures;
      if (const FigureEntry* f = document.FigureAt(table, entry.figureNumber - (named ? 1 : 0))) {
        document.CheckFigurePrefix(*f);
        sum += document.Prefix().majorVersion;
      }
    }
  }
  for (ShowTableId id : {ShowTableId::kNamedFigures, ShowTableId::kFigures7, ShowTableId::kFigures8,
                         ShowTableId::kFigures11}) {
    const FigureList* list = document.Figures(id);
    if (list == nullptr) continue;  // no index: no tables
    for (const FigureEntry& f : *list) {
      if (!f.Present()) continue;
      // Every figure lies inside the show data.
      const auto at = static_cast<size_t>(f.data - shown.data());
      if (f.data < shown.data() || at > shown.size() || f.length > shown.size() - at) {
        __builtin_trap();
      }
      sum += document.CheckFigurePrefix(f);
    }
  }
  sum += document.FigureNames().size();
  return static_cast<int>(sum & 0);
}
