// The state of one figure being played, shared by the players of both record
// generations: what the play was given (the device context, the slide
// rectangle, the options, the budgets, the page), the cursor over the figure's
// records, what the figure carries over from the one before (FigureCarry), and
// the drawing state both generations keep. A player of one generation derives
// from it and lives for one figure: nothing is reset by hand between figures.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"
#include "platform/gdi/work_budget.h"
#include "player/figure_player.h"
#include "player/play_warning.h"
#include "player/record_cursor.h"
#include "player/region_fills.h"
#include "player/transform.h"
#include "text/print_scale.h"
#include "text/text_state.h"

namespace qsx::player {

// Device coordinates are kept within what every device takes.
constexpr int32_t kMaxDeviceCoordinate = 1 << 27;
int32_t ClampCoordinate(double v);

// A point of the figure in device units, scaled but not yet transformed or
// flipped: two 16.16 values when `wide`, else two 16-bit values, each divided
// by `scale`. Answers 8 or 4; a coordinate whose bytes are missing reads as 0.
uint32_t ReadPoint(RecordCursor& in, bool wide, float scale, gdi::Point& point);

// The fill of shapes of both generations (and, separately, of the background).
struct FillState {
  gdi::ColorRef color2 = 0;  // kept
  gdi::ColorRef color = 0;   // solid brush of format-2 shapes
  uint8_t gradient = 0;      // nonzero: fill with a gradient
  gdi::ColorRef gradientColor1 = 0;
  gdi::ColorRef gradientColor2 = 0;
  uint32_t fillValue = 0;  // kept
  uint16_t style = 0;      // kept
  uint8_t spare = 0;
  friend bool operator==(const FillState&, const FillState&) = default;
};

// Fill and line attributes: the one value a format-2 group of type 26 saves
// and restores.
struct DrawingAttributes {
  FillState fill;
  gdi::ColorRef lineColor2 = 0;
  gdi::ColorRef penColor = 0;
  uint16_t penStyle = 0;
  uint16_t lineWord = 0;
  std::array<int16_t, 2> lineSize{};
  std::array<uint8_t, 2> lineBytes{};
  friend bool operator==(const DrawingAttributes&, const DrawingAttributes&) = default;
};

// What one Play has, made by FigurePlayer::Play.
struct PlaySetup {
  gdi::DeviceContext& dc;
  gdi::Rect target;
  std::span<const uint8_t> records;
  int32_t generation;
  const PlayOptions& options;
  BitmapBudget& bitmaps;
  gdi::WorkBudget* work;  // attached to `dc` for the play; null: none
  GradientCache& backgrounds;
  const text::PrintScale& page;
  FigureCarry& carry;
};

class FigurePlay {
 public:
  FigurePlay(const FigurePlay&) = delete;
  FigurePlay& operator=(const FigurePlay&) = delete;

 protected:
  explicit FigurePlay(const PlaySetup& setup);
  ~FigurePlay() = default;

  // Runs `play`. Memory that runs out where no record catches it (or a size
  // beyond any that can be had) ends the figure, and is said: no exception
  // leaves a figure.
  template <typename Play>
  void Guarded(Play&& play) {
    try {
      play();
    } catch (const std::exception&) {
      Warn(WarningKind::kNoMemory, cursor.Offset(), kUnknown);
    }
  }
  // The start of a figure of either generation: attributes, the background
  // fill and the text state as no record has set them.
  void ResetDrawingState();
  // Charges the slide's work budget (if any); false once it is spent.
  bool TakeWork(const gdi::WorkCount& count);
  // Reports `kind` at the record whose first byte is at `recordOffset` (of the
  // figure's records) and whose type is `recordType`.
  void Warn(WarningKind kind, int64_t recordOffset, int64_t recordType,
            std::array<int64_t, 4> values = {}) const;
  // A point through the figure's coordinate form and scale (ReadPoint).
  uint32_t ReadPoint(RecordReader& in, gdi::Point& point) {
    return player::ReadPoint(in.Cursor(), wideCoordinates != 0, scale, point);
  }
  // Empties `points` (a long list does not stay held).
  void ReleasePoints();
  static int32_t TextFrameRight(int32_t x) { return x + 20000; }

  // What the play was given.
  gdi::DeviceContext& dc;
  const gdi::Rect target;
  const PlayOptions& options;
  BitmapBudget& bitmaps;
  gdi::WorkBudget* const work;
  GradientCache& backgrounds;
  const text::PrintScale& page;
  const int32_t generation;
  RecordCursor cursor;

  // What the figure carries over from the one before and leaves to the next.
  float& scale;
  gdi::Rect& figureBox;
  uint32_t& imageFlags;
  gdi::Rect& imageRect;
  int32_t& textAngle;
  PaletteState& paletteState;

  // The figure's own.
  uint8_t wideCoordinates = 0;  // 1: coordinates are 16.16
  DrawingAttributes attributes;
  FillState backgroundFill;  // format-2 class-3 fill records; used by record 57
  text::TextState textState;
  uint16_t pointCount = 0;
  std::vector<gdi::Point> points;  // device points of the shape being drawn
};

}  // namespace qsx::player
