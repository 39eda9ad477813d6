// FigurePlayer: the interpreter of a figure's drawing records, the one entry
// point of the player. The slide driver calls Play with a device context, the
// slide rectangle, the figure's records with their generation and what it
// decides for the figure (PlayOptions); Play hands the records to the player
// of their generation, made for that one figure:
//   format2_player.h    the newer generation (format2_player.cpp: the figure,
//                       its dispatch, attributes, groups, alternatives, text
//                       objects and the image state; format2_shapes.cpp,
//                       format2_bitmaps.cpp)
//   format1_player.h    the older generation (format1_player.cpp: the figure,
//                       its dispatch and attributes; format1_shapes.cpp,
//                       format1_bitmaps.cpp)
// What both share: figure_play.h (the state of one figure being played and
// the coordinate forms), record_cursor.h (the read primitives), transform.h,
// region_fills.h (gradients and the background cache), dib.h and
// bitmap_rows.h (bitmaps), play_warning.h (what a figure lost).
//
// What the player keeps from one figure to the next is FigureCarry; everything
// else lives for one Play.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"
#include "platform/gdi/work_budget.h"
#include "player/play_warning.h"
#include "player/region_fills.h"
#include "text/draw_element.h"
#include "text/print_scale.h"
#include "text/text_sink.h"

namespace qsx::player {

// Status of Play.
enum PlayStatus : uint16_t { kPlayed = 0, kUnknownGeneration = 2 };

// Record generations, the major version of a figure's prefix.
enum FigureGeneration : int32_t { kFormat1 = 1, kFormat2 = 2 };

// Bits of imageFlags (format-2 record 57).
enum ImageFlagBits : uint32_t { kImageRowsBottomFirst = 0x1 };

// Bits of playFlags.
enum PlayFlagBits : int32_t { kPlayNoText = 0x100 };

// The pixels that the bitmaps of one slide may take together, so that a slide
// costs no more than one bitmap of the largest size however many small records
// ask for large ones. The slide driver makes one for each slide and hands it to
// every figure of the slide; a bitmap larger than what is left is passed over
// and not drawn.
class BitmapBudget {
 public:
  explicit BitmapBudget(int64_t pixels = gdi::kPixelBudget) : left_(pixels) {}
  bool Allows(int64_t pixels) const { return pixels <= left_; }
  // Takes what a bitmap that was made costs.
  void Take(int64_t pixels) { left_ -= pixels; }
  int64_t Left() const { return left_; }

 private:
  int64_t left_;
};

// What the slide driver decides for one figure.
struct PlayOptions {
  // Record 57 draws no background: a figure before this one on the slide did.
  bool skipBackground = false;
  int32_t playFlags = 0;  // PlayFlagBits
  // When set, the text of text records goes here instead of to the device.
  text::TextSink* textSink = nullptr;
  // The budget of the figure's slide; null: the figure has a whole one of its
  // own.
  BitmapBudget* bitmapBudget = nullptr;
  // The work budget of the figure's slide, charged for every record and,
  // through the device context, every drawing call; once it is spent the
  // figure ends. Null: the device context's own budget, if it has one.
  gdi::WorkBudget* workBudget = nullptr;
  // The device draws nothing (text is being collected): bitmap records are
  // read past as the drawing would read them, with their budget, but their
  // pixels are neither kept nor decoded.
  bool skipBitmapPixels = false;
  // How the page shows the view; null: made from the device context.
  const text::PrintScale* page = nullptr;
  // The background bitmap to reuse and keep; null: the player's own.
  GradientCache* backgrounds = nullptr;
  // Where what the figure loses is reported; null: nowhere.
  WarningSink* warnings = nullptr;
};

// The older generation's palette, built by its colour-map records.
struct PaletteState {
  std::vector<gdi::PaletteEntry> paletteMemory;
  std::unique_ptr<gdi::Palette> palette;
  const gdi::Palette* previousPalette = nullptr;
};

// What one figure leaves to the next: the fit of the figure (an older-
// generation figure without an extent record keeps the last one), the image
// state (the box and the row order of the next bitmap), the angle of the last
// text object, and the older generation's palette.
struct FigureCarry {
  float scale = 1.0f;       // figure units per device unit
  gdi::Rect figureBox;      // right is the width, bottom the height
  uint32_t imageFlags = 0;  // ImageFlagBits
  gdi::Rect imageRect;
  int32_t textAngle = 0;  // 16.16 degrees
  PaletteState palette;
};

class FigurePlayer : public text::DrawElement {
 public:
  FigurePlayer();
  ~FigurePlayer() override;
  FigurePlayer(const FigurePlayer&) = delete;
  FigurePlayer& operator=(const FigurePlayer&) = delete;

  // Plays the figure whose records are `records` (what follows the figure's
  // prefix; they must lie inside the show data) into `rect` of `dc`, as
  // records of `generation`, the major version of the figure's prefix.
  // kPlayed for generations 1 and 2 whatever happened while playing (what the
  // figure lost goes to options.warnings); kUnknownGeneration otherwise, with
  // nothing drawn. Nothing of `options` is kept once it returns.
  uint16_t Play(gdi::DeviceContext& dc, const gdi::Rect& rect, std::span<const uint8_t> records,
                int32_t generation, const PlayOptions& options);

  // DrawElement: the figure of the last Play once more (its records must still
  // be there), with the generation as its format and no options; `extent` is
  // not used.
  uint16_t Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                gdi::Size* extent) override;
  // The player's extent: 0 x 0.
  void GetExtent(gdi::DeviceContext* dc, gdi::Size* size) override;

 private:
  FigureCarry carry_;
  GradientCache backgroundCache_;
  std::span<const uint8_t> lastRecords_;
};

}  // namespace qsx::player
