// qsx print: prints slides, each as a job of its own, through the same print dialog and print run
// as the plug-in, on the headless window system. The status dialog's line is echoed as progress on
// stdout; Ctrl-C presses its Cancel button.
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/output_pattern.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/slide_selection.h"
#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "platform/ui/headless_window_server.h"
#include "print/page_orientation.h"
#include "print/print_run.h"
#include "resources/dialog_templates.h"

namespace qsx::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Installs the Ctrl-C handler for the run and puts the old one back.
class InterruptGuard {
 public:
  InterruptGuard() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls into the printer's connection go on where the signal found them.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptGuard() { sigaction(SIGINT, &previous_, nullptr); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
};

constexpr char kStatusDialogCaption[] = "Print Status";

// Stands in for the person in front of the status dialog: reads its status
// line as it changes and presses Cancel once Ctrl-C was typed.
class StatusWatcher {
 public:
  explicit StatusWatcher(ui::HeadlessWindowServer& server) : server_(server) {}

  void Poll() {
    const ui::Hwnd dialog = FindDialog();
    if (dialog == 0) return;
    const ui::Hwnd status = ui::GetDlgItem(dialog, resources::kPrintStatusText);
    const std::string text = status ? server_.GetWindowText(status) : std::string();
    if (dialog != dialog_) {
      // The template's own text is no status yet.
      dialog_ = dialog;
      shown_ = text;
    } else if (text != shown_) {
      shown_ = text;
      const size_t start = text.find_first_not_of(' ');
      if (start != std::string::npos) {
        Progress::ClearLine();
        std::printf("%s\n", text.c_str() + start);
        FlushStandardOutput();
      }
    }
    if (interrupted && !cancelPressed_) {
      cancelPressed_ = true;
      const ui::Hwnd cancel = ui::GetDlgItem(dialog, ui::kIdCancel);
      if (cancel != 0) server_.PostMessage(cancel, ui::kBmClick, 0, 0);
    }
  }

  bool CancelPressed() const { return cancelPressed_; }

 private:
  ui::Hwnd FindDialog() const {
    for (ui::Hwnd top : server_.GetChildren(0)) {
      if (server_.GetWindowText(top) == kStatusDialogCaption) return top;
    }
    return 0;
  }

  ui::HeadlessWindowServer& server_;
  ui::Hwnd dialog_ = 0;
  std::string shown_;
  bool cancelPressed_ = false;
};

constexpr char kName[] = "print";

struct PrintOptions {
  std::string file;
  std::string printer;
  std::string pdf;
  std::string pages;
  std::string orientation;
  bool quiet = false;
  bool strict = false;
  bool printerGiven = false;
  bool pdfGiven = false;
};

int RunPrint(const PrintOptions& o) {
  if (o.printerGiven && o.pdfGiven) return UsageError(kName, "-P and -o exclude each other");
  if (o.printerGiven && o.printer.empty()) return UsageError(kName, "-P needs a destination");
  if (o.pdfGiven && o.pdf.empty()) return UsageError(kName, "-o needs a file name");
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
    // Asked to print and told nowhere: the default destination, as lp does.
    settings.printer = "default";
  }
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  if (chosen.Cancelled()) return kExitOk;
  if (!chosen.dc) {
    ReportError(chosen.destination, chosen.error);
    return kExitFailure;
  }

  ui::HeadlessWindowServer server;
  ui::UseServer(&server);
  StatusWatcher watcher(server);
  server.SetInputPoll([&watcher] { watcher.Poll(); });
  Progress progress(static_cast<int32_t>(slides.size()), o.quiet);
  SlideSelection selection(show, slides, progress);
  bool wasInterrupted = false;
  {
    InterruptGuard interrupt;
    RunPrintJob(chosen.dc.get(), &selection);
    wasInterrupted = interrupted != 0;
  }
  ui::UseServer(nullptr);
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
      AddValue(app, "-P,--printer", &o->printer, "DESTINATION",
               "a CUPS queue (NAME or NAME/INSTANCE), default, or a printer's URI "
               "(ipp://HOST:PORT/PATH, ipps, http, https)",
               "$QSX_PRINTER, else CUPS's default destination");
  CLI::Option* pdf = AddValue(app, "-o,--output", &o->pdf, "PDFPATTERN",
                              "a PDF file per job instead (A4, 300 dpi, no margins), with %d "
                              "for the slide number as in render",
                              "$QSX_PRINT_PDF");
  AddSlides(app, &o->pages, "print");
  AddValue(app, "--orientation", &o->orientation, "portrait|landscape", "how the pages lie",
           "as the slides: landscape when most are wider than tall");
  AddQuiet(app, &o->quiet);
  AddStrict(app, &o->strict);
  return [o, printer, pdf] {
    o->printerGiven = printer->count() > 0;
    o->pdfGiven = pdf->count() > 0;
    return RunPrint(*o);
  };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "print slides, one job each, to a printer or PDF files",
    .description =
        "Runs the plug-in's print run: a \"Print Status\" dialog (on the headless window "
        "system) names each page for half a second before the page is sent as a job of its "
        "own, titled \"The Viewer file \". Its status line is echoed on standard output "
        "(\"Now Printing Page 2 of 5\"); the pages are the slides -p names, in its order. "
        "Ctrl-C acts as the dialog's Cancel button: the page whose wait is running is still "
        "printed, no later one, and qsx exits with 130.\n\n"
        "The destination is checked before the first page: a printer that does not exist or "
        "a folder that cannot be written fails at once with one line. Pages are laid out on "
        "the printable area of the destination's default media at its default resolution, "
        "turned to landscape when most of the slides printed are wider than tall (the job "
        "asks the printer for that orientation too), and sent as PDF. QSX_PRINTER=cancel "
        "cancels the print dialog: nothing is printed.",
    .examples = {{"qsx print tour.qsx", "every slide to CUPS's default destination"},
                 {"qsx print tour.qsx -P office -p 2-4", "slides 2 to 4 to the queue office"},
                 {"qsx print tour.qsx -o page-%d.pdf",
                  "a PDF file per slide: page-01.pdf ... page-15.pdf"}},
    .define = DefinePrint,
});

}  // namespace
}  // namespace qsx::cli
