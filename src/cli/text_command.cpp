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
#include "cli/show_text.h"
#include "document/show_document.h"

namespace qsx::cli {
namespace {

using Json = nlohmann::ordered_json;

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

  const bool json = o.json;
  Json slides = Json::array();
  bool first = true;
  for (int32_t page : pages) {
    const std::vector<TextLineInfo> lines = CollectSlideText(document, page);
    if (json) {
      slides.push_back(SlideTextJson(page, lines));
      continue;
    }
    if (!first) std::fputc('\f', stdout);
    first = false;
    for (const TextLineInfo& line : lines) std::printf("%s\n", line.text.c_str());
  }
  if (json) {
    const Json out{{"file", o.file}, {"slides", std::move(slides)}};
    std::printf("%s\n", out.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  }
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
