// qsx print: prints slides, each as a job of its own, through the same print
// dialog and print run as the plug-in: on the headless window system, whose
// "Print Status" dialog no one sees, or under the platform's own where it has
// one (Windows). The dialog's status line is echoed; Ctrl-C presses its Cancel
// button.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_pattern.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/slide_selection.h"
#include "document/show_document.h"
#include "platform/printing/print_destinations.h"
#include "platform/printing/print_dialog.h"
#include "print/page_orientation.h"
#include "print/print_run.h"

namespace qsx::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

// Installs the Ctrl-C handler for the run and puts the old one back. (The C
// library's signal() restarts the calls into the printer's connection that
// the signal interrupts, where the system has such restarts.)
class InterruptGuard {
 public:
  InterruptGuard() {
    interrupted = 0;
    previous_ = std::signal(SIGINT, OnInterrupt);
  }
  ~InterruptGuard() { std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  void (*previous_)(int) = SIG_DFL;
};

constexpr char kName[] = "print";

// PDF files are the native build's (cairo writes them); its printers are
// CUPS's. The Windows build prints through the platform's spooler.
constexpr bool kPdfFiles = QSX_VECTOR_DOCUMENTS;

struct PrintOptions {
  std::string file;
  std::string printer;
  std::string pdf;
  std::string pages;
  std::string orientation;
  std::string title = kPrintJobName;
  bool quiet = false;
  bool strict = false;
  bool printerGiven = false;
  bool pdfGiven = false;
};

// Where the status lines go: standard output, unless it is the terminal that
// the progress line stands on (their lines would run into each other there);
// nowhere with -q.
std::FILE* StatusStream(const PrintOptions& o, size_t slides) {
  if (o.quiet) return nullptr;
  const bool progressShown = slides > 1 && StderrIsTerminal();
  return progressShown && isatty(STDOUT_FILENO) == 1 ? stderr : stdout;
}

int RunPrint(const PrintOptions& o) {
  if (o.printerGiven && o.pdfGiven) return UsageError(kName, "-P and -o exclude each other");
  if (o.printerGiven && o.printer.empty()) return UsageError(kName, "-P needs a destination");
  if (o.pdfGiven && o.pdf.empty()) return UsageError(kName, "-o needs a file name");
  if (o.title.empty()) return UsageError(kName, "--title needs a text");
  std::optional<printing::Orientation> orientation;
  if (o.orientation == "portrait") {
    orientation = printing::Orientation::kPortrait;
  } else if (o.orientation == "landscape") {
    orientation = printing::Orientation::kLandscape;
  } else if (!o.orientation.empty()) {
    return UsageError(kName, "--orientation: '" + o.orientation + "' (give portrait or landscape)");
  }
  std::optional<OutputPattern> pattern;
  if (o.pdfGiven) {
    std::string error;
    pattern = OutputPattern::Parse(o.pdf, &error);
    if (!pattern) return UsageError(kName, "-o: " + error);
  }

  ShowDocument show;
  std::vector<int32_t> slides;
  if (const auto stop =
          LoadShowSlides(kName, show, o.file, o.pages, {.strict = o.strict}, &slides)) {
    return *stop;
  }
  // Each slide is a print job, and each job a file of its own.
  if (pattern && !pattern->Numbered() && slides.size() > 1) {
    return UsageError(kName,
                      "several slides need %d in the PDF name for the slide number "
                      "(slide-%d.pdf)");
  }

  printing::PrintDialogSettings settings;
  settings.printer = o.printer;
  settings.pdfPattern = o.pdf;
  // The PDF files are named by slide number, as render names its files.
  settings.pdfNumbers = slides;
  settings.pdfLastNumber = show.GetPageCount(nullptr);
  // Pages lie as the slides printed lie, unless told otherwise.
  settings.orientation = orientation;
  settings.content = PageOrientation(*show.Show(), slides);
  const auto isSet = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (settings.printer.empty() && settings.pdfPattern.empty() &&
      !isSet(printing::kPrinterVariable) && !isSet(printing::kPdfPatternVariable)) {
    // Asked to print and told nowhere: the default destination, as lp does
    // (and as the platform's print dialog would offer first).
    settings.printer = "default";
  }
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  if (chosen.Cancelled()) return kExitOk;
  if (!chosen.dc) {
    // Without a scheduler the way to print is a destination of its own.
    if (chosen.destination == "default" && chosen.error == printing::kNoPrintServer)
      chosen.error += "; give -P or -o";
    ReportError(chosen.destination, chosen.error);
    return kExitFailure;
  }

  std::FILE* status = StatusStream(o, slides.size());
  Progress progress(static_cast<int32_t>(slides.size()), o.quiet);
  SlideSelection selection(show, slides, progress);
  PrintRunOptions run;
  run.title = o.title;
  run.onStatus = [status](std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    if (status == nullptr || start == std::string_view::npos) return;
    Progress::ClearLine();
    std::fprintf(status, "%.*s\n", static_cast<int>(line.size() - start), line.data() + start);
    // Seen at once; a write error on standard output is named at the end.
    if (status == stdout) {
      FlushStandardOutput();
    } else {
      std::fflush(status);
    }
  };
  run.cancelled = [] { return interrupted != 0; };
  bool wasInterrupted = false;
  {
    InterruptGuard interrupt;
    RunPrintJob(chosen.dc.get(), &selection, run);
    wasInterrupted = interrupted != 0;
  }
  Progress::ClearLine();

  const auto overrun = ReportOverruns(show, o.file, {.strict = o.strict});
  // A slide that fails is named; the others were printed all the same. When
  // every job failed for one reason, that is the destination's: one line.
  const auto& failed = chosen.dc->JobErrors();
  const bool allAlike =
      failed.size() == static_cast<size_t>(chosen.dc->JobsBegun()) &&
      std::all_of(failed.begin(), failed.end(), [&](const printing::PrinterDC::JobError& e) {
        return e.reason == failed.front().reason;
      });
  if (failed.empty() || allAlike) {
    if (!chosen.dc->FirstError().empty()) ReportError(chosen.destination, chosen.dc->FirstError());
  } else {
    for (const printing::PrinterDC::JobError& e : failed) {
      const size_t page = static_cast<size_t>(e.job) - 1;
      const std::string slide =
          page < slides.size() ? "slide " + std::to_string(slides[page]) + ": " : std::string();
      ReportError(chosen.destination, slide + e.reason);
    }
  }
  if (!chosen.dc->FirstError().empty()) return kExitFailure;
  if (wasInterrupted) return kExitInterrupted;
  return overrun.value_or(kExitOk);
}

CommandRunner DefinePrint(CLI::App& app) {
  auto o = std::make_shared<PrintOptions>();
  AddShowFile(app, &o->file);
  CLI::Option* printer =
      kPdfFiles ? AddValue(app, "-P,--printer", &o->printer, "DESTINATION",
                           "a CUPS queue (NAME or NAME/INSTANCE), default, or a printer's URI "
                           "(ipp://HOST:PORT/PATH, ipps, http, https)",
                           "$QSX_PRINTER, else CUPS's default destination")
                : AddValue(app, "-P,--printer", &o->printer, "DESTINATION",
                           "a printer of the spooler by name, or default",
                           "$QSX_PRINTER, else the default printer");
  CLI::Option* pdf = nullptr;
  if (kPdfFiles) {
    pdf = AddValue(app, "-o,--output", &o->pdf, "PDFPATTERN",
                   "a PDF file per job instead (A4, 300 dpi, no margins), with %d for the slide "
                   "number as in render",
                   "$QSX_PRINT_PDF");
  }
  AddSlides(app, &o->pages, "print");
  AddValue(app, "--orientation", &o->orientation, "portrait|landscape", "how the pages lie",
           "as the slides: landscape when most are wider than tall");
  AddValue(app, "--title", &o->title, "TEXT", "the title of each job", kPrintJobName);
  AddQuiet(app, &o->quiet);
  AddStrict(app, &o->strict);
  return [o, printer, pdf] {
    o->printerGiven = printer->count() > 0;
    o->pdfGiven = pdf != nullptr && pdf->count() > 0;
    return RunPrint(*o);
  };
}

std::string Description() {
  std::string text =
      "Runs the plug-in's print run: each page is sent as a job of its own, titled \"The "
      "Viewer file \" (--title gives another), under a \"Print Status\" dialog whose status "
      "line is echoed (\"Now Printing Page 2 of 5\"): on standard output, or on standard "
      "error when standard output is the terminal the progress line stands on; -q silences "
      "it. Where the dialog is seen (the platform's own, on Windows) each page waits half a "
      "second under it first, in which its Cancel button can be pressed; on the headless "
      "window system no one sees it and no page waits. The pages are the slides -p names, in "
      "its order. Ctrl-C acts as the dialog's Cancel button: the page being printed is "
      "finished, no later one, and qsx exits with 130.\n\n";
  if (kPdfFiles) {
    text +=
        "The destination is checked before the first page: a printer that does not exist, "
        "takes none of the formats qsx sends or refuses the job, or a folder that cannot be "
        "written fails at once with one line. Pages are laid out on the printable area of the "
        "destination's default media at its default resolution, turned to landscape when "
        "most of the slides printed are wider than tall (the job asks the printer for that "
        "orientation too), and sent as PDF; to a printer that takes no PDF as PWG raster, at "
        "its resolution and in its colour space, else as PostScript. QSX_PRINTER=cancel "
        "cancels the print dialog: nothing is printed.";
  } else {
    text +=
        "The printer is one of the platform's spooler, checked before the first page. Pages "
        "are its printable area at its resolution, turned to landscape when most of the slides "
        "printed are wider than tall. PDF files are the native build's (qsx print -o there).";
  }
  return text;
}

std::vector<Example> Examples() {
  std::vector<Example> examples{{"qsx print tour.qsx", "every slide to the default destination"},
                                {"qsx print tour.qsx -P office -p 2-4 --title 'Tour, part 2'",
                                 "slides 2 to 4 to the printer office, each job titled so"}};
  if (kPdfFiles)
    examples.push_back(
        {"qsx print tour.qsx -o page-%d.pdf", "a PDF file per slide: page-01.pdf ... page-15.pdf"});
  return examples;
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = kPdfFiles ? "print slides, one job each, to a printer or PDF files"
                         : "print slides, one job each, to a printer",
    .description = Description(),
    .examples = Examples(),
    .define = DefinePrint,
});

}  // namespace
}  // namespace qsx::cli
