// A line of text: its runs in drawing order and its alignment in the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/device_context.h"
#include "text/draw_element.h"
#include "text/print_scale.h"

namespace qsx::text {

enum LineAlignment : int16_t {
  kAlignLeft = 0,
  kAlignCentre = 2,
  kAlignRight = 3,
};

// Height of a line whose runs have no height (or that has no runs), in units of
// the view: as many device units on a screen, as high on paper.
constexpr int32_t kEmptyLineHeight = 18;

// Text positions and sizes are kept inside this range so that sums of widths
// from a damaged file cannot overflow.
constexpr int32_t kMaxTextCoordinate = 1 << 27;
int32_t ClampTextCoordinate(int64_t value);

class TextLine {
 public:
  // height = the tallest run (kEmptyLineHeight if that is 0), width = the sum
  // of the run widths; every run is asked for its extent.
  void Measure(gdi::DeviceContext* dc, int32_t& height, int32_t& width);

  std::vector<std::unique_ptr<DrawElement>> runs;
  int16_t alignment = kAlignLeft;
  // The page the line is laid out for (an empty line's height is the view's).
  PrintScale page;
};

// The lines of one text record, top to bottom. The list owns its lines and each
// line its runs.
using TextLineList = std::vector<std::unique_ptr<TextLine>>;

// Moves x to where a line of the given alignment starts when `slack` units of
// the frame are left over; a line wider than its frame stays at the left.
void AlignOffset(int16_t alignment, int32_t& x, int32_t slack);

}  // namespace qsx::text
