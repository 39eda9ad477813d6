// A show whose second slide depends on what its first leaves to the player:
// slide 1 is an image box alone, slide 2 a bitmap without a box of its own.
// One player drawing slide 1 and then slide 2 puts the bitmap into slide 1's
// box; a player that draws slide 2 afresh puts it into the empty box.
#pragma once

#include "support/show_builder.h"

namespace qsx::test {

Bytes ImageBoxCarryShow();

}  // namespace qsx::test
