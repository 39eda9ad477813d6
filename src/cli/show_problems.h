// Everything found wrong in a loaded show, in the order `qsx info` lists it:
// what the load recorded (tables and items outside the data), then per slide
// the entries that name no figure and entry lists that end early, then per
// figure table the figures whose prefix fails and links that name nothing.
// `qsx info` prints the list (and the slides whose drawing ran out of work);
// the other commands print a warning line from it.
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

// Every problem a command lists counts against one cap, the load's and the
// command's own alike: a crafted show can have millions.
constexpr size_t kProblemsListed = 1000;

// The problems listed, at most kProblemsListed; the rest are only counted.
class ShowProblemList {
 public:
  // Lists the problem of `kind` while there is room, else counts it;
  // `message()` is made only for a problem that is listed.
  template <typename MakeMessage>
  void Add(const char* kind, MakeMessage&& message) {
    if (Full()) {
      ++notListed_;
      return;
    }
    lines_.push_back(ShowProblemLine{kind, message()});
  }
  // Problems found and not listed by whoever found them.
  void Count(uint64_t n) { notListed_ += n; }
  bool Full() const { return lines_.size() >= kProblemsListed; }

  const std::vector<ShowProblemLine>& Lines() const { return lines_; }
  uint64_t NotListed() const { return notListed_; }
  uint64_t Total() const { return lines_.size() + notListed_; }

 private:
  std::vector<ShowProblemLine> lines_;
  uint64_t notListed_ = 0;
};

// The name `qsx info` gives a table.
const char* TableName(ShowTableId id);

// The problems of slide `index` (from 0): entries naming no figure, a damaged
// entry list.
void FindSlideProblems(ShowDocument& document, size_t index, ShowProblemList& out);
// The problems of one figure at `position` of `table`: its prefix, its link.
void FindFigureProblems(ShowDocument& document, ShowTableId table, size_t position,
                        ShowProblemList& out);
// The problems the load recorded, with those it only counted.
void FindLoadProblems(const ShowDocument& document, ShowProblemList& out);

// All of them. The document's prefix is the show's afterwards, as after the load.
ShowProblemList FindShowProblems(ShowDocument& document);

// The problem of a slide whose last drawing ran out of its work budget, in
// plain words: where it stopped and what the work went on.
ShowProblemLine WorkOverrunProblem(const WorkOverrun& overrun);

}  // namespace qsx::cli
