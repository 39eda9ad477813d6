// qsx info FILE [--json]: what a show holds, like pdfinfo: the container, the
// prefix, the slides with their entries and the figures they name, the figure
// tables, the faces the text asks for with what each resolves to, and every
// problem found.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/show_info.h"
#include "cli/show_problems.h"
#include "cli/show_text.h"
#include "document/show_document.h"
#include "document/slide_entries.h"
#include "platform/gdi/objects.h"

namespace qsx::cli {
namespace {

using Json = nlohmann::ordered_json;

// The tables that hold figures, in the order both the JSON and the text list them. The slide table
// is left out, since slides have a listing of their own.
constexpr ShowTableId kFigureTables[] = {ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                                         ShowTableId::kFigures8, ShowTableId::kFigures11};

// Item number of list position p: named figures start at item 1.
int32_t ItemOfPosition(ShowTableId table, size_t position) {
  // Position 0 is item 1 among the named figures and item 0 in the other tables.
  return static_cast<int32_t>(position) + (table == ShowTableId::kNamedFigures ? 1 : 0);
}

// Two digits for each byte, with a space before all but the first: bytes 10 and 255 give "0A FF".
// The buffer holds exactly a space, two digits and the terminating NUL.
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

// Appends to the array it is given, so that problems from loading, slides and figures gather in a
// single list in the order they were found.
void AddProblems(Json& problems, const std::vector<ShowProblemLine>& lines) {
  for (const ShowProblemLine& line : lines) {
    problems.push_back(Json{{"kind", line.kind}, {"message", line.message}});
  }
}

// Describes one list entry and appends the problems found in it to the shared list. The position
// counts from 0 as in the table; the item is the number shown to the user.
Json DescribeFigure(ShowDocument& document, const FigureEntry& figure, size_t position,
                    ShowTableId table, Json& problems) {
  const int32_t item = ItemOfPosition(table, position);
  Json out{{"item", item}, {"position", position}, {"present", figure.Present()}};
  if (table == ShowTableId::kNamedFigures) out["link"] = figure.Present() ? figure.link : 0;
  // An absent figure gets no offset, length, prefix or generation, so a reader must test "present"
  // before asking for them, as FigureText does.
  if (!figure.Present()) return out;
  // The figure's data points into the document's bytes, so the difference of the pointers is its
  // offset in them.
  out["offset"] = figure.data - document.Data().data();
  out["length"] = figure.length;
  // Has to come before the generation is read: the check replaces the document's prefix with the
  // figure's, and the next line takes the version from there.
  out["prefix"] = PrefixResultText(document.CheckFigurePrefix(figure));
  out["generation"] = document.Prefix().majorVersion;
  std::vector<ShowProblemLine> found;
  FindFigureProblems(document, table, position, &found);
  AddProblems(problems, found);
  return out;
}

// The faces the slides' text asks for, with the style asked, in the order first
// met, each with the family it resolves to on this machine.
Json DescribeFonts(ShowDocument& document) {
  // One entry stands for a face in one style, so the same face in regular and in bold makes two
  // entries, each with its own count of runs.
  struct Asked {
    std::string face;
    bool bold;
    bool italic;
    uint64_t runs;
  };
  std::vector<Asked> asked;
  const int32_t pageCount = document.GetPageCount(nullptr);
  for (int32_t page = 1; page <= pageCount; ++page) {
    for (const TextLineInfo& line : CollectSlideText(document, page)) {
      for (const TextRunInfo& run : line.runs) {
        // Tabs are runs of their own kind and are left out of the count.
        if (run.tab) continue;
        // A linear search through a vector keeps the faces in the order first met, which a sorted
        // map would lose.
        auto it = std::find_if(asked.begin(), asked.end(), [&](const Asked& a) {
          return a.face == run.face && a.bold == run.bold && a.italic == run.italic;
        });
        if (it == asked.end()) {
          asked.push_back(Asked{run.face, run.bold, run.italic, 1});
        } else {
          ++it->runs;
        }
      }
    }
  }
  Json fonts = Json::array();
  for (const Asked& a : asked) {
    gdi::LogFont params;
    params.faceName = a.face;
    // The usual weights: 700 is bold, 400 regular.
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

// Names come from the file: bytes that are not printable ASCII are shown as
// \xNN so that nothing reaches the terminal as a control sequence.
std::string Printable(const std::string& bytes) {
  // The backslash is escaped as well, as \x5C, so that a name that really contains "\x41" can't be
  // confused with an escaped byte. A two-byte UTF-8 letter such as é comes out as \xC3\xA9.
  std::string out;
  for (const char c : bytes) {
    // Without the cast, a byte above 0x7F could be negative and would be printed with more than
    // two digits.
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

// The short description used both after a slide's entry and in the figure listing, for example
// "format 8, 1200 bytes". The prefix is mentioned only when it is not valid.
std::string FigureText(const Json& f) {
  // Returns before the other keys are read: an absent figure does not have them, and operator[] on
  // a const Json must not be given a missing key.
  if (!f["present"].get<bool>()) return "absent";
  std::string text = "format " + std::to_string(f["generation"].get<int>()) + ", " +
                     std::to_string(f["length"].get<uint64_t>()) + " bytes";
  if (f["prefix"] != "valid") text += ", " + f["prefix"].get<std::string>();
  return text;
}

// Prints from the JSON that DescribeShow built and never from the document, so the text and --json
// show the same findings. A key renamed or dropped there has to be changed here as well.
void PrintText(const Json& info) {
  // Pads the label to 17 columns so that the values line up.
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
  // These are the lists of figures, not the index tables stored under "tables". The keys written
  // out below must equal what TableName answers, since DescribeShow stores the lists under those
  // names.
  const Json& tables = info["figureTables"];
  line("Named figures:", std::to_string(tables["namedFigures"].size()));
  line("Figures 7:", std::to_string(tables["figures7"].size()));
  line("Figures 8:", std::to_string(tables["figures8"].size()));
  line("Figures 11:", std::to_string(tables["figures11"].size()));

  for (const Json& s : info["slides"]) {
    std::printf("\nSlide %d: ", s["number"].get<int>());
    // A slide that is not present gets this one line; its entries are not printed.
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
      // The number means a figure only on slides of this type, so it is not shown for others.
      if (s["type"] == kFigureSlideType) std::printf(", figure %d", e["figureNumber"].get<int>());
      const Json& figure = e["figure"];
      if (!figure.is_null()) {
        const std::string table = figure["table"].get<std::string>();
        std::printf(" -> %s item %d", table.c_str(), figure["item"].get<int>());
        // Finds the figure by position in the list of its table, to add its format and length to
        // the entry's line.
        for (const Json& f : tables[table]) {
          if (f["position"] == figure["position"]) std::printf(" (%s)", FigureText(f).c_str());
        }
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
      // Only named figures have the key, and its value is null when the file gives no name for the
      // item.
      if (f.contains("name") && !f["name"].is_null()) {
        std::printf(" \"%s\"", Printable(f["name"].get<std::string>()).c_str());
      }
      std::printf(": %s", FigureText(f).c_str());
      // The link is stored as 0 for an absent figure, so it is printed only for one that is
      // present.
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
  // Problems that were counted but not kept as lines. They still belong to the total: 3 lines and
  // 5 not listed print as "Problems (8)", with "... and 5 more" at the end.
  const uint64_t notListed = info["problemsNotListed"].get<uint64_t>();
  // Both must be zero; an empty list alone does not mean that nothing was found.
  if (problems.empty() && notListed == 0) {
    std::printf("\nProblems:         none\n");
    return;
  }
  std::printf("\nProblems (%zu):\n", problems.size() + static_cast<size_t>(notListed));
  for (const Json& p : problems) std::printf("  %s\n", p["message"].get<std::string>().c_str());
  if (notListed != 0)
    std::printf("  ... and %llu more\n", static_cast<unsigned long long>(notListed));
}

}  // namespace

// Builds the complete description that both output forms use. Problems are collected along the
// way, first those from loading, then slide by slide, then figure by figure, and are stored only
// at the end.
nlohmann::ordered_json DescribeShow(ShowDocument& document, const std::string& path) {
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

  std::vector<ShowProblemLine> loadProblems;
  FindLoadProblems(document, &loadProblems);
  AddProblems(problems, loadProblems);

  Json tables = Json::object();
  // Without an index there are no tables to ask for, and "tables" becomes null below instead of an
  // empty object.
  if (document.HasIndex()) {
    for (ShowTableId id : {ShowTableId::kSlides, ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                           ShowTableId::kFigures8, ShowTableId::kFigures11}) {
      const ShowTable& table = document.Table(id);
      // A table without a start is listed as null, which keeps it apart from one that is there
      // with a count of 0.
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
    // k counts from 0, while the "number" shown to the user counts from 1.
    const SlideRecord& slide = slides[k];
    Json s{{"number", k + 1}, {"present", slide.present}, {"length", slide.bytes.size()}};
    // Written only for a slide that is present, so readers of the JSON must expect the key to be
    // missing.
    if (slide.present) s["offset"] = slide.bytes.data() - document.Data().data();
    SlideEntryWalk walk(slide.bytes);
    s["type"] = walk.Header().slideType;
    s["endValue"] = walk.Header().endValue;
    Json entries = Json::array();
    // Next fills the entry and answers false when the walk is over. The reason for the end is
    // therefore asked for only after this loop.
    for (SlideEntry entry; walk.Next(entry);) {
      Json e{{"offset", entry.offset}, {"kind", entry.kind}, {"figureNumber", entry.figureNumber}};
      ShowTableId table;
      // The table is read only when draws is true, here and where "table" is stored below.
      const bool draws = EntryFigureTable(entry.kind, &table);
      Json figure = nullptr;
      // Only slides of type 7 give their entries figure numbers.
      if (draws && walk.Header().slideType == kFigureSlideType) {
        const bool named = table == ShowTableId::kNamedFigures;
        // Named figures are numbered from 1, so figure number 1 is position 0; in the other tables
        // the number is the position itself. A number of 0 for a named figure gives -1, which
        // FigureAt is left to judge.
        const int32_t position = named ? entry.figureNumber - 1 : entry.figureNumber;
        if (document.FigureAt(table, position) != nullptr) {
          figure = Json{{"table", TableName(table)},
                        {"position", position},
                        {"item", named ? position + 1 : position}};
        }
      }
      // A table together with a null figure is how PrintText recognises an entry that names a
      // figure that isn't there.
      e["table"] = draws ? Json(TableName(table)) : Json(nullptr);
      e["figure"] = figure;
      entries.push_back(std::move(e));
    }
    s["entries"] = std::move(entries);
    s["end"] = EndReasonText(walk.End());
    std::vector<ShowProblemLine> found;
    FindSlideProblems(document, k, &found);
    AddProblems(problems, found);
    slideList.push_back(std::move(s));
  }
  out["slides"] = std::move(slideList);

  // The names are indexed by item number, so position 0 takes names[1]. An item past the end of
  // the names gets null.
  const std::vector<std::string> names = document.FigureNames();
  Json figureTables = Json::object();
  for (ShowTableId id : kFigureTables) {
    Json list = Json::array();
    // A table without a list still gets an empty array, so PrintText can ask for its size and loop
    // over it without a test.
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

  // Moved out only now, because the slides and figures above were still adding to it.
  out["problems"] = std::move(problems);
  out["problemsNotListed"] = document.ProblemsNotKept();
  return out;
}

namespace {

struct InfoOptions {
  std::string file;
  bool json = false;
  bool strict = false;
};

int RunInfo(const InfoOptions& o) {
  ShowDocument document;
  // The problems are what info lists: no warning line.
  const auto stop = LoadShow(document, o.file, {.strict = false, .warn = false});
  // LoadShow answers an exit status when the command should end here, and nothing when the show
  // can be described.
  if (stop) return *stop;
  const Json info = DescribeShow(document, o.file);
  if (o.json) {
    // Names and bytes come from the file: invalid UTF-8 is replaced, not fatal.
    std::printf("%s\n", info.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    PrintText(info);
  }
  // Problems that were only counted matter for --strict as much as those listed.
  const bool hasProblems = !info["problems"].empty() || info["problemsNotListed"] != 0;
  const bool noSlides = info["slideCount"] == 0;
  // The listing has been printed by now, so --strict changes the exit status and not the output.
  return o.strict && (hasProblems || noSlides) ? kExitStrict : kExitOk;
}

CommandRunner DefineInfo(CLI::App& app) {
  // The parser writes into these options after this function has returned, and the runner reads
  // them later still. The shared pointer, copied into the lambda, keeps them alive until then.
  auto o = std::make_shared<InfoOptions>();
  AddShowFile(app, &o->file);
  AddFlag(app, "--json", &o->json, "the same as one JSON object");
  AddFlag(app, "--strict", &o->strict,
          "exit 3 after the listing when the show has problems or no slides");
  return [o] { return RunInfo(*o); };
}

const CommandRegistrar registrar({
    .name = "info",
    .summary = "what a show holds: container, prefix, slides, figures, fonts, problems",
    .description =
        "Lists what a show holds, as pdfinfo does for a PDF: its container, its prefix, each "
        "slide with its entries and the figures they name, the figure tables, the faces its "
        "text asks for with the font each resolves to on this machine, and every problem "
        "found in it. The other commands name the number of problems and the first in one "
        "warning line.",
    .examples = {{"qsx info tour.qsx", "what the example show holds"},
                 {"qsx info tour.qsx --json", "the same for a script"}},
    .define = DefineInfo,
});

}  // namespace
}  // namespace qsx::cli
