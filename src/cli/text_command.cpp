// qsx text: the text of each slide in drawing order, a
// line per text line, a gap as a tab, slides separated by a form feed; with
// --json, per slide its lines with their runs (text, face, size, bold, italic,
// underline, colour). The same decoders run as for drawing, with a sink that
// takes the lines instead of the device.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/json_stream.h"
#include "cli/show_text.h"
#include "document/show_document.h"

namespace qsx::cli {
namespace {

using Json = nlohmann::ordered_json;

const char* AlignmentName(int16_t alignment) {
  switch (alignment) {
    case 2:
      return "centre";
    case 3:
      return "right";
    default:
      return "left";
  }
}

std::string ColorText(gdi::ColorRef c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
  return text;
}

// A run as dump(2) writes it; made by hand, since a slide can have millions.
std::string RunJson(const TextRunInfo& run) {
  if (run.tab) return "{\n  \"tab\": " + Json(run.tabInches).dump() + "\n}";
  const auto flag = [](bool on) { return on ? "true" : "false"; };
  return "{\n  \"text\": " + JsonStream::Quoted(run.text) +
         ",\n  \"face\": " + JsonStream::Quoted(run.face) +
         ",\n  \"size\": " + std::to_string(run.pointSize) + ",\n  \"bold\": " + flag(run.bold) +
         ",\n  \"italic\": " + flag(run.italic) + ",\n  \"underline\": " + flag(run.underline) +
         ",\n  \"color\": \"" + ColorText(run.color) + "\"\n}";
}

constexpr char kName[] = "text";

struct TextOptions {
  std::string file;
  std::string pages;
  bool json = false;
  bool strict = false;
};

int RunText(const TextOptions& o) {
  ShowDocument document;
  std::vector<int32_t> pages;
  if (const auto stop =
          LoadShowSlides(kName, document, o.file, o.pages, {.strict = o.strict}, &pages)) {
    return *stop;
  }

  // Each line is written as the slide's text records give it: a slide's text
  // can be as long as its records make it, and nothing of it is kept.
  JsonStream out(stdout);
  if (o.json) {
    out.BeginObject();
    out.Key("file");
    out.Value(o.file);
    out.Key("slides");
    out.BeginArray();
  }
  bool first = true;
  for (int32_t page : pages) {
    if (o.json) {
      out.BeginObject();
      out.Key("slide");
      out.Value(page);
      out.Key("lines");
      out.BeginArray();
    } else if (!first) {
      std::fputc('\f', stdout);
    }
    first = false;
    ForEachTextLine(document, page, [&](const TextLineInfo& line) {
      if (!o.json) {
        std::printf("%s\n", line.text.c_str());
        return;
      }
      // A line may hold hundreds of thousands of runs: they are written one
      // by one too.
      out.BeginObject();
      out.Key("text");
      out.Value(line.text);
      out.Key("alignment");
      out.Value(AlignmentName(line.alignment));
      out.Key("runs");
      out.BeginArray();
      for (const TextRunInfo& run : line.runs) out.Dumped(RunJson(run));
      out.EndArray();
      out.EndObject();
    });
    if (o.json) {
      out.EndArray();
      out.EndObject();
    }
  }
  if (o.json) {
    out.EndArray();
    out.EndObject();
  }
  if (const auto stop = ReportOverruns(document, o.file, {.strict = o.strict})) return *stop;
  return kExitOk;
}

CommandRunner DefineText(CLI::App& app) {
  auto o = std::make_shared<TextOptions>();
  AddShowFile(app, &o->file);
  AddSlides(app, &o->pages, "take the text of");
  AddFlag(app, "--json", &o->json,
          "per slide its lines with their runs: text, face, size, bold, italic, underline, "
          "colour");
  AddStrict(app, &o->strict);
  return [o] { return RunText(*o); };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "the text of slides, a line per text line",
    .description =
        "Writes the text of each slide in drawing order as UTF-8, a line per text line, a tab "
        "gap as a tab; slides are separated by a form feed. Characters of the maker's own "
        "character sets that no Windows text face draws are written as U+FFFD.",
    .examples = {{"qsx text tour.qsx", "the text of every slide"},
                 {"qsx text tour.qsx -p 1 --json", "the runs of slide 1 with their faces"}},
    .define = DefineText,
});

}  // namespace
}  // namespace qsx::cli
