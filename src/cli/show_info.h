// What `qsx info` says of a loaded show: its container, prefix, tables, slides
// with their entries, figures, fonts and problems; written as it is found, as
// text or as one JSON object (`qsx info --json`, convert's info.json).
#pragma once

#include <cstdio>
#include <string>

#include "cli/show_problems.h"
#include "document/show_document.h"

namespace qsx::cli {

// Writes the description of the show to `out`; `path` is the name it gives
// the file. Every part is written as it is found, so that what is kept stays
// flat in the number of entries and figures; the problems found on the way
// (at most kProblemsListed of them listed) come last and are answered. The
// document's prefix is the show's afterwards, as after the load.
ShowProblemList WriteShowInfo(ShowDocument& document, const std::string& path, bool json,
                              std::FILE* out);

}  // namespace qsx::cli
