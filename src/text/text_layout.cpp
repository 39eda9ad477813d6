#include "text/text_layout.h"

#include "text/text_run.h"

namespace qsx::text {

namespace {

// One line, bottom-aligned in its box, clipped to it.
constexpr uint32_t kLineFormat = gdi::kDtSingleLine | gdi::kDtBottom;

}  // namespace

bool DrawTextLines(const TextContext& context, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, TextLineList& lines) {
  if (context.sink != nullptr) {
    context.sink->AddTextLines(gdi::Rect{left, top, right, bottom}, lines);
    return true;
  }
  if (context.dc == nullptr) return true;
  gdi::DeviceContext& dc = *context.dc;
  // Rotated text cannot be placed in a box by DrawText; format 1 always put its
  // baseline on the line's top edge.
  const bool atPoint = context.textAngle != 0 || context.generation == 1;

  int32_t lineTop = top;
  for (const auto& line : lines) {
    int32_t height = 0;
    int32_t width = 0;
    line->Measure(&dc, height, width);
    const int32_t lineBottom = ClampTextCoordinate(int64_t{lineTop} + height);
    int32_t x = left;
    AlignOffset(line->alignment, x, ClampTextCoordinate(int64_t{right} - left - width));

    for (const auto& run : line->runs) {
      gdi::Size extent;
      run->GetExtent(&dc, &extent);
      const gdi::Rect box{x, lineTop, right, lineBottom};
      if (dc.RectVisible(box)) {
        const int32_t previousMode = dc.GetBkMode();
        dc.SetBkMode(gdi::kTransparent);
        gdi::Size drawn;
        auto* textRun = dynamic_cast<TextRun*>(run.get());
        if (atPoint && textRun != nullptr) {
          textRun->DrawAtPoint(&dc, box, kLineFormat, &drawn);
        } else if (atPoint || x < right) {
          // A box that starts at or past the frame's right edge clips away all
          // of its text.
          run->Draw(&dc, box, kLineFormat, &drawn);
        }
        dc.SetBkMode(previousMode);
      }
      x = ClampTextCoordinate(int64_t{x} + extent.cx);
    }
    lineTop = lineBottom;
  }
  return true;
}

bool FreeTextLines(TextLineList& lines) {
  while (!lines.empty()) {
    TextLine& line = *lines.back();
    for (auto& run : line.runs) run.reset();
    lines.pop_back();
  }
  lines.shrink_to_fit();
  return true;
}

}  // namespace qsx::text
