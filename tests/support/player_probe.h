// The figure player's test seam. The player declares FigurePlayer::Probe and
// leaves its definition to whoever looks inside; this is that definition, for
// the tests that check the player's state and its record operations one by
// one. A probe sees the player it was made for as it is now:
//
//   FigurePlayer player;
//   FigurePlayer::Probe probe(player);
//   player.Play(*dc, rect, records, kFormat2);
//   EXPECT_EQ(probe.errorCode, PlayError::kNone);
#pragma once

#include <cstdint>
#include <span>

#include "player/figure_player.h"

namespace qsx::player {

class FigurePlayer::Probe {
 public:
  explicit Probe(FigurePlayer& player)
      : cursor(player.cursor),
        target(player.target),
        scale(player.scale),
        imageFlags(player.imageFlags),
        imageRect(player.imageRect),
        textAngle(player.textAngle),
        errorCode(player.errorCode),
        wideCoordinates(player.wideCoordinates),
        figureBox(player.figureBox),
        transform(player.transform),
        pointCount(player.pointCount),
        image(player.image),
        textState(player.textState),
        attributes(player.attributes),
        backgroundFill(player.backgroundFill),
        paletteState(player.paletteState),
        player_(player) {}

  // Points the reads at `records`, all of them readable, as a figure's records
  // are once its play has begun.
  void Attach(std::span<const uint8_t> records) {
    cursor.Attach(records.data(), static_cast<int32_t>(records.size()));
    cursor.remaining = static_cast<uint32_t>(records.size());
  }

  // The record operations, as the player's records call them.
  uint32_t ReadColorTable(uint32_t first, uint32_t count, bool wide) {
    return player_.ReadColorTable(first, count, wide);
  }
  uint32_t ReadPoint(gdi::Point& point) { return player_.ReadPoint(point); }
  int32_t ReadObjectHeader(uint16_t& flags, uint32_t& id, Transform& t) {
    return player_.ReadObjectHeader(flags, id, t);
  }
  gdi::Point MapPoint(const Transform& t, gdi::Point p) const { return player_.MapPoint(t, p); }

  // The state, by the names the player gives it.
  RecordCursor& cursor;
  gdi::Rect& target;
  float& scale;
  uint32_t& imageFlags;
  gdi::Rect& imageRect;
  int32_t& textAngle;
  PlayError& errorCode;
  uint8_t& wideCoordinates;
  gdi::Rect& figureBox;
  Transform& transform;
  uint16_t& pointCount;
  BitmapRecordState& image;
  text::TextState& textState;
  DrawingAttributes& attributes;
  FillState& backgroundFill;
  PaletteState& paletteState;

 private:
  FigurePlayer& player_;
};

}  // namespace qsx::player
