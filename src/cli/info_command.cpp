// qsx info FILE [--json]: what a show holds, like pdfinfo: the container, the
// prefix, the slides with their entries and the figures they name, the figure
// tables, the faces the text asks for with what each resolves to, and every
// problem found.
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "cli/cli_common.h"
#include "cli/show_text.h"
#include "document/show_document.h"
#include "document/slide_entries.h"
#include "platform/gdi/objects.h"

namespace qsx::cli {
namespace {

using Json = nlohmann::ordered_json;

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

constexpr ShowTableId kFigureTables[] = {ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                                         ShowTableId::kFigures8, ShowTableId::kFigures11};

// Item number of list position p: named figures start at item 1.
int32_t ItemOfPosition(ShowTableId table, size_t position) {
  return static_cast<int32_t>(position) + (table == ShowTableId::kNamedFigures ? 1 : 0);
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, out.empty() ? "%02X" : " %02X", b);
    out += part;
  }
  return out;
}

const char* PrefixResultText(uint16_t status) {
  switch (status) {
    case kStatusLoaded:
      return "valid";
    case kStatusEncrypted:
      return "encrypted";
    default:
      return "not a figure";
  }
}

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

void AddProblem(Json& problems, const std::string& kind, const std::string& message) {
  problems.push_back(Json{{"kind", kind}, {"message", message}});
}

Json DescribeFigure(ShowDocument& document, const FigureEntry& figure, size_t position,
                    ShowTableId table, Json& problems) {
  const int32_t item = ItemOfPosition(table, position);
  Json out{{"item", item}, {"position", position}, {"present", figure.Present()}};
  if (table == ShowTableId::kNamedFigures) out["link"] = figure.Present() ? figure.link : 0;
  if (!figure.Present()) return out;
  out["offset"] = figure.data - document.Data().data();
  out["length"] = figure.length;
  const uint16_t status = document.CheckFigurePrefix(figure);
  out["prefix"] = PrefixResultText(status);
  out["generation"] = document.Prefix().majorVersion;
  const std::string where = std::string(TableName(table)) + " item " + std::to_string(item);
  if (status == kStatusEncrypted) {
    AddProblem(problems, "figure-encrypted", where + ": the figure is encrypted");
  } else if (status != kStatusLoaded) {
    AddProblem(problems, "figure-prefix-fails",
               where + ": not a figure (its prefix fails" +
                   (figure.length < kFigureRecordsOffset ? ", too short)" : ")"));
  }
  if (table == ShowTableId::kNamedFigures && figure.link >= 1 &&
      document.FigureAt(table, figure.link - 1) == nullptr) {
    AddProblem(problems, "link-names-no-item",
               where + ": link " + std::to_string(figure.link) + " names no figure");
  }
  return out;
}

// The faces the slides' text asks for, with the style asked, in the order first
// met, each with the family it resolves to on this machine.
Json DescribeFonts(ShowDocument& document) {
  struct Asked {
    std::string face;
    bool bold;
    bool italic;
    uint64_t runs;
  };
  std::vector<Asked> asked;
  // Where each (face, bold, italic) stands in `asked`: a crafted show may ask
  // for thousands of faces.
  std::map<std::tuple<std::string, bool, bool>, size_t> known;
  const int32_t pageCount = document.GetPageCount(nullptr);
  for (int32_t page = 1; page <= pageCount; ++page) {
    for (const TextLineInfo& line : CollectSlideText(document, page)) {
      for (const TextRunInfo& run : line.runs) {
        if (run.tab) continue;
        const auto [it, added] =
            known.try_emplace(std::make_tuple(run.face, run.bold, run.italic), asked.size());
        if (added) {
          asked.push_back(Asked{run.face, run.bold, run.italic, 1});
        } else {
          ++asked[it->second].runs;
        }
      }
    }
  }
  Json fonts = Json::array();
  for (const Asked& a : asked) {
    gdi::LogFont params;
    params.faceName = a.face;
    params.weight = a.bold ? 700 : 400;
    params.italic = a.italic ? 1 : 0;
    const gdi::Font font(params);
    fonts.push_back(Json{{"face", a.face},
                         {"bold", a.bold},
                         {"italic", a.italic},
                         {"resolvesTo", font.ResolvedFamily()},
                         {"runs", a.runs}});
  }
  return fonts;
}

Json Describe(ShowDocument& document, const std::string& path) {
  const FilePrefix prefix = document.Prefix();  // figure checks replace the document's
  Json problems = Json::array();
  Json out;
  out["file"] = path;
  out["container"] = document.Stream().IsCompound() ? "compound" : "plain";
  out["stream"] = document.Stream().IsCompound() ? Json(kShowStreamName) : Json(nullptr);
  out["size"] = document.Data().size();
  out["prefix"] =
      Json{{"signature", Hex(prefix.signature)},     {"documentOffset", prefix.documentOffset},
           {"productType", prefix.productType},      {"fileType", prefix.fileType},
           {"majorVersion", prefix.majorVersion},    {"minorVersion", prefix.minorVersion},
           {"protectionWord", prefix.protectionWord}};

  for (const ShowProblem& p : document.Problems()) {
    const ShowTable& table = document.Table(p.table);
    AddProblem(problems, ProblemKindText(p.kind), ProblemMessage(p, table.count, table.entrySize));
  }

  Json tables = Json::object();
  if (document.HasIndex()) {
    for (ShowTableId id : {ShowTableId::kSlides, ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                           ShowTableId::kFigures8, ShowTableId::kFigures11}) {
      const ShowTable& table = document.Table(id);
      tables[TableName(id)] = table.start == nullptr
                                  ? Json(nullptr)
                                  : Json{{"offset", table.start - document.Data().data()},
                                         {"count", table.count},
                                         {"entrySize", table.entrySize},
                                         {"usable", table.usableCount}};
    }
  }
  out["tables"] = document.HasIndex() ? tables : Json(nullptr);

  const auto& slides = document.Slides();
  out["slideCount"] = slides.size();
  Json slideList = Json::array();
  for (size_t k = 0; k < slides.size(); ++k) {
    const SlideRecord& slide = slides[k];
    const std::string where = "slide " + std::to_string(k + 1);
    Json s{{"number", k + 1}, {"present", slide.present}, {"length", slide.bytes.size()}};
    if (slide.present) s["offset"] = slide.bytes.data() - document.Data().data();
    SlideEntryWalk walk(slide.bytes);
    s["type"] = walk.Header().slideType;
    s["endValue"] = walk.Header().endValue;
    Json entries = Json::array();
    for (SlideEntry entry; walk.Next(entry);) {
      Json e{{"offset", entry.offset}, {"kind", entry.kind}, {"figureNumber", entry.figureNumber}};
      ShowTableId table;
      const bool draws = EntryFigureTable(entry.kind, &table);
      Json figure = nullptr;
      // Only slides of type 7 give their entries figure numbers.
      if (draws && walk.Header().slideType == kFigureSlideType) {
        const bool named = table == ShowTableId::kNamedFigures;
        const int32_t position = named ? entry.figureNumber - 1 : entry.figureNumber;
        if (document.FigureAt(table, position) != nullptr) {
          figure = Json{{"table", TableName(table)},
                        {"position", position},
                        {"item", named ? position + 1 : position}};
        } else {
          AddProblem(problems, "entry-names-no-figure",
                     where + ", entry at " + std::to_string(entry.offset) + ": kind " +
                         std::to_string(entry.kind) + " names figure " +
                         std::to_string(entry.figureNumber) + ", which " + TableName(table) +
                         " does not hold");
        }
      }
      e["table"] = draws ? Json(TableName(table)) : Json(nullptr);
      e["figure"] = figure;
      entries.push_back(std::move(e));
    }
    s["entries"] = std::move(entries);
    s["end"] = EndReasonText(walk.End());
    if (slide.present && walk.End() != SlideEntryWalk::EndReason::kEndValue) {
      AddProblem(problems, "entry-list-damaged",
                 where + ": the entry list " +
                     (walk.End() == SlideEntryWalk::EndReason::kUnknownKind
                          ? "meets an entry of unknown kind (" +
                                std::to_string(slide.bytes[walk.EndOffset()]) + ")"
                          : std::string("runs past the record")) +
                     " at " + std::to_string(walk.EndOffset()));
    }
    slideList.push_back(std::move(s));
  }
  out["slides"] = std::move(slideList);

  const std::vector<std::string> names = document.FigureNames();
  Json figureTables = Json::object();
  for (ShowTableId id : kFigureTables) {
    Json list = Json::array();
    if (const FigureList* figures = document.Figures(id)) {
      for (size_t p = 0; p < figures->size(); ++p) {
        Json f = DescribeFigure(document, (*figures)[p], p, id, problems);
        if (id == ShowTableId::kNamedFigures) {
          const size_t item = p + 1;
          f["name"] = item < names.size() ? Json(names[item]) : Json(nullptr);
        }
        list.push_back(std::move(f));
      }
    }
    figureTables[TableName(id)] = std::move(list);
  }
  out["figureTables"] = std::move(figureTables);

  out["fonts"] = DescribeFonts(document);

  out["problems"] = std::move(problems);
  out["problemsNotListed"] = document.ProblemsNotKept();
  return out;
}

// Names come from the file: bytes that are not printable ASCII are shown as
// \xNN so that nothing reaches the terminal as a control sequence.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out += escaped;
    }
  }
  return out;
}

std::string FigureText(const Json& f) {
  if (!f["present"].get<bool>()) return "absent";
  std::string text = "format " + std::to_string(f["generation"].get<int>()) + ", " +
                     std::to_string(f["length"].get<uint64_t>()) + " bytes";
  if (f["prefix"] != "valid") text += ", " + f["prefix"].get<std::string>();
  return text;
}

void PrintText(const Json& info) {
  auto line = [](const char* label, const std::string& value) {
    std::printf("%-17s %s\n", label, value.c_str());
  };
  const Json& prefix = info["prefix"];
  line("File:", info["file"].get<std::string>());
  line("Container:", info["container"] == "compound"
                         ? "compound file, stream " + info["stream"].get<std::string>()
                         : "plain file");
  line("Size:", std::to_string(info["size"].get<uint64_t>()) + " bytes");
  line("Signature:", prefix["signature"].get<std::string>());
  line("Document offset:", std::to_string(prefix["documentOffset"].get<uint32_t>()));
  line("Product type:", std::to_string(prefix["productType"].get<int>()));
  line("File type:", std::to_string(prefix["fileType"].get<int>()));
  line("Version:", std::to_string(prefix["majorVersion"].get<int>()) + "." +
                       std::to_string(prefix["minorVersion"].get<int>()));
  line("Protection word:", std::to_string(prefix["protectionWord"].get<int>()));
  line("Slides:", std::to_string(info["slideCount"].get<uint64_t>()));
  const Json& tables = info["figureTables"];
  line("Named figures:", std::to_string(tables["namedFigures"].size()));
  line("Figures 7:", std::to_string(tables["figures7"].size()));
  line("Figures 8:", std::to_string(tables["figures8"].size()));
  line("Figures 11:", std::to_string(tables["figures11"].size()));

  for (const Json& s : info["slides"]) {
    std::printf("\nSlide %d: ", s["number"].get<int>());
    if (!s["present"].get<bool>()) {
      std::printf("outside the data\n");
      continue;
    }
    std::printf("type %d, end value %d, %zu %s (%s)\n", s["type"].get<int>(),
                s["endValue"].get<int>(), s["entries"].size(),
                s["entries"].size() == 1 ? "entry" : "entries",
                s["end"].get<std::string>().c_str());
    for (const Json& e : s["entries"]) {
      std::printf("  %4u: kind %d", e["offset"].get<uint32_t>(), e["kind"].get<int>());
      if (s["type"] == kFigureSlideType) std::printf(", figure %d", e["figureNumber"].get<int>());
      const Json& figure = e["figure"];
      if (!figure.is_null()) {
        const std::string table = figure["table"].get<std::string>();
        std::printf(" -> %s item %d", table.c_str(), figure["item"].get<int>());
        // The figure tables list their items by position.
        const Json& list = tables[table];
        const auto position = figure["position"].get<size_t>();
        if (position < list.size()) std::printf(" (%s)", FigureText(list[position]).c_str());
      } else if (!e["table"].is_null() && s["type"] == kFigureSlideType) {
        std::printf(" -> no figure");
      }
      std::printf("\n");
    }
  }

  for (ShowTableId id : kFigureTables) {
    const Json& list = tables[TableName(id)];
    if (list.empty()) continue;
    std::printf("\n%s:\n", TableName(id));
    for (const Json& f : list) {
      std::printf("  item %d", f["item"].get<int>());
      if (f.contains("name") && !f["name"].is_null()) {
        std::printf(" \"%s\"", Printable(f["name"].get<std::string>()).c_str());
      }
      std::printf(": %s", FigureText(f).c_str());
      if (f.contains("link") && f["present"].get<bool>()) {
        std::printf(", link %d", f["link"].get<int>());
      }
      std::printf("\n");
    }
  }

  const Json& fonts = info["fonts"];
  if (!fonts.empty()) {
    std::printf("\nFonts:\n");
    for (const Json& f : fonts) {
      std::string style;
      if (f["bold"].get<bool>()) style += " bold";
      if (f["italic"].get<bool>()) style += " italic";
      const std::string face = f["face"].get<std::string>();
      std::printf("  %s%s -> \"%s\" (%llu %s)\n",
                  face.empty() ? "(no face)" : ("\"" + Printable(face) + "\"").c_str(),
                  style.c_str(), Printable(f["resolvesTo"].get<std::string>()).c_str(),
                  static_cast<unsigned long long>(f["runs"].get<uint64_t>()),
                  f["runs"].get<uint64_t>() == 1 ? "run" : "runs");
    }
  }

  const Json& problems = info["problems"];
  const uint64_t notListed = info["problemsNotListed"].get<uint64_t>();
  if (problems.empty() && notListed == 0) {
    std::printf("\nProblems:         none\n");
    return;
  }
  std::printf("\nProblems (%zu):\n", problems.size() + static_cast<size_t>(notListed));
  for (const Json& p : problems) std::printf("  %s\n", p["message"].get<std::string>().c_str());
  if (notListed != 0)
    std::printf("  ... and %llu more\n", static_cast<unsigned long long>(notListed));
}

int RunInfo(const CommandArgs& args);

const CommandRegistrar registrar({"info", "info FILE [--json]",
                                  "what a show holds: container, prefix, slides, figures, "
                                  "fonts, problems",
                                  RunInfo});

int RunInfo(const CommandArgs& args) {
  const Command& self = *FindCommand("info");
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {}, {"--json"}, &parsed, &error)) return UsageError(self, error);
  if (parsed.positional.size() != 1) {
    return UsageError(self, parsed.positional.empty() ? "no file given" : "one file at a time");
  }
  const std::string& path = parsed.positional[0];
  ShowDocument document;
  if (!LoadShowOrReport(document, path)) return kExitFailure;
  const Json info = Describe(document, path);
  if (parsed.flags.count("--json")) {
    // Names and bytes come from the file: invalid UTF-8 is replaced, not fatal.
    std::printf("%s\n", info.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    PrintText(info);
  }
  return kExitOk;
}

}  // namespace
}  // namespace qsx::cli
