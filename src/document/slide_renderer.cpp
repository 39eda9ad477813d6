// The slide driver: draws slides by walking their entry lists and playing the
// figures they name with the renderer's figure player.
#include "document/slide_renderer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "document/slide_entries.h"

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

// The item a list position of `table` holds: named figures hold item p + 1 at
// position p, the other tables item p.
int64_t ItemAt(ShowTableId table, int32_t position) {
  return table == ShowTableId::kNamedFigures ? int64_t{position} + 1 : position;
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

// Hands on what a figure loses with the slide and the figure it happened in.
class FigureWarnings final : public player::WarningSink {
 public:
  FigureWarnings(player::WarningSink& sink, player::PlayWarning where)
      : sink_(sink), where_(where) {}
  void Warn(const player::PlayWarning& warning) override {
    player::PlayWarning located = warning;
    located.slide = where_.slide;
    located.table = where_.table;
    located.item = where_.item;
    located.figureOffset = where_.figureOffset;
    sink_.Warn(located);
  }

 private:
  player::WarningSink& sink_;
  player::PlayWarning where_;
};

}  // namespace

// What the figures of the slide being drawn share: where and how large the
// slide is drawn and how the page shows the view, one bitmap budget (a slide
// costs at most one bitmap of the largest size, whatever its figures ask for),
// one work budget (a slide ends in about a second, whatever its entries,
// figures and records ask for), where its text goes and whether the device
// draws at all.
struct SlideRenderer::Pass {
  gdi::DeviceContext& dc;
  const gdi::Rect& rect;
  const text::PrintScale page;
  const int32_t slide;
  int32_t entry = 0;  // the entry being walked, from 1
  player::BitmapBudget bitmaps;
  gdi::WorkBudget& work;
  text::TextSink* textSink = nullptr;
  bool skipBitmapPixels = false;
};

SlideRenderer::SlideRenderer(std::shared_ptr<const ParsedShow> show, Continuity continuity)
    : show_(std::move(show)), continuity_(continuity) {}

void SlideRenderer::SetBitmapBudget(int64_t pixels) {
  bitmapBudget_ = std::min(pixels, gdi::kPixelBudget);
}

bool SlideRenderer::EnsurePlayer() {
  if (player_) return true;
  try {
    player_ = std::make_unique<player::FigurePlayer>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void SlideRenderer::Reset() {
  player_.reset();
  backgrounds_.Clear();
  namedFlags_ = 0;
  figureDrawn_ = 0;
  prefix_ = FilePrefix{};
}

uint16_t SlideRenderer::DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                                  const SlidePass& pass) {
  // A slide alone starts from nothing another slide left. (The background
  // bitmap goes with it, as it went with each slide's new player; a renderer
  // of one thread could keep it from slide to slide, as it draws the same
  // pixels.)
  if (continuity_ == Continuity::kSlideAlone) Reset();
  if (!EnsurePlayer()) return kNotDrawn;
  const std::vector<SlideRecord>& slides = show_->Slides();
  if (index < 0 || static_cast<size_t>(index) >= slides.size()) return kNotDrawn;
  if (!slides[static_cast<size_t>(index)].present) return kNotDrawn;
  figureDrawn_ = 0;
  DrawEntries(dc, index, rect, pass);
  return kDrawn;
}

void SlideRenderer::DrawEntries(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                                const SlidePass& options) {
  const gdi::Size size{static_cast<int32_t>(std::min<int64_t>(int64_t{rect.right} - rect.left,
                                                              std::numeric_limits<int32_t>::max())),
                       static_cast<int32_t>(std::min<int64_t>(
                           int64_t{rect.bottom} - rect.top, std::numeric_limits<int32_t>::max()))};
  gdi::WorkBudget own(workBudget_, size);
  Pass pass{dc,
            rect,
            text::PrintScale::Of(dc),
            index,
            0,
            player::BitmapBudget(bitmapBudget_),
            options.work != nullptr ? *options.work : own,
            options.textSink,
            options.skipBitmapPixels};
  SlideEntryWalk walk(show_->Slides()[static_cast<size_t>(index)].bytes);
  std::optional<WorkOverrun> overrun;
  for (SlideEntry entry; walk.Next(entry);) {
    ++pass.entry;
    ShowTableId table = ShowTableId::kSlides;
    const bool draws = EntryFigureTable(entry.kind, &table);
    // Walking an entry is work too: a slide may hold millions that name
    // nothing.
    if (pass.work.Take(gdi::WorkCount{.entries = 1}) && draws) {
      if (table == ShowTableId::kNamedFigures) {
        DrawNamedEntry(pass, int32_t{entry.figureNumber} - 1);
      } else {
        DrawTableFigure(pass, table, entry.figureNumber);
      }
      figureDrawn_ = 1;
    }
    if (pass.work.Spent()) {
      overrun = WorkOverrun{index,
                            pass.entry,
                            entry.offset,
                            pass.work.Limit(),
                            pass.work.OnReferenceSlide(pass.work.Taken()),
                            pass.work.OnReferenceSlide(pass.work.Refused())};
      const int32_t position =
          table == ShowTableId::kNamedFigures ? entry.figureNumber - 1 : entry.figureNumber;
      Warn(pass, player::WarningKind::kWorkBudget, draws ? table : ShowTableId::kSlides, position,
           {pass.entry, pass.work.Limit()});
      break;
    }
  }
  NoteOverrun(overruns_, index, overrun);
}

const WorkOverrun* SlideRenderer::Overrun(int32_t index) const {
  const auto at = std::lower_bound(overruns_.begin(), overruns_.end(), index,
                                   [](const WorkOverrun& o, int32_t i) { return o.slide < i; });
  return at != overruns_.end() && at->slide == index ? &*at : nullptr;
}

void SlideRenderer::Warn(const Pass& pass, player::WarningKind kind, ShowTableId table,
                         int32_t position, std::array<int64_t, 4> values) {
  if (warnings_ == nullptr) return;
  player::PlayWarning warning;
  warning.kind = kind;
  warning.slide = pass.slide;
  if (table != ShowTableId::kSlides) {
    warning.table = static_cast<int64_t>(table);
    warning.item = ItemAt(table, position);
  }
  warning.values = values;
  warnings_->Warn(warning);
}

void SlideRenderer::DrawTableFigure(Pass& pass, ShowTableId table, int32_t number) {
  const FigureEntry* figure = show_->FigureAt(table, number);
  if (figure == nullptr) {
    // Figure number -1 (every entry of a slide of another type) names none.
    if (number >= 0) {
      Warn(pass, player::WarningKind::kFigureMissing, table, number, {pass.entry});
    }
    return;
  }
  if (const uint16_t status = ParsedShow::CheckFigurePrefix(*figure, prefix_);
      status != kStatusLoaded) {
    Warn(pass, player::WarningKind::kFigureRejected, table, number, {pass.entry, status});
    return;
  }
  PlayFigure(pass, table, number, *figure, 0);
}

void SlideRenderer::DrawNamedEntry(Pass& pass, int32_t position) {
  const FigureEntry* figure = show_->FigureAt(ShowTableId::kNamedFigures, position);
  if (figure == nullptr) {
    if (position >= 0) {
      Warn(pass, player::WarningKind::kFigureMissing, ShowTableId::kNamedFigures, position,
           {pass.entry});
    }
    return;
  }
  const int16_t link = figure->link;
  if (link == kLinkToFirstItem) {
    DrawNamedFigure(pass, 0);
    if (position >= kFirstOwnFigureLeftOut && position <= kLastOwnFigureLeftOut) return;
    figureDrawn_ = 1;
  }
  if (const uint16_t status = ParsedShow::CheckFigurePrefix(*figure, prefix_);
      status != kStatusLoaded) {
    Warn(pass, player::WarningKind::kFigureRejected, ShowTableId::kNamedFigures, position,
         {pass.entry, status});
    return;
  }
  namedFlags_ = static_cast<int16_t>(namedFlags_ | player::kPlayNoText);
  PlayFigure(pass, ShowTableId::kNamedFigures, position, *figure, namedFlags_);
  if (link > kLinkToFirstItem) DrawNamedFigure(pass, int32_t{link} - 1);
}

void SlideRenderer::DrawNamedFigure(Pass& pass, int32_t position) {
  const FigureEntry* figure = show_->FigureAt(ShowTableId::kNamedFigures, position);
  if (figure == nullptr) {
    Warn(pass, player::WarningKind::kFigureMissing, ShowTableId::kNamedFigures, position,
         {pass.entry});
    return;
  }
  if (const uint16_t status = ParsedShow::CheckFigurePrefix(*figure, prefix_);
      status != kStatusLoaded) {
    Warn(pass, player::WarningKind::kFigureRejected, ShowTableId::kNamedFigures, position,
         {pass.entry, status});
    return;
  }
  PlayFigure(pass, ShowTableId::kNamedFigures, position, *figure, kLinkedItemFlags);
}

void SlideRenderer::PlayFigure(Pass& pass, ShowTableId table, int32_t position,
                               const FigureEntry& figure, int32_t flags) {
  const auto records = show_->FigureRecords(figure);
  if (!records) return;
  player::PlayWarning where;
  where.slide = pass.slide;
  where.table = static_cast<int64_t>(table);
  where.item = ItemAt(table, position);
  where.figureOffset = records->data() - show_->Data().data();
  std::optional<FigureWarnings> figureWarnings;
  if (warnings_ != nullptr) figureWarnings.emplace(*warnings_, where);

  player::PlayOptions options;
  options.skipBackground = figureDrawn_ != 0;
  options.playFlags = flags;
  options.textSink = pass.textSink;
  options.bitmapBudget = &pass.bitmaps;
  options.workBudget = &pass.work;
  options.skipBitmapPixels = pass.skipBitmapPixels;
  options.page = &pass.page;
  options.backgrounds = &backgrounds_;
  if (figureWarnings) options.warnings = &*figureWarnings;
  const uint16_t status =
      player_->Play(pass.dc, pass.rect, *records, prefix_.majorVersion, options);
  if (status == player::kUnknownGeneration) {
    Warn(pass, player::WarningKind::kUnknownGeneration, table, position,
         {pass.entry, prefix_.majorVersion});
  }
}

}  // namespace qsx
