/*
 * Runs one figure at a time: Play attaches the records, sets up the state for this figure, hands
 * over to the interpreter of its generation and then drops what belonged to the call. Draw replays
 * the records the cursor still refers to, through Play with default options. ResetDrawingState
 * gives the fill, line and text attributes their starting values.
 */
#include "player/figure_player.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>

namespace qsx::player {

FigurePlayer::FigurePlayer() = default;

// The palette objects and the background bitmap are owned members and go with
// the player.
FigurePlayer::~FigurePlayer() = default;

uint16_t FigurePlayer::Draw(gdi::DeviceContext* context, const gdi::Rect& rect, uint32_t format,
                            gdi::Size* /*extent*/) {
  const auto recordGeneration = static_cast<int32_t>(format);
  // Without a context nothing is played; the answer is the status Play would give for this
  // generation.
  if (context == nullptr) {
    return recordGeneration == kFormat1 || recordGeneration == kFormat2 ? kPlayed
                                                                        : kUnknownGeneration;
  }
  const size_t length = cursor.dataStart != nullptr ? static_cast<size_t>(cursor.dataLength) : 0;
  const std::span<const uint8_t> records(cursor.dataStart, length);
  return Play(*context, rect, records, recordGeneration, PlayOptions{});
}

void FigurePlayer::GetExtent(gdi::DeviceContext* /*dc*/, gdi::Size* size) {
  if (size != nullptr) *size = extent;
}

uint16_t FigurePlayer::Play(gdi::DeviceContext& context, const gdi::Rect& rect,
                            std::span<const uint8_t> records, int32_t recordGeneration,
                            const PlayOptions& playOptions) {
  // A figure's length is a 32-bit value; nothing beyond it is read.
  cursor.Attach(records.data(), static_cast<int32_t>(std::min<size_t>(
                                    records.size(), std::numeric_limits<int32_t>::max())));
  dc = &context;
  target = rect;
  generation = recordGeneration;
  image = BitmapRecordState{};
  nestingDepth_ = 0;
  if (generation != kFormat1 && generation != kFormat2) {
    dc = nullptr;
    return kUnknownGeneration;
  }
  // Lives on the stack of this call, so bitmapBudget may point to it only until Play returns and
  // is cleared below.
  BitmapBudget ownBudget;
  options = playOptions;
  bitmapBudget = options.bitmapBudget != nullptr ? options.bitmapBudget : &ownBudget;
  // Whatever fails inside a figure ends that figure only; nothing escapes to
  // the driver.
  try {
    if (generation == kFormat2) {
      PlayFormat2();
    } else {
      PlayFormat1();
    }
  } catch (const std::exception&) {
  }
  // Reached after a caught exception too, so a figure that broke off still releases its points,
  // bitmap and text buffer.
  points.clear();
  pointCount = 0;
  image.dibMemory.reset();
  textState.ReleaseBuffer();
  options = PlayOptions{};
  bitmapBudget = nullptr;
  dc = nullptr;
  return kPlayed;
}

void FigurePlayer::ResetDrawingState() {
  attributes.fill = FillState{};
  attributes.fill.color2 = 0xFFFFFF;
  attributes.fill.color = 0;
  attributes.fill.gradient = 0;
  attributes.fill.gradientColor1 = 0xFFFFFF;
  attributes.fill.gradientColor2 = 0xFFFFFF;
  // Copied once the shape fill is complete, so the two differ only in colour: black for shapes,
  // white for the background.
  backgroundFill = attributes.fill;
  backgroundFill.color = 0xFFFFFF;
  attributes.lineColor2 = 0xFFFFFF;
  attributes.penColor = 0;
  attributes.penStyle = 0;
  attributes.lineWord = 0;
  attributes.lineSize = {0, 0};
  attributes.lineBytes = {0, 0};
  textState.Reset();
}

}  // namespace qsx::player
