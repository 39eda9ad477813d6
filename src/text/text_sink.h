// Where text goes instead of the device when only the text is wanted.
#pragma once

#include "platform/gdi/types.h"
#include "text/text_line.h"

namespace qsx::text {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // The lines of one text record, top to bottom, each with its runs in drawing
  // order, and the frame (device units) they would be laid out in. Called once
  // per text record, in the order the records are drawn.
  virtual void AddTextLines(const gdi::Rect& frame, const TextLineList& lines) = 0;
};

}  // namespace qsx::text
