// The size of a figure's coordinate space, read from its records without
// playing them: what the slide driver needs to know of a slide's shape before
// it is printed (a slide wider than tall goes on a landscape page).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/gdi/types.h"
#include "player/format2_records.h"
#include "player/record_cursor.h"

namespace qsx::player {

// The format-2 figure header: its record header, coordinate form and boxes.
struct FigureHeaderBoxes {
  RecordHeader record;
  bool recordRead = false;  // its header was read
  uint32_t dataOffset = 0;  // of its data, when it was
  uint8_t wide = 0;
  bool wideRead = false;  // the coordinate form was read
  gdi::Rect box;
  gdi::Rect box2;
};

enum class FigureHeaderRead {
  kRead,
  kCut,         // the data ends inside it
  kNotAHeader,  // the first record is of another type
  kShort,       // its data is too short for its boxes
};

// Reads the figure header at the cursor (the first record of a format-2
// figure) up to and with its boxes.
FigureHeaderRead ReadFigureHeader(RecordCursor& cursor, FigureHeaderBoxes& out);

// The width and height the player fits into a slide for the figure whose
// records are `records` (generation 1 or 2): the right and bottom of the
// format-2 header's taller box, or the first format-1 extent record. None when
// the records hold no usable size.
std::optional<gdi::Size> FigureExtent(std::span<const uint8_t> records, int32_t generation);

}  // namespace qsx::player
