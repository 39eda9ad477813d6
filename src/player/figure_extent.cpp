#include "player/figure_extent.h"

#include <limits>

#include "player/figure_player.h"
#include "player/format1_state.h"

namespace qsx::player {

namespace {

std::optional<gdi::Size> Positive(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return gdi::Size{width, height};
}

}  // namespace

std::optional<gdi::Size> FigureExtent(std::span<const uint8_t> records, int32_t generation) {
  if (records.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  RecordCursor cursor(records);
  if (generation == kFormat2) {
    FigureHeaderBoxes header;
    if (ReadFigureHeader(cursor, header) != FigureHeaderRead::kRead) return std::nullopt;
    const gdi::Rect box = header.box.bottom < header.box2.bottom ? header.box2 : header.box;
    return Positive(box.right, box.bottom);
  }
  if (generation != kFormat1) return std::nullopt;
  // Records follow one another, each its type, its length and its data; the
  // walk ends with the data, as every record takes at least its type byte.
  for (;;) {
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t size = 0;
    if (!cursor.ReadByte(type) || type == kF1End || !cursor.ReadVarLength(length, size))
      return std::nullopt;
    if (type == kF1FigureExtent) {
      uint16_t unused = 0, width = 0, height = 0;
      if (!cursor.ReadWord(unused) || !cursor.ReadWord(width) || !cursor.ReadWord(height))
        return std::nullopt;
      return Positive(width, height);
    }
    if (!cursor.Skip(length)) return std::nullopt;
  }
}

}  // namespace qsx::player
