// qsx help [COMMAND]: the help of qsx or of one command. For the build it also
// writes the manual page's command section and the bash completion, both from
// the commands' definitions, so that help, manual and completion agree.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"

namespace qsx::cli {
namespace {

constexpr char kName[] = "help";

struct HelpOptions {
  std::string command;
  bool manual = false;
  bool completion = false;
};

int RunHelp(const HelpOptions& o) {
  if (o.manual) {
    std::fputs(ManualCommands().c_str(), stdout);
    return kExitOk;
  }
  if (o.completion) {
    std::fputs(BashCompletion().c_str(), stdout);
    return kExitOk;
  }
  if (o.command.empty()) {
    std::fputs(MainHelp().c_str(), stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(o.command);
  if (command == nullptr) return UsageError(kName, UnknownCommand(o.command));
  std::fputs(CommandHelp(*command).c_str(), stdout);
  return kExitOk;
}

CommandRunner DefineHelp(CLI::App& app) {
  auto o = std::make_shared<HelpOptions>();
  app.add_option("COMMAND", o->command, "the command whose options to show")->type_name("COMMAND");
  // For the build only, hence not listed.
  app.add_flag("--manual", o->manual, "the manual's command section (scdoc)")->group("");
  app.add_flag("--bash-completion", o->completion, "the bash completion")->group("");
  return [o] { return RunHelp(*o); };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "the options of a command, their defaults and examples",
    .description = "Without COMMAND, the list of commands (as qsx --help).",
    .examples = {{"qsx help render", "every option of render, the same as qsx render --help"}},
    .define = DefineHelp,
});

}  // namespace
}  // namespace qsx::cli
