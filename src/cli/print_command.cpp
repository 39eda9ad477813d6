// qsx print FILE [-P DESTINATION | -o PDFPATTERN]: prints every slide as a job
// of its own, through the same print dialog and print run as the plug-in, on the
// headless window system. The status dialog's line is echoed as progress on
// stdout; Ctrl-C presses its Cancel button.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_common.h"
#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "platform/ui/headless_window_server.h"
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
        std::printf("%s\n", text.c_str() + start);
        std::fflush(stdout);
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

int RunPrint(const CommandArgs& args) {
  const Command& self = *FindCommand("print");
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {"-P", "-o"}, {}, &parsed, &error)) return UsageError(self, error);
  if (parsed.positional.size() != 1) return UsageError(self, "print takes one show file");
  if (parsed.Has("-P") && parsed.Has("-o")) return UsageError(self, "-P and -o exclude each other");
  for (const char* option : {"-P", "-o"}) {
    if (parsed.values.count(option) && parsed.values.at(option).empty())
      return UsageError(self, std::string(option) + " needs a value");
  }
  const std::string& path = parsed.positional[0];

  ShowDocument show;
  if (!LoadShowOrReport(show, path)) return kExitFailure;

  printing::PrintDialogSettings settings;
  if (parsed.Has("-P")) settings.printer = parsed.values.at("-P");
  if (parsed.Has("-o")) settings.pdfPattern = parsed.values.at("-o");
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
  {
    InterruptGuard interrupt;
    RunPrintJob(chosen.dc.get(), &show);
  }
  ui::UseServer(nullptr);

  if (!chosen.dc->FirstError().empty()) {
    ReportError(chosen.destination, chosen.dc->FirstError());
    return kExitFailure;
  }
  return kExitOk;
}

const CommandRegistrar registrar({"print", "print FILE [-P DESTINATION | -o PDFPATTERN]",
                                  "print every slide, one job each, to a printer or PDF files",
                                  RunPrint});

}  // namespace
}  // namespace qsx::cli
