/*
 * Turns a buffer of show data into an index of slides and figure tables, then answers lookups on
 * it. Parse takes over the buffer, tests the prefix and reads the index before it builds any list,
 * since the lists point into the buffer. Lookups go from a table id to its list and from there to
 * one entry. SlideExtent adds a walk over a slide's entries, and has FigureRecords check the
 * bounds again before any records are measured. A lookup that finds nothing answers null or
 * nullopt.
 */
#include "document/parsed_show.h"

#include <limits>
#include <new>

#include "document/slide_entries.h"
#include "player/figure_extent.h"

namespace qsx {

namespace {

// Named figures: the item every linking figure shares.
constexpr int16_t kLinkToFirstItem = 1;

}  // namespace

uint16_t ParsedShow::Parse(std::unique_ptr<uint8_t[]> data, uint32_t size,
                           std::shared_ptr<const ParsedShow>& show) {
  // Emptied first, so that every failing status leaves the caller with no show; the buffer, passed
  // by value, is then freed as well.
  show.reset();
  std::shared_ptr<ParsedShow> parsed;
  try {
    parsed = std::make_shared<ParsedShow>();
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  parsed->data_ = std::move(data);
  // Tests the member, as `data` is already moved from. A null buffer counts as 0 bytes whatever
  // `size` says.
  parsed->size_ = parsed->data_ ? size : 0;
  // A show that is not shown keeps nothing of the data.
  if (const uint16_t status = parsed->CheckFilePrefix(); status != kStatusLoaded) return status;
  // Without the index no table can be found: the show has no slides.
  if (parsed->ReadIndex() == 1) {
    parsed->namedFigures_ = parsed->BuildNamedFigureTable();
    parsed->figures7_ = parsed->BuildFigureTable(ShowTableId::kFigures7);
    parsed->figures8_ = parsed->BuildFigureTable(ShowTableId::kFigures8);
    parsed->figures11_ = parsed->BuildFigureTable(ShowTableId::kFigures11);
    parsed->BuildSlideList();
  }
  // From here on the show can be reached only as const, which lets threads share it without a
  // lock.
  show = std::move(parsed);
  return kStatusLoaded;
}

const FigureList* ParsedShow::Figures(ShowTableId table) const {
  switch (table) {
    case ShowTableId::kNamedFigures:
      return namedFigures_.get();
    case ShowTableId::kFigures7:
      return figures7_.get();
    case ShowTableId::kFigures8:
      return figures8_.get();
    case ShowTableId::kFigures11:
      return figures11_.get();
    case ShowTableId::kSlides:
      break;
  }
  // The slide table ends here too: its items are SlideRecords, not figures.
  return nullptr;
}

const FigureEntry* ParsedShow::FigureAt(ShowTableId table, int32_t position) const {
  const FigureList* list = Figures(table);
  // In a list of 3, positions 0 to 2 pass, while -1 and 3 give null.
  if (list == nullptr || position < 0 || static_cast<size_t>(position) >= list->size()) {
    return nullptr;
  }
  const FigureEntry& entry = (*list)[static_cast<size_t>(position)];
  return entry.Present() ? &entry : nullptr;
}

const ShowTable& ParsedShow::Table(ShowTableId table) const {
  // The cast lets one switch serve both uses; nothing is written, and the result is const again.
  return *const_cast<ParsedShow*>(this)->TableField(table);
}

ShowTable* ParsedShow::TableField(ShowTableId id) {
  switch (id) {
    case ShowTableId::kSlides:
      return &slideTable_;
    case ShowTableId::kNamedFigures:
      return &namedFigureTable_;
    case ShowTableId::kFigures7:
      return &figureTable7_;
    case ShowTableId::kFigures8:
      return &figureTable8_;
    case ShowTableId::kFigures11:
      return &figureTable11_;
  }
  // Only a value outside the enum gets here. The answer is never null, so Table may dereference
  // it.
  return &slideTable_;
}

std::optional<std::span<const uint8_t>> ParsedShow::FigureRecords(const FigureEntry& figure) const {
  // The records follow the prefix and ten further bytes; they must lie inside
  // the show data, which is all the player will read.
  const std::span<const uint8_t> data = Data();
  const std::span<const uint8_t> bytes = figure.Bytes();
  // The size test keeps the subtraction below from wrapping: 25 bytes give none, 26 give empty
  // records. An absent figure has no bytes and fails here too.
  if (bytes.size() < kFigureRecordsOffset || data.empty() || bytes.data() < data.data() ||
      bytes.data() + bytes.size() > data.data() + data.size()) {
    return std::nullopt;
  }
  const size_t length = bytes.size() - kFigureRecordsOffset;
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return bytes.subspan(kFigureRecordsOffset, length);
}

std::optional<gdi::Size> ParsedShow::SlideExtent(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= slides_.size()) return std::nullopt;
  const SlideRecord& slide = slides_[static_cast<size_t>(index)];
  if (!slide.present) return std::nullopt;
  const auto extentOf = [&](const FigureEntry* figure) -> std::optional<gdi::Size> {
    FilePrefix prefix;
    // The prefix is read first because its majorVersion tells FigureExtent which record generation
    // to expect.
    if (figure == nullptr || CheckFigurePrefix(*figure, prefix) != kStatusLoaded) {
      return std::nullopt;
    }
    const auto records = FigureRecords(*figure);
    if (!records) return std::nullopt;
    return player::FigureExtent(*records, prefix.majorVersion);
  };
  // The figures in the order the slide plays them (as the slide renderer does).
  SlideEntryWalk walk(slide.bytes);
  for (SlideEntry entry; walk.Next(entry);) {
    ShowTableId table;
    if (!EntryFigureTable(entry.kind, &table)) continue;
    if (table == ShowTableId::kNamedFigures) {
      // Named figures count from 1: number 1 is position 0, and number 0 becomes -1, which
      // FigureAt answers with null.
      const int32_t position = int32_t{entry.figureNumber} - 1;
      const FigureEntry* figure = FigureAt(table, position);
      if (figure == nullptr) continue;
      // The shared item is asked first; if it states no size, the figure's own is tried.
      if (figure->link == kLinkToFirstItem) {
        if (auto extent = extentOf(FigureAt(table, 0))) return extent;
      }
      if (auto extent = extentOf(figure)) return extent;
    } else if (auto extent = extentOf(FigureAt(table, entry.figureNumber))) {
      return extent;
    }
  }
  return std::nullopt;
}

}  // namespace qsx
