// qsx COMMAND ...: the commands register themselves (see cli_common.h).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_common.h"

int main(int argc, char** argv) {
  using namespace qsx::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "qsx: no command given\n");
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "qsx: unknown command '%s'\n", args[0].c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  const CommandArgs rest(args.begin() + 1, args.end());
  for (const auto& arg : rest) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      PrintCommandUsage(*command, stdout);
      return kExitOk;
    }
  }
  return command->run(rest);
}
