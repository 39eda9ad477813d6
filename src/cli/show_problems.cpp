/*
 * Turns the faults of a loaded show into pairs of a fixed kind word and a readable message.
 * FindShowProblems runs the three finders in turn: what the load recorded, then each slide's
 * entries, then each figure of the four figure tables. The finders append to the caller's list and
 * leave what is already there, so the order of calls is the order of the lines. Checking a figure
 * replaces the prefix held in the document, so a full run ends by checking the file's own prefix
 * again.
 */
#include "cli/show_problems.h"

#include "document/slide_entries.h"

namespace qsx::cli {
namespace {

// The order here is the order in which figure problems are listed. The slide table is left out
// because FindSlideProblems deals with slides.
constexpr ShowTableId kFigureTables[] = {ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                                         ShowTableId::kFigures8, ShowTableId::kFigures11};

std::string ProblemKindText(ShowProblem::Kind kind) {
  switch (kind) {
    case ShowProblem::Kind::kIndexOutsideData:
      return "index-outside-data";
    case ShowProblem::Kind::kTableOutsideData:
      return "table-outside-data";
    case ShowProblem::Kind::kBadTableCount:
      return "bad-table-count";
    case ShowProblem::Kind::kBadEntrySize:
      return "bad-entry-size";
    case ShowProblem::Kind::kEntriesOutsideData:
      return "entries-outside-data";
    case ShowProblem::Kind::kItemOutsideData:
      return "item-outside-data";
    case ShowProblem::Kind::kItemTooShort:
      return "item-too-short";
  }
  return "";
}

// `count` and `entrySize` come from the table, the rest from the problem itself. What `p.item`
// means depends on the kind: for kEntriesOutsideData it is how many entries fit, so a count of 12
// with item 9 reads "states 12 entries; only 9 lie inside the data"; for the item kinds it is the
// item's number.
std::string ProblemMessage(const ShowProblem& p, int16_t count, int16_t entrySize) {
  const std::string table = TableName(p.table);
  const std::string at =
      " (offset " + std::to_string(p.offset) + ", length " + std::to_string(p.length) + ")";
  switch (p.kind) {
    case ShowProblem::Kind::kIndexOutsideData:
      return "the index lies outside the data" + at;
    case ShowProblem::Kind::kTableOutsideData:
      return "table " + table + " lies outside the data (offset " + std::to_string(p.offset) + ")";
    case ShowProblem::Kind::kBadTableCount:
      return "table " + table + " has a negative count (" + std::to_string(count) + ")";
    case ShowProblem::Kind::kBadEntrySize:
      return "table " + table + " has entries of " + std::to_string(entrySize) +
             " bytes instead of 8";
    case ShowProblem::Kind::kEntriesOutsideData:
      return "table " + table + " states " + std::to_string(count) + " entries; only " +
             std::to_string(p.item) + " lie inside the data";
    case ShowProblem::Kind::kItemOutsideData:
      return table + " item " + std::to_string(p.item) + " lies outside the data" + at;
    case ShowProblem::Kind::kItemTooShort:
      return table + " item " + std::to_string(p.item) + " is too short to hold a figure" + at;
  }
  return "";
}

// Item number of list position p: named figures start at item 1.
int32_t ItemOfPosition(ShowTableId table, size_t position) {
  return static_cast<int32_t>(position) + (table == ShowTableId::kNamedFigures ? 1 : 0);
}

}  // namespace

// The names are string literals, so the pointer stays valid and the caller frees nothing. The
// empty string is reached only by a value outside the enumerators.
const char* TableName(ShowTableId id) {
  switch (id) {
    case ShowTableId::kSlides:
      return "slides";
    case ShowTableId::kNamedFigures:
      return "namedFigures";
    case ShowTableId::kFigures7:
      return "figures7";
    case ShowTableId::kFigures8:
      return "figures8";
    case ShowTableId::kFigures11:
      return "figures11";
  }
  return "";
}

void FindLoadProblems(const ShowDocument& document, std::vector<ShowProblemLine>* out) {
  for (const ShowProblem& p : document.Problems()) {
    const ShowTable& table = document.Table(p.table);
    out->push_back({ProblemKindText(p.kind), ProblemMessage(p, table.count, table.entrySize)});
  }
}

// `index` must be below the number of slides, as it is used unchecked. Messages count slides from
// 1, so index 0 is reported as "slide 1". The walk's end reason is read after the loop, once the
// walk has run out of entries.
void FindSlideProblems(ShowDocument& document, size_t index, std::vector<ShowProblemLine>* out) {
  const SlideRecord& slide = document.Slides()[index];
  const std::string where = "slide " + std::to_string(index + 1);
  SlideEntryWalk walk(slide.bytes);
  for (SlideEntry entry; walk.Next(entry);) {
    ShowTableId table;
    // Only slides of type 7 give their entries figure numbers.
    if (!EntryFigureTable(entry.kind, &table) || walk.Header().slideType != kFigureSlideType) {
      continue;
    }
    const bool named = table == ShowTableId::kNamedFigures;
    // Named figures are numbered from 1, the other tables from 0: figure 3 is position 2 in
    // namedFigures but position 3 in figures8. The message gives the number as the entry has it,
    // not the position.
    const int32_t position = named ? entry.figureNumber - 1 : entry.figureNumber;
    if (document.FigureAt(table, position) != nullptr) continue;
    out->push_back({"entry-names-no-figure", where + ", entry at " + std::to_string(entry.offset) +
                                                 ": kind " + std::to_string(entry.kind) +
                                                 " names figure " +
                                                 std::to_string(entry.figureNumber) + ", which " +
                                                 TableName(table) + " does not hold"});
  }
  // A list is whole only if the walk stopped at its end value. An absent slide is passed over
  // here, so it gets no line about a damaged list. The byte at the end offset is read only for an
  // unknown kind; in the other case the list ran past the record and the message gives the offset
  // alone.
  if (slide.present && walk.End() != SlideEntryWalk::EndReason::kEndValue) {
    out->push_back(
        {"entry-list-damaged", where + ": the entry list " +
                                   (walk.End() == SlideEntryWalk::EndReason::kUnknownKind
                                        ? "meets an entry of unknown kind (" +
                                              std::to_string(slide.bytes[walk.EndOffset()]) + ")"
                                        : std::string("runs past the record")) +
                                   " at " + std::to_string(walk.EndOffset())});
  }
}

// A missing table, a position past its end or an absent figure adds nothing. The prefix and the
// link are checked independently, so one figure can give two lines. The call leaves this figure's
// prefix in the document; a caller that needs the show's prefix afterwards must call
// CheckFilePrefix, as FindShowProblems does.
void FindFigureProblems(ShowDocument& document, ShowTableId table, size_t position,
                        std::vector<ShowProblemLine>* out) {
  const FigureList* figures = document.Figures(table);
  if (figures == nullptr || position >= figures->size()) return;
  const FigureEntry& figure = (*figures)[position];
  if (!figure.Present()) return;
  const std::string where =
      std::string(TableName(table)) + " item " + std::to_string(ItemOfPosition(table, position));
  const uint16_t status = document.CheckFigurePrefix(figure);
  if (status == kStatusEncrypted) {
    out->push_back({"figure-encrypted", where + ": the figure is encrypted"});
  } else if (status != kStatusLoaded) {
    out->push_back(
        {"figure-prefix-fails", where + ": not a figure (its prefix fails" +
                                    (figure.length < kFigureRecordsOffset ? ", too short)" : ")")});
  }
  // Only named figures have their link checked. Links count from 1, so link 3 is looked up at
  // position 2, and a link of 0 or less is not reported.
  if (table == ShowTableId::kNamedFigures && figure.link >= 1 &&
      document.FigureAt(table, figure.link - 1) == nullptr) {
    out->push_back({"link-names-no-item",
                    where + ": link " + std::to_string(figure.link) + " names no figure"});
  }
}

ShowProblemList FindShowProblems(ShowDocument& document) {
  ShowProblemList list;
  FindLoadProblems(document, &list.lines);
  for (size_t k = 0; k < document.Slides().size(); ++k) FindSlideProblems(document, k, &list.lines);
  for (ShowTableId id : kFigureTables) {
    if (const FigureList* figures = document.Figures(id)) {
      for (size_t p = 0; p < figures->size(); ++p) FindFigureProblems(document, id, p, &list.lines);
    }
  }
  // These problems were counted but not kept, so they have no lines; Total() adds them to the
  // lines found here.
  list.notListed = document.ProblemsNotKept();
  // The figure checks left the last figure's prefix in the document: put the
  // show's own back, as the load left it.
  document.CheckFilePrefix();
  return list;
}

}  // namespace qsx::cli
