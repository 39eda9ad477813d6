// The orientation of the pages a show is printed on: the slides' own shape.
#pragma once

#include <cstdint>
#include <span>

#include "document/parsed_show.h"
#include "platform/printing/printer_dc.h"

namespace qsx {

// Landscape when more of the slides are wider than tall than are taller than
// wide (ParsedShow::SlideExtent). Of the slides `pages` (1 to the page count)
// when given, else of every slide.
printing::Orientation PageOrientation(const ParsedShow& show, std::span<const int32_t> pages = {});

}  // namespace qsx
