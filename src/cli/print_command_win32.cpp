// qsx print on Windows: prints slides, each as a job of its own, through the
// same print dialog and print run as the plug-in, on the platform's spooler,
// under the platform's own "Print Status" dialog, whose Cancel button stops
// the run after the page being printed. The pages are the slides -p names.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/progress.h"
#include "cli/slide_selection.h"
#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "print/print_run.h"

namespace qsx::cli {
namespace {

constexpr char kName[] = "print";

struct PrintOptions {
  std::string file;
  std::string printer;
  std::string pages;
  bool quiet = false;
  bool strict = false;
  bool printerGiven = false;
};

int RunPrint(const PrintOptions& o) {
  if (o.printerGiven && o.printer.empty()) return UsageError(kName, "-P needs a printer");
  ShowDocument show;
  std::vector<int32_t> slides;
  if (const auto stop =
          LoadShowSlides(kName, show, o.file, o.pages, {.strict = o.strict}, &slides)) {
    return *stop;
  }

  printing::PrintDialogSettings settings;
  settings.printer = o.printer;
  const char* variable = std::getenv(printing::kPrinterVariable);
  // Asked to print and told nowhere: the default printer, which the print
  // dialog would offer first.
  if (settings.printer.empty() && (variable == nullptr || *variable == '\0'))
    settings.printer = "default";
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  if (chosen.Cancelled()) return kExitOk;
  if (!chosen.dc) {
    ReportError(chosen.destination, chosen.error);
    return kExitFailure;
  }

  Progress progress(static_cast<int32_t>(slides.size()), o.quiet);
  SlideSelection selection(show, slides, progress);
  RunPrintJob(chosen.dc.get(), &selection);
  Progress::ClearLine();
  if (!chosen.dc->FirstError().empty()) {
    ReportError(chosen.destination, chosen.dc->FirstError());
    return kExitFailure;
  }
  if (!o.quiet) {
    std::printf("%d of %zu slides printed to %s, a job each\n", chosen.dc->JobsSent(),
                slides.size(), chosen.destination.c_str());
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

CommandRunner DefinePrint(CLI::App& app) {
  auto o = std::make_shared<PrintOptions>();
  AddShowFile(app, &o->file);
  CLI::Option* printer = AddValue(app, "-P,--printer", &o->printer, "PRINTER",
                                  "a printer of the spooler by name, or default",
                                  "$QSX_PRINTER, else the default printer");
  AddSlides(app, &o->pages, "print");
  AddQuiet(app, &o->quiet);
  AddStrict(app, &o->strict);
  return [o, printer] {
    o->printerGiven = printer->count() > 0;
    return RunPrint(*o);
  };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "print slides, one job each, to a printer",
    .description =
        "Runs the plug-in's print run on the platform's spooler: its \"Print Status\" dialog "
        "names each page for half a second before the page is sent as a job of its own, "
        "titled \"The Viewer file \"; its Cancel button stops the run after the page being "
        "printed. The pages are the slides -p names, in its order. The page is the "
        "printable area of the printer at its resolution. PDF files are the native build's "
        "(qsx print -o there).",
    .examples = {{"qsx print tour.qsx", "every slide to the default printer"},
                 {"qsx print tour.qsx -P office -p 2-4", "slides 2 to 4 to the printer office"}},
    .define = DefinePrint,
});

}  // namespace
}  // namespace qsx::cli
