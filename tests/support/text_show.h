// A show of text alone, one slide of each generation, on no background: sizes
// from small to large, a blank line, tab columns, right-aligned and centred
// lines, text at an anchor, turned text. Its ink is its text.
#pragma once

#include "support/show_builder.h"

namespace qsx::test {

Bytes TextShow();

}  // namespace qsx::test
