// qsx print FILE [-P PRINTER] on Windows: prints every slide as a job of its
// own through the same print dialog and print run as the plug-in, on the
// platform's spooler, under the platform's own "Print Status" dialog (whose
// Cancel button stops the run after the page being printed). Without -P the
// printer is QSX_PRINTER's, else the default printer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_common.h"
#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "print/print_run.h"

namespace qsx::cli {
namespace {

int RunPrint(const CommandArgs& args) {
  const Command& self = *FindCommand("print");
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {"-P", "-o"}, {}, &parsed, &error)) return UsageError(self, error);
  if (parsed.positional.size() != 1) return UsageError(self, "print takes one show file");
  if (parsed.Has("-o"))
    return UsageError(self, "-o: PDF files are written by the native build; print to a printer");
  if (parsed.values.count("-P") && parsed.values.at("-P").empty())
    return UsageError(self, "-P needs a value");
  const std::string& path = parsed.positional[0];

  ShowDocument show;
  if (!LoadShowOrReport(show, path)) return kExitFailure;

  printing::PrintDialogSettings settings;
  if (parsed.Has("-P")) settings.printer = parsed.values.at("-P");
  const char* variable = std::getenv(printing::kPrinterVariable);
  // Asked to print and told nowhere: the default printer, as the plug-in's
  // print dialog would offer it first.
  if (settings.printer.empty() && (variable == nullptr || *variable == '\0'))
    settings.printer = "default";
  printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
  if (chosen.Cancelled()) return kExitOk;
  if (!chosen.dc) {
    ReportError(chosen.destination, chosen.error);
    return kExitFailure;
  }
  RunPrintJob(chosen.dc.get(), &show);
  if (!chosen.dc->FirstError().empty()) {
    ReportError(chosen.destination, chosen.dc->FirstError());
    return kExitFailure;
  }
  std::printf("%d of %d slides printed to %s, a job each\n", chosen.dc->JobsSent(),
              show.GetPageCount(&chosen.dc->Dc()), chosen.destination.c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

const CommandRegistrar registrar({"print", "print FILE [-P PRINTER]",
                                  "print every slide, one job each, to a printer", RunPrint});

}  // namespace
}  // namespace qsx::cli
