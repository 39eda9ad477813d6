// Everything found wrong in a loaded show, in the order `qsx info` lists it:
// what the load recorded (tables and items outside the data), then per slide
// the entries that name no figure and entry lists that end early, then per
// figure table the figures whose prefix fails and links that name nothing.
// `qsx info` prints the list; the other commands print a warning line from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/show_document.h"

namespace qsx::cli {

struct ShowProblemLine {
  std::string kind;     // "entry-names-no-figure", as `qsx info --json` gives it
  std::string message;  // one line of plain words
};

struct ShowProblemList {
  std::vector<ShowProblemLine> lines;
  uint64_t notListed = 0;  // problems the load counted beyond those it kept
  uint64_t Total() const { return lines.size() + notListed; }
};

// The name `qsx info` gives a table.
const char* TableName(ShowTableId id);

// The problems of slide `index` (from 0): entries naming no figure, a damaged
// entry list.
void FindSlideProblems(ShowDocument& document, size_t index, std::vector<ShowProblemLine>* out);
// The problems of one figure at `position` of `table`: its prefix, its link.
void FindFigureProblems(ShowDocument& document, ShowTableId table, size_t position,
                        std::vector<ShowProblemLine>* out);
// The problems the load recorded.
void FindLoadProblems(const ShowDocument& document, std::vector<ShowProblemLine>* out);

// All of them. The document's prefix is the show's afterwards, as after the load.
ShowProblemList FindShowProblems(ShowDocument& document);

}  // namespace qsx::cli
