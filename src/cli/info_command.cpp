// qsx info FILE [--json]: what a show holds, like pdfinfo: the container, the
// prefix, the slides with their entries and the figures they name, the figure
// tables, the faces the text asks for with what each resolves to, and every
// problem found (at most kProblemsListed; the rest are counted). Written as it
// is found: a slide of a million entries is a million lines, never a million
// things kept.
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/show_info.h"
#include "document/show_document.h"

namespace qsx::cli {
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
  if (stop) return *stop;
  const ShowProblemList problems = WriteShowInfo(document, o.file, o.json, stdout);
  const bool noSlides = document.Slides().empty();
  return o.strict && (problems.Total() > 0 || noSlides) ? kExitStrict : kExitOk;
}

CommandRunner DefineInfo(CLI::App& app) {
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
