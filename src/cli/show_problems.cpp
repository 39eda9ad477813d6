#include "cli/show_problems.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/slide_entries.h"
#include "platform/gdi/work_budget.h"

namespace qsx::cli {
namespace {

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

void FindLoadProblems(const ShowDocument& document, ShowProblemList& out) {
  for (const ShowProblem& p : document.Problems()) {
    const ShowTable& table = document.Table(p.table);
    const std::string kind = ProblemKindText(p.kind);
    out.Add(kind.c_str(), [&] { return ProblemMessage(p, table.count, table.entrySize); });
  }
  out.Count(document.ProblemsNotKept());
}

void FindSlideProblems(ShowDocument& document, size_t index, ShowProblemList& out) {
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
    const int32_t position = named ? entry.figureNumber - 1 : entry.figureNumber;
    if (document.FigureAt(table, position) != nullptr) continue;
    out.Add("entry-names-no-figure", [&] {
      return where + ", entry at " + std::to_string(entry.offset) + ": kind " +
             std::to_string(entry.kind) + " names figure " + std::to_string(entry.figureNumber) +
             ", which " + TableName(table) + " does not hold";
    });
  }
  if (slide.present && walk.End() != SlideEntryWalk::EndReason::kEndValue) {
    out.Add("entry-list-damaged", [&] {
      return where + ": the entry list " +
             (walk.End() == SlideEntryWalk::EndReason::kUnknownKind
                  ? "meets an entry of unknown kind (" +
                        std::to_string(slide.bytes[walk.EndOffset()]) + ")"
                  : std::string("runs past the record")) +
             " at " + std::to_string(walk.EndOffset());
    });
  }
}

void FindFigureProblems(ShowDocument& document, ShowTableId table, size_t position,
                        ShowProblemList& out) {
  const FigureList* figures = document.Figures(table);
  if (figures == nullptr || position >= figures->size()) return;
  const FigureEntry& figure = (*figures)[position];
  if (!figure.Present()) return;
  const std::string where =
      std::string(TableName(table)) + " item " + std::to_string(ItemOfPosition(table, position));
  const uint16_t status = document.CheckFigurePrefix(figure);
  if (status == kStatusEncrypted) {
    out.Add("figure-encrypted", [&] { return where + ": the figure is encrypted"; });
  } else if (status != kStatusLoaded) {
    out.Add("figure-prefix-fails", [&] {
      return where + ": not a figure (its prefix fails" +
             (figure.length < kFigureRecordsOffset ? ", too short)" : ")");
    });
  }
  if (table == ShowTableId::kNamedFigures && figure.link >= 1 &&
      document.FigureAt(table, figure.link - 1) == nullptr) {
    out.Add("link-names-no-item",
            [&] { return where + ": link " + std::to_string(figure.link) + " names no figure"; });
  }
}

ShowProblemList FindShowProblems(ShowDocument& document) {
  ShowProblemList list;
  FindLoadProblems(document, list);
  for (size_t k = 0; k < document.Slides().size(); ++k) FindSlideProblems(document, k, list);
  for (ShowTableId id : kFigureTables) {
    if (const FigureList* figures = document.Figures(id)) {
      for (size_t p = 0; p < figures->size(); ++p) FindFigureProblems(document, id, p, list);
    }
  }
  // The figure checks left the last figure's prefix in the document: put the
  // show's own back, as the load left it.
  document.CheckFilePrefix();
  return list;
}

namespace {

// "1,234,567": counts of work are large.
std::string Grouped(double value) {
  const std::string digits =
      std::to_string(static_cast<uint64_t>(std::max(0.0, std::round(value))));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

ShowProblemLine WorkOverrunProblem(const WorkOverrun& overrun) {
  // What the slide's work went on, the largest shares first.
  struct Share {
    double units;
    std::string text;
  };
  const gdi::WorkCount& t = overrun.taken;
  const gdi::WorkWeights& w = gdi::kWorkWeights;
  std::vector<Share> shares = {
      {t.entries * w.entry, Grouped(t.entries) + " entries"},
      {t.records * w.record, Grouped(t.records) + " records"},
      {t.calls * w.call, Grouped(t.calls) + " drawing calls"},
      {t.edgeRows * w.edgeRow, Grouped(t.edgeRows) + " edge rows"},
      {t.crossings * w.crossing, Grouped(t.crossings) + " edge crossings"},
      {t.dashes * w.dash, Grouped(t.dashes) + " dash segments"},
      {t.pixels * w.pixel + t.bitmapPixels * w.bitmapPixel,
       Grouped(t.pixels + t.bitmapPixels) + " pixels"},
      {t.textBytes * w.textByte, Grouped(t.textBytes) + " bytes of text"},
  };
  std::stable_sort(shares.begin(), shares.end(),
                   [](const Share& a, const Share& b) { return a.units > b.units; });
  std::string spent;
  for (size_t i = 0; i < 3 && shares[i].units > 0; ++i) {
    spent += (i == 0 ? "" : ", ") + shares[i].text;
  }
  return {"slide-work-budget",
          "slide " + std::to_string(overrun.slide + 1) + ": drawn only up to entry " +
              std::to_string(overrun.entry) + " (offset " + std::to_string(overrun.entryOffset) +
              "): the slide's work budget of " + Grouped(static_cast<double>(overrun.limit)) +
              " units ran out" + (spent.empty() ? "" : " on " + spent)};
}

}  // namespace qsx::cli
