// The text state a figure carries from one text record to the next: the face,
// size, attributes and colour of new runs, the characters gathered for the next
// run, and the frame the lines are laid out in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/types.h"

namespace qsx::text {

struct TextState {
  static constexpr size_t kFaceCapacity = 32;  // 31 characters and a NUL

  char textFace[kFaceCapacity] = {};
  uint16_t textSize = 0;
  int32_t textScaleY = 0;  // 16.16, absolute vertical scale of the text object
  uint32_t textBold = 0;
  uint32_t textItalic = 0;
  uint32_t textUnderline = 0;
  gdi::ColorRef textColor = 0;
  // Characters gathered since the last run; "none" when empty and not held.
  std::vector<uint8_t> textBuffer;
  bool textBufferHeld = false;
  gdi::Rect textFrame;

  // Everything to zero, as at the start of a figure.
  void Reset() { *this = TextState{}; }
  void ReleaseBuffer() {
    textBuffer.clear();
    textBuffer.shrink_to_fit();
    textBufferHeld = false;
  }
};

}  // namespace qsx::text
