// The slide driver: draws slides by walking their entry lists and playing the
// figures they name with the document's one figure player.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "document/show_document.h"
#include "document/slide_drawer.h"
#include "document/slide_entries.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/devices.h"
#include "platform/ui/window_server.h"
#include "player/figure_extent.h"
#include "player/figure_player.h"

namespace qsx {

namespace {

// Status of the drawing operations.
constexpr uint16_t kDrawn = 0;
constexpr uint16_t kNotDrawn = 2;

// Named figures: the item every linking figure shares, and the figure numbers
// whose own figure is left out when they link to it.
constexpr int16_t kLinkToFirstItem = 1;
constexpr int32_t kFirstOwnFigureLeftOut = 1;  // list positions 1 to 6: figure numbers 2 to 7
constexpr int32_t kLastOwnFigureLeftOut = 6;

// The linked items of a named entry are played without their text, as the
// entry's own figure is from the first named entry on. Taking the flags from
// namedFlags, which changes once the first named entry has played, would draw
// the first paint of a slide differently from every later one.
constexpr int32_t kLinkedItemFlags = player::kPlayNoText;

// Text is collected from a slide as a screen of this resolution shows it.
constexpr int32_t kTextScreenDpi = 96;

// The client rectangle of the window `dc` draws into; false when it draws
// into none.
bool WindowClientRect(gdi::DeviceContext& dc, gdi::Rect* rect) {
  if (dc.Window() == 0) return false;
  return ui::GetClientRect(static_cast<ui::Hwnd>(dc.Window()), rect);
}

// Keeps `overrun` as the last drawing of slide `index` in `overruns` (by
// slide), or drops the slide from it when the drawing stayed within its budget.
void NoteOverrun(std::vector<WorkOverrun>& overruns, int32_t index,
                 const std::optional<WorkOverrun>& overrun) {
  const auto at = std::lower_bound(overruns.begin(), overruns.end(), index,
                                   [](const WorkOverrun& o, int32_t i) { return o.slide < i; });
  const bool listed = at != overruns.end() && at->slide == index;
  try {
    if (overrun && listed) {
      *at = *overrun;
    } else if (overrun) {
      overruns.insert(at, *overrun);
    } else if (listed) {
      overruns.erase(at);
    }
  } catch (const std::bad_alloc&) {
    // Without memory the slide goes unlisted; it was drawn as far as it could.
  }
}

}  // namespace

struct ShowDocument::DriverState {
  player::FigurePlayer& player;
  int16_t& figureDrawn;
  int16_t& namedFlags;
  FilePrefix& prefix;                  // of the figure being played, left by CheckFigurePrefix
  std::vector<WorkOverrun>& overruns;  // by slide
};

ShowDocument::DriverState ShowDocument::OwnDriverState() {
  return DriverState{*player, figureDrawn, namedFlags, prefix, overruns};
}

bool ShowDocument::EnsurePlayer() {
  if (player) return true;
  try {
    player = std::make_unique<player::FigurePlayer>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint16_t ShowDocument::DrawSlides(gdi::DeviceContext& dc) {
  if (!EnsurePlayer()) return kNotDrawn;
  gdi::Rect slide;
  if (dc.IsPrinting()) {
    // A printer has no window: each slide is as large as the printable area.
    slide = gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)};
  } else if (!WindowClientRect(dc, &slide)) {
    player.reset();
    return kNotDrawn;
  }
  const int64_t height = static_cast<int64_t>(slide.bottom) - slide.top;
  for (size_t k = 0; k < slides.size(); ++k) {
    if (!slides[k].present) return kNotDrawn;
    // Slides far below the first cannot be on any device.
    const int64_t top = slide.top + static_cast<int64_t>(k) * height;
    if (top + height > std::numeric_limits<int32_t>::max()) continue;
    const gdi::Rect rect{slide.left, static_cast<int32_t>(top), slide.right,
                         static_cast<int32_t>(top + height)};
    if (!dc.RectVisible(rect)) continue;  // outside the region being painted
    figureDrawn = 0;
    DrawEntries(OwnDriverState(), dc, static_cast<int32_t>(k), rect, nullptr);
  }
  return kDrawn;
}

uint16_t ShowDocument::PrintPage(gdi::DeviceContext& dc, int32_t page) {
  const int32_t width = dc.GetDeviceCaps(gdi::kHorzRes);
  const int32_t height = dc.GetDeviceCaps(gdi::kVertRes);
  if (!EnsurePlayer()) return kNotDrawn;
  figureDrawn = 0;
  if (page < 1 || static_cast<size_t>(page) > slides.size()) return kNotDrawn;
  const SlideRecord& slide = slides[static_cast<size_t>(page) - 1];
  if (!slide.present) return kNotDrawn;
  DrawEntries(OwnDriverState(), dc, page - 1, gdi::Rect{0, 0, width, height}, nullptr);
  return kDrawn;
}

uint16_t ShowDocument::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect) {
  return DrawOneSlide(dc, index, rect, nullptr);
}

uint16_t ShowDocument::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                                 gdi::WorkBudget& work) {
  return DrawOneSlide(dc, index, rect, nullptr, false, &work);
}

uint16_t ShowDocument::CollectSlideText(int32_t index, gdi::Size size, text::TextSink& sink) {
  // Shapes and bitmaps are played as usual, on a device that only measures:
  // text is laid out as it would be on a screen of that size.
  const std::unique_ptr<gdi::DeviceContext> dc = gdi::CreateMeasuringDC(
      gdi::DeviceCaps{size.cx, size.cy, kTextScreenDpi, kTextScreenDpi, gdi::kRcStretchBlt});
  if (!dc) return kNotDrawn;
  return DrawOneSlide(*dc, index, gdi::Rect{0, 0, size.cx, size.cy}, &sink, true);
}

uint16_t ShowDocument::DrawOneSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                                    text::TextSink* textSink, bool skipBitmapPixels,
                                    gdi::WorkBudget* work) {
  if (!EnsurePlayer()) return kNotDrawn;
  if (index < 0 || static_cast<size_t>(index) >= slides.size()) return kNotDrawn;
  const SlideRecord& slide = slides[static_cast<size_t>(index)];
  if (!slide.present) return kNotDrawn;
  figureDrawn = 0;
  DrawEntries(OwnDriverState(), dc, index, rect, textSink, skipBitmapPixels, work);
  return kDrawn;
}

// What the figures of one slide share: where and how large the slide is drawn,
// one bitmap budget (a slide costs at most one bitmap of the largest size,
// whatever its figures ask for), one work budget (a slide ends in about a
// second, whatever its entries, figures and records ask for), where its text
// goes and whether the device draws at all.
struct ShowDocument::SlidePass {
  const DriverState& state;
  gdi::DeviceContext& dc;
  const gdi::Rect& rect;
  player::BitmapBudget bitmaps;
  gdi::WorkBudget& work;
  text::TextSink* textSink = nullptr;
  bool skipBitmapPixels = false;
};

void ShowDocument::DrawEntries(const DriverState& state, gdi::DeviceContext& dc, int32_t index,
                               const gdi::Rect& rect, text::TextSink* textSink,
                               bool skipBitmapPixels, gdi::WorkBudget* work) const {
  const gdi::Size size{static_cast<int32_t>(std::min<int64_t>(int64_t{rect.right} - rect.left,
                                                              std::numeric_limits<int32_t>::max())),
                       static_cast<int32_t>(std::min<int64_t>(
                           int64_t{rect.bottom} - rect.top, std::numeric_limits<int32_t>::max()))};
  gdi::WorkBudget own(workBudget, size);
  SlidePass pass{state,
                 dc,
                 rect,
                 player::BitmapBudget(bitmapBudget),
                 work != nullptr ? *work : own,
                 textSink,
                 skipBitmapPixels};
  SlideEntryWalk walk(slides[static_cast<size_t>(index)].bytes);
  std::optional<WorkOverrun> overrun;
  int32_t number = 0;
  for (SlideEntry entry; walk.Next(entry);) {
    ++number;
    // Walking an entry is work too: a slide may hold millions that name
    // nothing.
    if (pass.work.Take(gdi::WorkCount{.entries = 1})) {
      ShowTableId table;
      if (!EntryFigureTable(entry.kind, &table)) continue;
      if (table == ShowTableId::kNamedFigures) {
        DrawNamedEntry(pass, int32_t{entry.figureNumber} - 1);
      } else {
        DrawTableFigure(pass, table, entry.figureNumber);
      }
      state.figureDrawn = 1;
    }
    if (pass.work.Spent()) {
      overrun = WorkOverrun{index,
                            number,
                            entry.offset,
                            pass.work.Limit(),
                            pass.work.OnReferenceSlide(pass.work.Taken()),
                            pass.work.OnReferenceSlide(pass.work.Refused())};
      break;
    }
  }
  NoteOverrun(state.overruns, index, overrun);
}

const WorkOverrun* ShowDocument::Overrun(int32_t index) const {
  const auto at = std::lower_bound(overruns.begin(), overruns.end(), index,
                                   [](const WorkOverrun& o, int32_t i) { return o.slide < i; });
  return at != overruns.end() && at->slide == index ? &*at : nullptr;
}

void ShowDocument::DrawTableFigure(SlidePass& pass, ShowTableId table, int32_t number) const {
  const FigureEntry* figure = FigureAt(table, number);
  if (figure == nullptr || CheckFigurePrefix(*figure, pass.state.prefix) != kStatusLoaded) return;
  PlayFigure(pass, *figure, 0);
}

void ShowDocument::DrawNamedEntry(SlidePass& pass, int32_t position) const {
  const FigureEntry* figure = FigureAt(ShowTableId::kNamedFigures, position);
  if (figure == nullptr) return;
  const int16_t link = figure->link;
  if (link == kLinkToFirstItem) {
    DrawNamedFigure(pass, 0);
    if (position >= kFirstOwnFigureLeftOut && position <= kLastOwnFigureLeftOut) return;
    pass.state.figureDrawn = 1;
  }
  if (CheckFigurePrefix(*figure, pass.state.prefix) != kStatusLoaded) return;
  pass.state.namedFlags = static_cast<int16_t>(pass.state.namedFlags | player::kPlayNoText);
  PlayFigure(pass, *figure, pass.state.namedFlags);
  if (link > kLinkToFirstItem) DrawNamedFigure(pass, int32_t{link} - 1);
}

void ShowDocument::DrawNamedFigure(SlidePass& pass, int32_t position) const {
  const FigureEntry* figure = FigureAt(ShowTableId::kNamedFigures, position);
  if (figure == nullptr || CheckFigurePrefix(*figure, pass.state.prefix) != kStatusLoaded) return;
  PlayFigure(pass, *figure, kLinkedItemFlags);
}

std::optional<gdi::Size> ShowDocument::SlideExtent(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= slides.size()) return std::nullopt;
  const SlideRecord& slide = slides[static_cast<size_t>(index)];
  if (!slide.present) return std::nullopt;
  const std::span<const uint8_t> data = Data();
  const auto extentOf = [&](const FigureEntry* figure) -> std::optional<gdi::Size> {
    if (figure == nullptr || CheckFigurePrefix(*figure) != kStatusLoaded) return std::nullopt;
    const std::span<const uint8_t> bytes = figure->Bytes();
    if (bytes.size() < kFigureRecordsOffset || data.empty() || bytes.data() < data.data() ||
        bytes.data() + bytes.size() > data.data() + data.size())
      return std::nullopt;
    return player::FigureExtent(bytes.subspan(kFigureRecordsOffset), prefix.majorVersion);
  };
  // The figures in the order the slide plays them (as DrawEntries does).
  SlideEntryWalk walk(slide.bytes);
  for (SlideEntry entry; walk.Next(entry);) {
    ShowTableId table;
    if (!EntryFigureTable(entry.kind, &table)) continue;
    if (table == ShowTableId::kNamedFigures) {
      const int32_t position = int32_t{entry.figureNumber} - 1;
      const FigureEntry* figure = FigureAt(table, position);
      if (figure == nullptr) continue;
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

printing::Orientation ShowDocument::PageOrientation(std::span<const int32_t> pages) {
  int64_t wide = 0;
  int64_t tall = 0;
  const size_t count = pages.empty() ? slides.size() : pages.size();
  for (size_t k = 0; k < count; ++k) {
    const auto extent = SlideExtent(pages.empty() ? static_cast<int32_t>(k) : pages[k] - 1);
    if (!extent) continue;
    if (extent->cx > extent->cy) ++wide;
    if (extent->cy > extent->cx) ++tall;
  }
  return wide > tall ? printing::Orientation::kLandscape : printing::Orientation::kPortrait;
}

void ShowDocument::PlayFigure(SlidePass& pass, const FigureEntry& figure, int32_t flags) const {
  // The records follow the prefix and ten further bytes; they must lie inside
  // the show data, which is all the player will read.
  const std::span<const uint8_t> data = Data();
  const std::span<const uint8_t> bytes = figure.Bytes();
  if (bytes.size() < kFigureRecordsOffset || data.empty() || bytes.data() < data.data() ||
      bytes.data() + bytes.size() > data.data() + data.size()) {
    return;
  }
  const size_t length = bytes.size() - kFigureRecordsOffset;
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
  player::PlayOptions options;
  options.skipBackground = pass.state.figureDrawn != 0;
  options.playFlags = flags;
  options.textSink = pass.textSink;
  options.bitmapBudget = &pass.bitmaps;
  options.workBudget = &pass.work;
  options.skipBitmapPixels = pass.skipBitmapPixels;
  pass.state.player.Play(pass.dc, pass.rect, bytes.subspan(kFigureRecordsOffset, length),
                         pass.state.prefix.majorVersion, options);
}

uint16_t SlideDrawer::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect) {
  if (index < 0 || static_cast<size_t>(index) >= show_.slides.size()) return kNotDrawn;
  const SlideRecord& slide = show_.slides[static_cast<size_t>(index)];
  if (!slide.present) return kNotDrawn;
  std::unique_ptr<player::FigurePlayer> player;
  try {
    player = std::make_unique<player::FigurePlayer>();
  } catch (const std::bad_alloc&) {
    return kNotDrawn;
  }
  int16_t figureDrawn = 0;
  int16_t namedFlags = 0;
  FilePrefix prefix;
  show_.DrawEntries(ShowDocument::DriverState{*player, figureDrawn, namedFlags, prefix, overruns_},
                    dc, index, rect, nullptr);
  return kDrawn;
}

const WorkOverrun* SlideDrawer::Overrun(int32_t index) const {
  const auto at = std::lower_bound(overruns_.begin(), overruns_.end(), index,
                                   [](const WorkOverrun& o, int32_t i) { return o.slide < i; });
  return at != overruns_.end() && at->slide == index ? &*at : nullptr;
}

uint16_t SlideDrawer::PrintPage(gdi::DeviceContext& dc, int32_t page) {
  return DrawSlide(
      dc, page - 1,
      gdi::Rect{0, 0, dc.GetDeviceCaps(gdi::kHorzRes), dc.GetDeviceCaps(gdi::kVertRes)});
}

}  // namespace qsx
