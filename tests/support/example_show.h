// The example show, as the example's own program (make_tour) writes it.
#pragma once

#include "support/show_builder.h"

namespace qsx::test {

// Written once per test program; empty when make_tour could not write it.
const Bytes& ExampleShow();

}  // namespace qsx::test
