// One loaded show: the whole show data in one buffer, its prefix and index, the
// slide list and the four figure tables, all pointing into that buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/figure_entry.h"
#include "document/file_prefix.h"
#include "document/show_stream.h"
#include "document/viewer_document.h"
#include "platform/gdi/device_context.h"
#include "platform/printing/printer_dc.h"
#include "player/figure_player.h"
#include "text/text_sink.h"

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

// A slide whose drawing ran out of its work budget (gdi::WorkBudget): it
// stopped at an entry, and the rest of the slide was not drawn.
struct WorkOverrun {
  int32_t slide = 0;         // from 0
  int32_t entry = 0;         // the entry being drawn, from 1
  uint32_t entryOffset = 0;  // its offset in the slide record
  int64_t limit = 0;         // the budget's units
  // What the slide took before it stopped, and the ask that did not fit, as
  // on the reference slide (gdi::WorkBudget::OnReferenceSlide).
  gdi::WorkCount taken;
  gdi::WorkCount refused;
};

class ShowDocument final : public ViewerDocument {
 public:
  ShowDocument();
  ~ShowDocument();

  // Loads the show at `path`: a plain file or a compound file's show stream.
  uint16_t Load(const std::string& path) override;
  // Loads from `size` bytes at `source`, which stay the caller's.
  uint16_t LoadFromMemory(const uint8_t* source, size_t size);
  // Releases everything that a load built.
  void Clear();
  // The number of slides.
  int32_t GetPageCount(gdi::DeviceContext* dc) override;

  // --- drawing (slide_renderer.cpp) ----------------------------------------
  // Draws the slides that lie in the region being painted of a window's device
  // context, slide k in the k-th client-area height. 0, or 2 when there is no
  // player, no window or a slide is missing.
  uint16_t DrawSlides(gdi::DeviceContext& dc);
  // Draws slide `page` (1 to the page count) over the printable area of `dc`.
  // 0, or 2 when there is no player or no such slide.
  uint16_t PrintPage(gdi::DeviceContext& dc, int32_t page) override;
  // Draws slide `index` (from 0) alone into `rect`, as DrawSlides draws each
  // slide. 0, or 2 when there is no player or no such slide.
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect);
  // The same with `work` as the slide's work budget instead of one of the
  // document's: the caller sees what the slide took.
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                     gdi::WorkBudget& work);
  // The text of slide `index` (from 0): the slide is played as DrawSlide plays
  // it into a slide of `size` on a screen, on a device that only measures, and
  // the lines of its text records go to `sink`. 0, or 2 when there is no player
  // or no such slide.
  uint16_t CollectSlideText(int32_t index, gdi::Size size, text::TextSink& sink);

  // --- the shape of slides (slide_renderer.cpp) ----------------------------
  // The size of slide `index`'s (from 0) coordinate space: that of the first
  // figure it plays that states one. None for a slide without such a figure.
  std::optional<gdi::Size> SlideExtent(int32_t index);
  // The page orientation the slides ask for: landscape when more of them are
  // wider than tall than are taller than wide. Of the slides `pages` (1 to the
  // page count) when given, else of every slide.
  printing::Orientation PageOrientation(std::span<const int32_t> pages = {});

  // --- indexing of the loaded show data -----------------------------------
  // 0 valid, 1 not a show, 4 encrypted. Needs the document area's two numbers
  // to lie inside the data.
  uint16_t CheckFilePrefix();
  // 0 valid, 1 not a figure (also: absent, or shorter than its prefix and the
  // 10 bytes after it), 4 encrypted. Leaves the figure's prefix in `prefix`.
  uint16_t CheckFigurePrefix(const FigureEntry& figure);
  // The same test, leaving the figure's prefix in `figurePrefix`.
  static uint16_t CheckFigurePrefix(const FigureEntry& figure, FilePrefix& figurePrefix);
  // 1, or 2 when the index lies outside the show data (then no table is located).
  int32_t ReadIndex();
  // 1, or 2 when memory for the list cannot be had (the slides listed stay).
  int32_t BuildSlideList();
  // The list of table 7, 8 or 11; null when memory for it cannot be had.
  std::unique_ptr<FigureList> BuildFigureTable(ShowTableId table);
  std::unique_ptr<FigureList> BuildNamedFigureTable();

  // --- what the load built -------------------------------------------------
  bool IsLoaded() const { return showData != nullptr; }
  std::span<const uint8_t> Data() const { return {showData.get(), showData ? dataSize : 0u}; }
  const FilePrefix& Prefix() const { return prefix; }
  const std::vector<SlideRecord>& Slides() const { return slides; }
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
  bool HasIndex() const { return index.has_value(); }
  const std::vector<ShowProblem>& Problems() const { return problems; }
  // Problems found beyond the number kept (a crafted file can have very many).
  uint64_t ProblemsNotKept() const { return problemsNotKept; }
  // The container the last Load opened, and why it failed.
  const ShowStream& Stream() const { return showStream; }

  // The largest show data a load takes; larger data fails with status 5.
  void SetDataBudget(uint64_t bytes) { dataBudget = bytes; }
  // The pixels that the bitmaps of one slide may take together; a bitmap beyond
  // what is left is not drawn. At most gdi::kPixelBudget, the default.
  void SetBitmapBudget(int64_t pixels) { bitmapBudget = std::min(pixels, gdi::kPixelBudget); }
  // The work units that drawing one slide may take (gdi::kSlideWorkUnits
  // unless told otherwise).
  void SetWorkBudget(int64_t units) { workBudget = units; }
  // The slides whose last drawing ran out of work, by slide; a slide drawn
  // again within its budget leaves the list.
  const std::vector<WorkOverrun>& Overruns() const { return overruns; }
  // The overrun of the last drawing of slide `index` (from 0); null when it
  // stayed within its budget or was not drawn.
  const WorkOverrun* Overrun(int32_t index) const;

  // Drawing state (the slide driver's).
  int16_t figureDrawn = 0;
  int16_t namedFlags = 0;
  // The one player of the show: made by the first drawing, deleted by Clear.
  std::unique_ptr<player::FigurePlayer> player;

 private:
  uint16_t AllocateData(uint64_t size);
  uint16_t IndexShowData();
  ShowTable LocateTable(ShowTableId id);
  ShowTable* TableField(ShowTableId id);
  void AddProblem(const ShowProblem& problem);

  friend class SlideDrawer;
  // What a slide driver keeps from figure to figure: the document's own
  // fields, or a SlideDrawer's (slide_renderer.cpp).
  struct DriverState;
  // What the figures of the slide being drawn share (slide_renderer.cpp).
  struct SlidePass;
  bool EnsurePlayer();
  DriverState OwnDriverState();
  // `skipBitmapPixels`: the device draws nothing, so bitmaps are not decoded.
  uint16_t DrawOneSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                        text::TextSink* textSink, bool skipBitmapPixels = false,
                        gdi::WorkBudget* work = nullptr);
  // The entry walk reads the show and writes only `state`: drivers with states
  // of their own may walk one document at once. It charges `work` (null: a
  // budget of the document's size for the slide) and notes in `state` whether
  // slide `index` ran out of it.
  void DrawEntries(const DriverState& state, gdi::DeviceContext& dc, int32_t index,
                   const gdi::Rect& rect, text::TextSink* textSink, bool skipBitmapPixels = false,
                   gdi::WorkBudget* work = nullptr) const;
  void DrawTableFigure(SlidePass& pass, ShowTableId table, int32_t number) const;
  // `position` is the figure number - 1: list position p holds item p + 1.
  void DrawNamedEntry(SlidePass& pass, int32_t position) const;
  void DrawNamedFigure(SlidePass& pass, int32_t position) const;
  void PlayFigure(SlidePass& pass, const FigureEntry& figure, int32_t flags) const;

  std::vector<SlideRecord> slides;
  ShowStream showStream;
  uint32_t dataSize = 0;
  std::unique_ptr<uint8_t[]> showData;
  ShowTable slideTable;
  ShowTable namedFigureTable;
  ShowTable figureTable11;
  ShowTable figureTable7;
  ShowTable figureTable8;
  std::optional<std::array<uint8_t, kIndexSize>> index;
  FilePrefix prefix;
  std::unique_ptr<FigureList> figures7;
  std::unique_ptr<FigureList> figures8;
  std::unique_ptr<FigureList> namedFigures;
  std::unique_ptr<FigureList> figures11;

  std::vector<ShowProblem> problems;
  uint64_t problemsNotKept = 0;
  uint64_t dataBudget = kDefaultDataBudget;
  int64_t bitmapBudget = gdi::kPixelBudget;
  int64_t workBudget = gdi::kSlideWorkUnits;
  std::vector<WorkOverrun> overruns;  // by slide
};

}  // namespace qsx
