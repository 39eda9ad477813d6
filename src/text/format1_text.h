// The text of format-1 text records: a frame in figure units and characters
// interleaved with attribute, font and colour functions, decoded into left-
// aligned lines of runs and drawn with their baseline on each line's top edge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/types.h"
#include "text/text_context.h"

namespace qsx::text {

constexpr size_t kFormat1TextHeadSize = 21;

// Margin taken off each side of a text frame outside groups, figure units.
constexpr int32_t kFormat1FrameMargin = 80;

// Kinds of the record head: 0 and 1 carry text, the others a form without it.
enum Format1TextKind : uint8_t { kFormat1TextPlain = 0, kFormat1TextRich = 1 };

struct Format1TextHead {
  uint16_t textLength = 0;  // bytes of text after the head
  uint16_t x1 = 0;
  uint16_t y1 = 0;
  uint16_t x2 = 0;
  uint16_t y2 = 0;
  uint8_t kind = 0;
  bool HasText() const { return kind == kFormat1TextPlain || kind == kFormat1TextRich; }
};

Format1TextHead ParseFormat1TextHead(std::span<const uint8_t, kFormat1TextHeadSize> head);

// The frame's corners scaled to device units (not yet placed): moved inward by
// the margin on each side unless the text lies inside a group.
void Format1FrameCorners(const Format1TextHead& head, uint16_t groupDepth, float scale,
                         gdi::Point& a, gdi::Point& b);

// Decodes `text` (the record's text as far as the data holds it), draws the
// lines in `frame` (device units) or hands them to the context's sink, and frees
// them. Clears the attribute flags and leaves the background mode opaque. A
// font function of the wrong length, or memory that runs out, draws nothing of
// the record. An item whose closing code never comes ends the text. Answers
// the bytes consumed.
size_t DrawFormat1Text(TextContext& context, std::span<const uint8_t> text, const gdi::Rect& frame);

}  // namespace qsx::text
