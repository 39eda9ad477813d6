// One show as its load found it: the whole show data in one buffer, its prefix
// and index, the slide list and the four figure tables (all pointing into that
// buffer), and what was found wrong with them. Once made it never changes, so
// that any number of slide renderers, on any threads, may read it at once; the
// state of drawing it belongs to each renderer (document/slide_renderer.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/figure_entry.h"
#include "document/file_prefix.h"
#include "platform/gdi/types.h"

namespace qsx {

// Status of a load and of the prefix tests (0: the document can be shown).
enum LoadStatus : uint16_t {
  kStatusLoaded = 0,
  kStatusNotAShow = 1,    // size unknown or below 32 bytes, or not a show's prefix
  kStatusNoData = 2,      // LoadFromMemory without data
  kStatusCannotOpen = 3,  // the path cannot be opened, or the show cannot be read whole
  kStatusEncrypted = 4,   // nonzero protection word
  kStatusNoMemory = 5,    // no memory for the show data, or more than the budget
};

// The name of the stream that holds the show inside a compound file.
inline constexpr char kShowStreamName[] = "Quillsuite_MAIN";

// Show data shorter than this is not a show.
constexpr uint32_t kMinimumShowSize = 32;
// The largest show data a document takes unless told otherwise.
constexpr uint64_t kDefaultDataBudget = uint64_t{1} << 30;  // 1 GiB

// Document area: entry count, entry size, then the index.
constexpr uint16_t kIndexEntryCount = 12;
constexpr uint16_t kIndexEntrySize = 8;
constexpr uint32_t kIndexSize = kIndexEntryCount * kIndexEntrySize;
constexpr uint32_t kDocumentAreaHeaderSize = 4;
// A table: 2 bytes not read, count, entry size, then count 8-byte entries.
constexpr uint32_t kTableHeaderSize = 6;
constexpr uint16_t kTableEntrySize = 8;
// Bytes before the figure in an item: tables 7, 8, 11; named figures (with link).
constexpr uint32_t kTableItemFigureOffset = 2;
constexpr uint32_t kNamedItemLinkOffset = 2;
constexpr uint32_t kNamedItemFigureOffset = 4;
// A figure's records follow its prefix and 10 further bytes.
constexpr uint32_t kFigureRecordsOffset = 26;

// A table of the show data as the index locates it.
struct ShowTable {
  const uint8_t* start = nullptr;  // inside the show data; null: the table is absent
  int16_t count = 0;               // as the table states it
  int16_t entrySize = 0;
  int16_t usableCount = 0;  // entries that lie inside the show data (0 if the table is unusable)
};

// A slide: its record inside the show data. A slide whose item lies outside
// the data keeps its place in the list (page numbers stay as the table gives
// them) and is a slide with no entries: it draws nothing.
struct SlideRecord {
  std::span<const uint8_t> bytes;  // empty when the item lies outside the show data
  bool present = false;
};

// Something found wrong while indexing the show data; the load still succeeds
// and what lies outside is treated as absent.
struct ShowProblem {
  enum class Kind {
    kIndexOutsideData,    // the index runs past the show data: no tables
    kTableOutsideData,    // a table header lies outside: the table has no items
    kBadTableCount,       // a negative count: no items
    kBadEntrySize,        // an entry size other than 8: no items
    kEntriesOutsideData,  // entries from `item` on lie outside: the table ends there
    kItemOutsideData,     // item `item` lies outside: absent
    kItemTooShort,        // item `item` is too short for its fixed part: absent
  };
  Kind kind;
  ShowTableId table;
  int32_t item = -1;
  uint64_t offset = 0;  // of the table or item from the start of the show data
  uint64_t length = 0;  // of the item, or of the table header and entries
};

class ParsedShow {
 public:
  // A show with no data: no slides, no tables.
  ParsedShow() = default;
  ParsedShow(const ParsedShow&) = delete;
  ParsedShow& operator=(const ParsedShow&) = delete;

  // Indexes the `size` bytes of show data at `data` (now the show's): checks
  // the prefix, reads the index and builds the slide list and the figure
  // tables. Answers the status of the prefix test (0, 1 not a show, 4
  // encrypted, 5 no memory for the show) and, for 0, the show in `show`.
  // Whatever else is wrong with the data does not fail the parse: what lies
  // outside it is absent and noted in Problems().
  static uint16_t Parse(std::unique_ptr<uint8_t[]> data, uint32_t size,
                        std::shared_ptr<const ParsedShow>& show);

  // 0 valid, 1 not a figure (also: absent, or shorter than its prefix and the
  // 10 bytes after it), 4 encrypted. Leaves the figure's prefix in `prefix`.
  static uint16_t CheckFigurePrefix(const FigureEntry& figure, FilePrefix& prefix);

  std::span<const uint8_t> Data() const { return {data_.get(), data_ ? size_ : 0u}; }
  const FilePrefix& Prefix() const { return prefix_; }
  const std::vector<SlideRecord>& Slides() const { return slides_; }
  // The list of a figure table; null when it was not built.
  const FigureList* Figures(ShowTableId table) const;
  // The present figure at list `position` of `table`; null when the position is
  // negative, beyond the list, or the entry names no figure.
  const FigureEntry* FigureAt(ShowTableId table, int32_t position) const;
  const ShowTable& Table(ShowTableId table) const;
  // The names of the named-figure items, read from item 0 (u16 length and that
  // many bytes per name, name k naming item k). Ends at the first name that
  // does not fit in the item; never more names than the table has items.
  std::vector<std::string> FigureNames() const;
  bool HasIndex() const { return index_.has_value(); }
  const std::vector<ShowProblem>& Problems() const { return problems_; }
  // Problems found beyond the number kept (a crafted file can have very many).
  uint64_t ProblemsNotKept() const { return problemsNotKept_; }

  // The records of `figure` (what follows its prefix and the 10 bytes after
  // it), when they lie inside the show data and within a 32-bit length; none
  // otherwise.
  std::optional<std::span<const uint8_t>> FigureRecords(const FigureEntry& figure) const;
  // The size of slide `index`'s (from 0) coordinate space: that of the first
  // figure it plays that states one. None for a slide without such a figure.
  std::optional<gdi::Size> SlideExtent(int32_t index) const;

 private:
  // The steps of Parse.
  uint16_t CheckFilePrefix();
  // 1, or 2 when the index lies outside the show data (then no table is located).
  int32_t ReadIndex();
  // 1, or 2 when memory for the list cannot be had (the slides listed stay).
  int32_t BuildSlideList();
  // The list of table 7, 8 or 11; null when memory for it cannot be had.
  std::unique_ptr<FigureList> BuildFigureTable(ShowTableId table);
  std::unique_ptr<FigureList> BuildNamedFigureTable();
  ShowTable LocateTable(ShowTableId id);
  ShowTable* TableField(ShowTableId id);
  void AddProblem(const ShowProblem& problem);

  uint32_t size_ = 0;
  std::unique_ptr<uint8_t[]> data_;
  FilePrefix prefix_;
  std::optional<std::array<uint8_t, kIndexSize>> index_;
  ShowTable slideTable_;
  ShowTable namedFigureTable_;
  ShowTable figureTable11_;
  ShowTable figureTable7_;
  ShowTable figureTable8_;
  std::vector<SlideRecord> slides_;
  std::unique_ptr<FigureList> figures7_;
  std::unique_ptr<FigureList> figures8_;
  std::unique_ptr<FigureList> namedFigures_;
  std::unique_ptr<FigureList> figures11_;
  std::vector<ShowProblem> problems_;
  uint64_t problemsNotKept_ = 0;
};

}  // namespace qsx
