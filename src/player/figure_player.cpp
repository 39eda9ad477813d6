#include "player/figure_player.h"

#include <exception>
#include <new>

namespace qsx::player {

FigurePlayer::FigurePlayer() = default;

// The palette objects and the background bitmap are owned members and go with
// the player.
FigurePlayer::~FigurePlayer() = default;

uint16_t FigurePlayer::Draw(gdi::DeviceContext* context, const gdi::Rect& rect, uint32_t format,
                            gdi::Size* size) {
  return Play(context, rect, static_cast<int32_t>(format), size);
}

void FigurePlayer::GetExtent(gdi::DeviceContext* /*dc*/, gdi::Size* size) {
  if (size != nullptr) *size = extent;
}

uint16_t FigurePlayer::Play(gdi::DeviceContext* context, const gdi::Rect& rect,
                            int32_t recordGeneration, void* /*extra*/) {
  dc = context;
  target = rect;
  cursor.readPos = cursor.dataStart;
  generation = recordGeneration;
  image = BitmapRecordState{};
  nestingDepth_ = 0;
  if (generation != kFormat1 && generation != kFormat2) {
    dc = nullptr;
    return kUnknownGeneration;
  }
  if (dc == nullptr) return kPlayed;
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
  points.clear();
  pointCount = 0;
  image.dibMemory.reset();
  textState.ReleaseBuffer();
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

void FigurePlayer::PlayFormat1() {
  // Format-1 figures are not interpreted yet: they draw nothing.
  ResetDrawingState();
  wideCoordinates = 0;
  format1.shadowActive = 0;
}

}  // namespace qsx::player
