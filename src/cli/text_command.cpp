// qsx text FILE [-p PAGES] [--json]: the text of each slide in drawing order, a
// line per text line, a gap as a tab, slides separated by a form feed; with
// --json, per slide its lines with their runs (text, face, size, bold, italic,
// underline, colour). The same decoders run as for drawing, with a sink that
// takes the lines instead of the device.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_common.h"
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

Json RunJson(const TextRunInfo& run) {
  if (run.tab) return Json{{"tab", run.tabInches}};
  return Json{{"text", run.text},
              {"face", run.face},
              {"size", run.pointSize},
              {"bold", run.bold},
              {"italic", run.italic},
              {"underline", run.underline},
              {"color", ColorText(run.color)}};
}

const Command& TextCommand();

int RunText(const CommandArgs& args) {
  const Command& command = TextCommand();
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {"-p"}, {"--json"}, &parsed, &error)) return UsageError(command, error);
  if (parsed.positional.size() != 1) {
    return UsageError(command, parsed.positional.empty() ? "no file given" : "one file at a time");
  }
  const std::string file = parsed.positional[0];

  ShowDocument document;
  int exitCode = kExitOk;
  const auto pages = LoadShowPages(command, parsed, file, document, &exitCode);
  if (!pages) return exitCode;

  const bool json = parsed.flags.count("--json") != 0;
  Json slides = Json::array();
  bool first = true;
  for (int32_t page : *pages) {
    const std::vector<TextLineInfo> lines = CollectSlideText(document, page);
    if (json) {
      Json lineList = Json::array();
      for (const TextLineInfo& line : lines) {
        Json runs = Json::array();
        for (const TextRunInfo& run : line.runs) runs.push_back(RunJson(run));
        lineList.push_back(Json{{"text", line.text},
                                {"alignment", AlignmentName(line.alignment)},
                                {"runs", std::move(runs)}});
      }
      slides.push_back(Json{{"slide", page}, {"lines", std::move(lineList)}});
      continue;
    }
    if (!first) std::fputc('\f', stdout);
    first = false;
    for (const TextLineInfo& line : lines) std::printf("%s\n", line.text.c_str());
  }
  if (json) {
    const Json out{{"file", file}, {"slides", std::move(slides)}};
    std::printf("%s\n", out.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

const CommandRegistrar registrar({"text", "text FILE [-p PAGES] [--json]",
                                  "the text of slides, a line per text line", RunText});

const Command& TextCommand() { return *FindCommand("text"); }

}  // namespace
}  // namespace qsx::cli
