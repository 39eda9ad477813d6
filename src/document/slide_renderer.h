// The slide driver: draws slides of a parsed show by walking their entry
// lists and playing the figures they name. A SlideRenderer owns everything
// drawing keeps (the player with what one figure leaves to the next, the
// background bitmap, the named-figure flags, the overruns of the work budget);
// the show it draws is only read, so several renderers (one per thread) may
// draw one show at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document/file_prefix.h"
#include "document/parsed_show.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"
#include "platform/gdi/work_budget.h"
#include "player/figure_player.h"
#include "player/play_warning.h"
#include "player/region_fills.h"
#include "text/print_scale.h"
#include "text/text_sink.h"

namespace qsx {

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

// How one slide is drawn, beyond where.
struct SlidePass {
  // When set, the lines of text records go here instead of to the device.
  text::TextSink* textSink = nullptr;
  // The device draws nothing: bitmaps are read past without their pixels.
  bool skipBitmapPixels = false;
  // The slide's work budget; null: one of the renderer's size for the slide.
  // Given, the caller sees what the slide took.
  gdi::WorkBudget* work = nullptr;
};

class SlideRenderer {
 public:
  // How what drawing keeps goes from slide to slide.
  enum class Continuity {
    // One player for every slide, as the plug-in's view and print run keep
    // it: what one figure leaves to the next (the image box, the row order of
    // bitmaps, the text angle, the older generation's palette, the figure's
    // fit) reaches from one slide into the next, and the named-figure flags
    // stay set once set.
    kShowWide,
    // Every slide from a new player, as on a thread of its own: a slide comes
    // out the same whichever slides were drawn before it, on whichever thread.
    kSlideAlone,
  };

  // `show` must not be null.
  SlideRenderer(std::shared_ptr<const ParsedShow> show, Continuity continuity);
  SlideRenderer(const SlideRenderer&) = delete;
  SlideRenderer& operator=(const SlideRenderer&) = delete;

  // Draws slide `index` (from 0) into `rect` of `dc`. 0, or 2 when the player
  // cannot be had or there is no such slide (or its record lies outside the
  // show data).
  uint16_t DrawSlide(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                     const SlidePass& pass = {});

  const ParsedShow& Show() const { return *show_; }

  // The pixels that the bitmaps of one slide may take together; a bitmap beyond
  // what is left is not drawn. At most gdi::kPixelBudget, the default.
  void SetBitmapBudget(int64_t pixels);
  // The work units that drawing one slide may take (gdi::kSlideWorkUnits
  // unless told otherwise).
  void SetWorkBudget(int64_t units) { workBudget_ = units; }
  // Where what slides lose is reported (PlayWarning, with its slide and
  // figure); null: nowhere.
  void SetWarnings(player::WarningSink* warnings) { warnings_ = warnings; }

  // The slides whose last drawing ran out of work, by slide; a slide drawn
  // again within its budget leaves the list.
  const std::vector<WorkOverrun>& Overruns() const { return overruns_; }
  // The overrun of the last drawing of slide `index` (from 0); null when it
  // stayed within its budget or was not drawn.
  const WorkOverrun* Overrun(int32_t index) const;

  // Forgets what drawing kept (the player, the background bitmap, the
  // named-figure flags), as when a view's window goes.
  void Reset();

 private:
  struct Pass;
  bool EnsurePlayer();
  // The entry walk of slide `index`.
  void DrawEntries(gdi::DeviceContext& dc, int32_t index, const gdi::Rect& rect,
                   const SlidePass& options);
  void DrawTableFigure(Pass& pass, ShowTableId table, int32_t number);
  // `position` is the figure number - 1: list position p holds item p + 1.
  void DrawNamedEntry(Pass& pass, int32_t position);
  void DrawNamedFigure(Pass& pass, int32_t position);
  void PlayFigure(Pass& pass, ShowTableId table, int32_t position, const FigureEntry& figure,
                  int32_t flags);
  void Warn(const Pass& pass, player::WarningKind kind, ShowTableId table, int32_t position,
            std::array<int64_t, 4> values);

  std::shared_ptr<const ParsedShow> show_;
  Continuity continuity_;
  std::unique_ptr<player::FigurePlayer> player_;
  player::GradientCache backgrounds_;
  // Drawing state of the slide driver.
  int16_t figureDrawn_ = 0;
  int16_t namedFlags_ = 0;
  FilePrefix prefix_;  // of the figure being played, left by CheckFigurePrefix
  int64_t bitmapBudget_ = gdi::kPixelBudget;
  int64_t workBudget_ = gdi::kSlideWorkUnits;
  player::WarningSink* warnings_ = nullptr;
  std::vector<WorkOverrun> overruns_;  // by slide
};

}  // namespace qsx
