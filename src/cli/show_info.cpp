/*
 * Lists a loaded show, either as one JSON object or as plain text for a terminal. Describe makes
 * the walk once, from the header through the slides and their entries to the figure tables, fonts
 * and problems, and hands each part to an InfoWriter, whose two forms decide how it looks.
 * Problems gather in one list along the way and are written last. The document is shared state:
 * checking a figure replaces the prefix it holds, so the header is written before a figure is
 * described, and the file's own prefix is restored at the end.
 */
#include "cli/show_info.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "cli/json_stream.h"
#include "cli/show_problems.h"
#include "cli/show_text.h"
#include "document/slide_entries.h"
#include "platform/gdi/objects.h"

namespace qsx::cli {
namespace {

using Json = nlohmann::ordered_json;

// The order is part of the output: Describe visits the tables in it, and JsonInfo::FigureTable
// opens its object at the first id and closes it at the last. A table added here also needs its
// place in the two Head methods, which spell out the ids themselves.
constexpr ShowTableId kFigureTables[] = {ShowTableId::kNamedFigures, ShowTableId::kFigures7,
                                         ShowTableId::kFigures8, ShowTableId::kFigures11};

// Item number of list position p: named figures start at item 1.
int32_t ItemOfPosition(ShowTableId table, size_t position) {
  // Position 0 is item 1 among the named figures but item 0 in the other tables.
  return static_cast<int32_t>(position) + (table == ShowTableId::kNamedFigures ? 1 : 0);
}

// Two upper-case digits a byte with a space between: bytes 10 and 255 give "0A FF". No bytes give
// an empty string.
std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  // Room for the space, two digits and the terminating null.
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, out.empty() ? "%02X" : " %02X", b);
    out += part;
  }
  return out;
}

// A status other than the two named here, whatever its reason, reads as no figure.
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

// The faces the slides' text asks for, with the style asked, in the order first
// met, each with the family it resolves to on this machine. Drawing the slides
// for their text also finds the slides whose drawing runs out of work.
struct FontUse {
  std::string face;
  bool bold;
  bool italic;
  // Text runs that asked for this face and style; gaps are not counted.
  uint64_t runs;
};

struct FontList {
  std::vector<FontUse> listed;  // at most kProblemsListed faces
  uint64_t notListed = 0;       // runs of faces beyond them
};

// Counts runs by face, bold and italic together, so a face used both plain and bold takes two
// places. While there is room, a new combination is added with a count of 1; once the list is
// full, combinations already in it go on counting, and runs of new ones raise notListed.
FontList FindFonts(ShowDocument& document, ShowProblemList& problems) {
  FontList fonts;
  // Where each (face, bold, italic) stands in the list: a crafted show may ask
  // for thousands of faces.
  std::map<std::tuple<std::string, bool, bool>, size_t> known;
  const int32_t pageCount = document.GetPageCount(nullptr);
  for (int32_t page = 1; page <= pageCount; ++page) {
    ForEachTextLine(document, page, [&](const TextLineInfo& line) {
      for (const TextRunInfo& run : line.runs) {
        // A gap has no face set, and its empty name would otherwise be listed as a face asked for.
        if (run.tab) continue;
        const auto key = std::make_tuple(run.face, run.bold, run.italic);
        if (const auto it = known.find(key); it != known.end()) {
          ++fonts.listed[it->second].runs;
        } else if (fonts.listed.size() < kProblemsListed) {
          // The map gains a key only when the list gains a face, so it too stops at
          // kProblemsListed entries. It holds an index because a pointer could be left dangling
          // when the vector grows.
          known.emplace(key, fonts.listed.size());
          fonts.listed.push_back(FontUse{run.face, run.bold, run.italic, 1});
        } else {
          // Counts runs, not faces: an unlisted face met five times adds 5.
          ++fonts.notListed;
        }
      }
    });
    // Pages count from 1, but Overrun takes the slide's index from 0. It is asked after the
    // slide's text was collected, since that work is what can overrun.
    if (const WorkOverrun* overrun = document.Overrun(page - 1)) {
      problems.Add("slide-work-budget", [&] { return WorkOverrunProblem(*overrun).message; });
    }
  }
  return fonts;
}

// Creates a font with the face and style asked for and lets the platform say which family it
// picked; 700 and 400 are the usual GDI weights for bold and regular. The writers call it once for
// each listed face, so the number of fonts made is bounded by the list.
std::string ResolvedFamily(const FontUse& a) {
  gdi::LogFont params;
  params.faceName = a.face;
  params.weight = a.bold ? 700 : 400;
  params.italic = a.italic ? 1 : 0;
  return gdi::Font(params).ResolvedFamily();
}

// Names come from the file: bytes that are not printable ASCII are shown as
// \xNN so that nothing reaches the terminal as a control sequence.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // Plain char may be signed: without this step byte 0xC3 could be negative and print as more
    // than two digits.
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a backslash in the output always begins an escape,
    // and a name that really holds the characters \x41 cannot be mistaken for one.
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

// A figure of a table, as info describes it.
struct FigureInfo {
  int32_t item = 0;
  size_t position = 0;
  // When false, the members below keep their zeros.
  bool present = false;
  int16_t link = 0;
  uint64_t offset = 0;
  uint32_t length = 0;
  uint16_t prefix = 0;  // CheckFigurePrefix
  int32_t generation = 0;
};

// The table must exist and `position` must lie inside it; neither is checked here. Callers go by
// the list's size or by a non-null FigureAt.
FigureInfo DescribeFigure(ShowDocument& document, ShowTableId table, size_t position) {
  const FigureEntry& figure = (*document.Figures(table))[position];
  FigureInfo f;
  f.item = ItemOfPosition(table, position);
  f.position = position;
  f.present = figure.Present();
  if (!f.present) return f;
  f.link = figure.link;
  f.offset = static_cast<uint64_t>(figure.data - document.Data().data());
  f.length = figure.length;
  // This puts the figure's prefix in the document, so the majorVersion read next is the figure's,
  // not the show's. Swapping the two lines would report the version of whatever was checked
  // before.
  f.prefix = document.CheckFigurePrefix(figure);
  f.generation = document.Prefix().majorVersion;
  return f;
}

// Absent figures are written too, so an element's index in the array stays its position. Link and
// name belong to named figures only, and an absent one gives link 0.
Json FigureJson(const FigureInfo& f, ShowTableId table, const std::vector<std::string>& names) {
  Json out{{"item", f.item}, {"position", f.position}, {"present", f.present}};
  if (table == ShowTableId::kNamedFigures) out["link"] = f.present ? f.link : 0;
  if (f.present) {
    out["offset"] = f.offset;
    out["length"] = f.length;
    out["prefix"] = PrefixResultText(f.prefix);
    out["generation"] = f.generation;
  }
  if (table == ShowTableId::kNamedFigures) {
    const size_t item = static_cast<size_t>(f.item);
    // `names` is indexed by item number, so position 0 takes names[1]. An item past the end of
    // `names` gets null.
    out["name"] = item < names.size() ? Json(names[item]) : Json(nullptr);
  }
  return out;
}

// Generation 4, length 1200 and an encrypted prefix give "format 4, 1200 bytes, encrypted"; a
// valid prefix adds nothing.
std::string FigureText(const FigureInfo& f) {
  if (!f.present) return "absent";
  std::string text =
      "format " + std::to_string(f.generation) + ", " + std::to_string(f.length) + " bytes";
  if (f.prefix != kStatusLoaded) text += std::string(", ") + PrefixResultText(f.prefix);
  return text;
}

// What info writes, in its two forms: each part is written as it is found,
// so that what is kept stays flat in the number of entries and figures.
class InfoWriter {
 public:
  virtual ~InfoWriter() = default;
  // Describe calls these methods in the order declared, with the entries of a slide between its
  // BeginSlide and EndSlide. JsonInfo depends on that, since it opens objects and arrays in one
  // call and closes them in another.
  virtual void Head(ShowDocument& document, const std::string& path) = 0;
  virtual void BeginSlides() = 0;
  // `walk` stands before the first entry: its header can be read, but not yet how it ends.
  virtual void BeginSlide(ShowDocument& document, size_t index, const SlideEntryWalk& walk) = 0;
  // An entry; `figure` is null when it names none.
  virtual void Entry(ShowDocument& document, const SlideHeader& slide, const SlideEntry& entry,
                     bool draws, ShowTableId table, const FigureInfo* figure) = 0;
  // `walk` has given its last entry by now, so its End tells why the list stopped.
  virtual void EndSlide(const SlideEntryWalk& walk, size_t entries) = 0;
  virtual void EndSlides() = 0;
  virtual void FigureTable(ShowDocument& document, ShowTableId table,
                           const std::vector<std::string>& names) = 0;
  virtual void Fonts(const FontList& fonts) = 0;
  virtual void Problems(const ShowProblemList& problems) = 0;
};

// The JSON object of an entry, made once (with and without its figure) and
// filled again for each entry: a slide can have millions, and a new object
// for each would cost more than the rest of the listing.
class EntryObject {
 public:
  EntryObject()
      : plain_(Make(nullptr)),
        withFigure_(Make(Json{{"table", ""}, {"position", 0}, {"item", 0}})),
        figureTable_(withFigure_["figure"]["table"]),
        position_(withFigure_["figure"]["position"]),
        item_(withFigure_["figure"]["item"]) {}
  // A copy's references would still point into the object it was copied from.
  EntryObject(const EntryObject&) = delete;
  EntryObject& operator=(const EntryObject&) = delete;

  // `table`: the name of the table it draws from, or null when it draws none.
  const Json& Of(const SlideEntry& entry, const char* table, const FigureInfo* figure) {
    Json& out = figure == nullptr ? plain_ : withFigure_;
    // at() throws on an unknown name instead of adding it, so the members and their order stay as
    // Make laid them out.
    auto& members = out.get_ref<Json::object_t&>();
    members.at("offset") = entry.offset;
    members.at("kind") = entry.kind;
    members.at("figureNumber") = entry.figureNumber;
    SetName(members.at("table"), table);
    if (figure != nullptr) {
      SetName(figureTable_, table);
      position_ = figure->position;
      item_ = figure->item;
    }
    return out;
  }

 private:
  // The zeros and nulls fix the members and their order; Of overwrites them before the object is
  // written. Only `figure` differs between the two objects, and in the plain one it stays null.
  static Json Make(Json figure) {
    return Json{{"offset", 0},
                {"kind", 0},
                {"figureNumber", 0},
                {"table", nullptr},
                {"figure", std::move(figure)}};
  }
  // A string member refilled in place, or null.
  static void SetName(Json& member, const char* name) {
    if (name == nullptr) {
      member = nullptr;
    } else if (member.is_string()) {
      // Assigning to the string already there can reuse its memory, where assigning the whole
      // member would build a new string.
      member.get_ref<std::string&>() = name;
    } else {
      member = name;
    }
  }

  Json plain_;
  // Must stay declared before the references below: members are initialised in this order, and the
  // references are bound into this object.
  Json withFigure_;
  // Members of the figure's object, which keeps its members in place.
  Json& figureTable_;
  Json& position_;
  Json& item_;
};

class JsonInfo final : public InfoWriter {
 public:
  explicit JsonInfo(std::FILE* out) : out_(out) {}
  // Opens the outermost object, which stays open until Problems closes it.
  void Head(ShowDocument& document, const std::string& path) override {
    const FilePrefix prefix = document.Prefix();
    out_.BeginObject();
    out_.Key("file");
    out_.Value(path);
    out_.Key("container");
    out_.Value(document.Stream().IsCompound() ? "compound" : "plain");
    out_.Key("stream");
    out_.Value(document.Stream().IsCompound() ? Json(kShowStreamName) : Json(nullptr));
    out_.Key("size");
    out_.Value(document.Data().size());
    out_.Key("prefix");
    out_.Value(Json{{"signature", Hex(prefix.signature)},
                    {"documentOffset", prefix.documentOffset},
                    {"productType", prefix.productType},
                    {"fileType", prefix.fileType},
                    {"majorVersion", prefix.majorVersion},
                    {"minorVersion", prefix.minorVersion},
                    {"protectionWord", prefix.protectionWord}});
    Json tables = Json::object();
    // There are two kinds of null: the whole "tables" member when the show has no index, and a
    // single table's member when that table has no start.
    if (document.HasIndex()) {
      for (ShowTableId id :
           {ShowTableId::kSlides, ShowTableId::kNamedFigures, ShowTableId::kFigures7,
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
    out_.Key("tables");
    out_.Value(document.HasIndex() ? tables : Json(nullptr));
    out_.Key("slideCount");
    out_.Value(document.Slides().size());
  }
  void BeginSlides() override {
    out_.Key("slides");
    out_.BeginArray();
  }
  void BeginSlide(ShowDocument& document, size_t index, const SlideEntryWalk& walk) override {
    const SlideRecord& slide = document.Slides()[index];
    out_.BeginObject();
    out_.Key("number");
    out_.Value(index + 1);
    out_.Key("present");
    out_.Value(slide.present);
    out_.Key("length");
    out_.Value(slide.bytes.size());
    // Offsets are distances from the start of the show's data, so only a slide that lies in it
    // gets one. An absent slide still gets its other members.
    if (slide.present) {
      out_.Key("offset");
      out_.Value(slide.bytes.data() - document.Data().data());
    }
    out_.Key("type");
    out_.Value(walk.Header().slideType);
    out_.Key("endValue");
    out_.Value(walk.Header().endValue);
    out_.Key("entries");
    out_.BeginArray();
  }
  void Entry(ShowDocument&, const SlideHeader&, const SlideEntry& entry, bool draws,
             ShowTableId table, const FigureInfo* figure) override {
    out_.Value(entryObject_.Of(entry, draws ? TableName(table) : nullptr, figure));
  }
  void EndSlide(const SlideEntryWalk& walk, size_t) override {
    out_.EndArray();
    out_.Key("end");
    out_.Value(EndReasonText(walk.End()));
    out_.EndObject();
  }
  void EndSlides() override { out_.EndArray(); }
  void FigureTable(ShowDocument& document, ShowTableId table,
                   const std::vector<std::string>& names) override {
    if (table == kFigureTables[0]) {
      out_.Key("figureTables");
      out_.BeginObject();
    }
    out_.Key(TableName(table));
    out_.BeginArray();
    // A table without a list still gets its key, with an empty array.
    if (const FigureList* figures = document.Figures(table)) {
      for (size_t p = 0; p < figures->size(); ++p) {
        out_.Value(FigureJson(DescribeFigure(document, table, p), table, names));
      }
    }
    out_.EndArray();
    if (table == std::end(kFigureTables)[-1]) out_.EndObject();
  }
  void Fonts(const FontList& fonts) override {
    out_.Key("fonts");
    out_.BeginArray();
    for (const FontUse& a : fonts.listed) {
      out_.Value(Json{{"face", a.face},
                      {"bold", a.bold},
                      {"italic", a.italic},
                      {"resolvesTo", ResolvedFamily(a)},
                      {"runs", a.runs}});
    }
    out_.EndArray();
    out_.Key("fontRunsNotListed");
    out_.Value(fonts.notListed);
  }
  void Problems(const ShowProblemList& problems) override {
    out_.Key("problems");
    out_.BeginArray();
    for (const ShowProblemLine& line : problems.Lines()) {
      out_.Value(Json{{"kind", line.kind}, {"message", line.message}});
    }
    out_.EndArray();
    out_.Key("problemsNotListed");
    out_.Value(problems.NotListed());
    out_.EndObject();
  }

 private:
  JsonStream out_;
  EntryObject entryObject_;
};

class TextInfo final : public InfoWriter {
 public:
  explicit TextInfo(std::FILE* out) : out_(out) {}
  void Head(ShowDocument& document, const std::string& path) override {
    const FilePrefix prefix = document.Prefix();
    Line("File:", path);
    Line("Container:", document.Stream().IsCompound()
                           ? std::string("compound file, stream ") + kShowStreamName
                           : "plain file");
    Line("Size:", std::to_string(document.Data().size()) + " bytes");
    Line("Signature:", Hex(prefix.signature));
    Line("Document offset:", std::to_string(prefix.documentOffset));
    Line("Product type:", std::to_string(prefix.productType));
    Line("File type:", std::to_string(prefix.fileType));
    Line("Version:",
         std::to_string(prefix.majorVersion) + "." + std::to_string(prefix.minorVersion));
    Line("Protection word:", std::to_string(prefix.protectionWord));
    Line("Slides:", std::to_string(document.Slides().size()));
    // A table without a list counts as 0, so its line is printed all the same.
    const auto count = [&](ShowTableId id) {
      const FigureList* figures = document.Figures(id);
      return std::to_string(figures != nullptr ? figures->size() : 0);
    };
    Line("Named figures:", count(ShowTableId::kNamedFigures));
    Line("Figures 7:", count(ShowTableId::kFigures7));
    Line("Figures 8:", count(ShowTableId::kFigures8));
    Line("Figures 11:", count(ShowTableId::kFigures11));
  }
  void BeginSlides() override {}
  void BeginSlide(ShowDocument& document, size_t index, const SlideEntryWalk& walk) override {
    std::fprintf(out_, "\nSlide %zu: ", index + 1);
    // Kept for Entry, which is not told the slide's index and must print nothing after "outside
    // the data".
    present_ = document.Slides()[index].present;
    if (!present_) {
      std::fprintf(out_, "outside the data\n");
      return;
    }
    // The entries' count heads the list; the walk ends before it is known.
    SlideEntryWalk counting = walk;
    size_t entries = 0;
    for (SlideEntry entry; counting.Next(entry);) ++entries;
    // The end reason comes from the copy, which has run to the end; `walk` has not moved yet.
    std::fprintf(out_, "type %d, end value %d, %zu %s (%s)\n", walk.Header().slideType,
                 walk.Header().endValue, entries, entries == 1 ? "entry" : "entries",
                 EndReasonText(counting.End()));
  }
  void Entry(ShowDocument& document, const SlideHeader& slide, const SlideEntry& entry, bool draws,
             ShowTableId table, const FigureInfo* figure) override {
    (void)document;
    if (!present_) return;
    std::fprintf(out_, "  %4u: kind %d", entry.offset, entry.kind);
    if (slide.slideType == kFigureSlideType) std::fprintf(out_, ", figure %d", entry.figureNumber);
    // A figure that was found is described; an entry that draws from a table but names no figure
    // in it says so; other entries get no ending.
    if (figure != nullptr) {
      std::fprintf(out_, " -> %s item %d (%s)", TableName(table), figure->item,
                   FigureText(*figure).c_str());
    } else if (draws && slide.slideType == kFigureSlideType) {
      std::fprintf(out_, " -> no figure");
    }
    std::fprintf(out_, "\n");
  }
  void EndSlide(const SlideEntryWalk&, size_t) override {}
  void EndSlides() override {}
  void FigureTable(ShowDocument& document, ShowTableId table,
                   const std::vector<std::string>& names) override {
    const FigureList* figures = document.Figures(table);
    // Unlike the JSON form, a missing or empty table leaves no trace here beyond its 0 in the
    // header.
    if (figures == nullptr || figures->empty()) return;
    std::fprintf(out_, "\n%s:\n", TableName(table));
    for (size_t p = 0; p < figures->size(); ++p) {
      const FigureInfo f = DescribeFigure(document, table, p);
      std::fprintf(out_, "  item %d", f.item);
      if (table == ShowTableId::kNamedFigures && static_cast<size_t>(f.item) < names.size()) {
        std::fprintf(out_, " \"%s\"", Printable(names[static_cast<size_t>(f.item)]).c_str());
      }
      std::fprintf(out_, ": %s", FigureText(f).c_str());
      if (table == ShowTableId::kNamedFigures && f.present) std::fprintf(out_, ", link %d", f.link);
      std::fprintf(out_, "\n");
    }
  }
  void Fonts(const FontList& fonts) override {
    if (fonts.listed.empty()) return;
    std::fprintf(out_, "\nFonts:\n");
    for (const FontUse& a : fonts.listed) {
      std::string style;
      if (a.bold) style += " bold";
      if (a.italic) style += " italic";
      // Several of these pointers lead into temporary strings that last only until the call
      // returns, so the line has to be printed in this one statement.
      std::fprintf(out_, "  %s%s -> \"%s\" (%llu %s)\n",
                   a.face.empty() ? "(no face)" : ("\"" + Printable(a.face) + "\"").c_str(),
                   style.c_str(), Printable(ResolvedFamily(a)).c_str(),
                   static_cast<unsigned long long>(a.runs), a.runs == 1 ? "run" : "runs");
    }
    if (fonts.notListed != 0) {
      std::fprintf(out_, "  ... and %llu runs of other faces\n",
                   static_cast<unsigned long long>(fonts.notListed));
    }
  }
  void Problems(const ShowProblemList& problems) override {
    if (problems.Total() == 0) {
      std::fprintf(out_, "\nProblems:         none\n");
      return;
    }
    // The heading counts problems that are not listed as well: 3 lines and 2 more give 5.
    std::fprintf(out_, "\nProblems (%llu):\n", static_cast<unsigned long long>(problems.Total()));
    for (const ShowProblemLine& line : problems.Lines()) {
      std::fprintf(out_, "  %s\n", line.message.c_str());
    }
    if (problems.NotListed() != 0) {
      std::fprintf(out_, "  ... and %llu more\n",
                   static_cast<unsigned long long>(problems.NotListed()));
    }
  }

 private:
  // Pads the label to 17 columns so that the values line up; a longer label would push its value
  // to the right, not be cut.
  void Line(const char* label, const std::string& value) {
    std::fprintf(out_, "%-17s %s\n", label, value.c_str());
  }
  std::FILE* out_;
  bool present_ = false;
};

// Walks the show once in the order info lists it, handing each part to
// `out` as it is found; the problems, found on the way, come last.
ShowProblemList Describe(ShowDocument& document, const std::string& path, InfoWriter& out) {
  ShowProblemList problems;
  // Load problems go in first, then those of the slides and figures as the listing reaches them,
  // and last those found while collecting the fonts.
  FindLoadProblems(document, problems);
  out.Head(document, path);

  out.BeginSlides();
  const auto& slides = document.Slides();
  for (size_t k = 0; k < slides.size(); ++k) {
    SlideEntryWalk walk(slides[k].bytes);
    out.BeginSlide(document, k, walk);
    size_t entries = 0;
    for (SlideEntry entry; walk.Next(entry);) {
      ++entries;
      // This first value never reaches the output: the writers use `table` only when the entry
      // draws or has a figure.
      ShowTableId table = ShowTableId::kSlides;
      const bool draws = EntryFigureTable(entry.kind, &table);
      std::optional<FigureInfo> figure;
      // Only slides of type 7 give their entries figure numbers.
      if (draws && walk.Header().slideType == kFigureSlideType) {
        const bool named = table == ShowTableId::kNamedFigures;
        // Named figures are numbered from 1: number 3 is position 2, shown as item 3 again. In the
        // other tables number 3 is position 3.
        const int32_t position = named ? entry.figureNumber - 1 : entry.figureNumber;
        // Number 0 among the named figures gives position -1, so FigureAt gets the signed value,
        // and the cast to size_t waits until a figure was found.
        if (document.FigureAt(table, position) != nullptr) {
          figure = DescribeFigure(document, table, static_cast<size_t>(position));
        }
      }
      // The pointer leads to a local of this turn of the loop, so a writer must be done with it
      // when it returns.
      out.Entry(document, walk.Header(), entry, draws, table, figure ? &*figure : nullptr);
    }
    out.EndSlide(walk, entries);
    FindSlideProblems(document, k, problems);
  }
  out.EndSlides();

  const std::vector<std::string> names = document.FigureNames();
  for (ShowTableId id : kFigureTables) {
    out.FigureTable(document, id, names);
    if (const FigureList* figures = document.Figures(id)) {
      for (size_t p = 0; p < figures->size(); ++p) FindFigureProblems(document, id, p, problems);
    }
  }

  // FindFonts may still add problems, so it has to finish before the list is written.
  out.Fonts(FindFonts(document, problems));
  out.Problems(problems);
  // The figure checks left the last figure's prefix in the document.
  document.CheckFilePrefix();
  return problems;
}

}  // namespace

// Both forms go through the same walk, so the returned list does not depend on `json`. `path` is
// only printed, not opened.
ShowProblemList WriteShowInfo(ShowDocument& document, const std::string& path, bool json,
                              std::FILE* out) {
  if (json) {
    JsonInfo writer(out);
    return Describe(document, path, writer);
  }
  TextInfo writer(out);
  return Describe(document, path, writer);
}

}  // namespace qsx::cli
