// qsx COMMAND ...: the commands register themselves (see command.h).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output_file.h"

#ifndef QSX_VERSION
#error "QSX_VERSION comes from the project's version in CMakeLists.txt"
#endif

// Lets the first argument decide: help and version are answered here, another word starting with a
// dash is refused, and the rest names a command, which gets the remaining arguments. A lone "-" is
// looked up as a command. Except for the usage errors found here, every path ends in
// FinishStandardOutput, so that lost output turns success into failure.
int main(int argc, char** argv) {
  using namespace qsx::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto usage = [](const std::string& reason) {
    std::fprintf(stderr, "qsx: %s; try 'qsx --help'\n", reason.c_str());
    return kExitUsage;
  };
  if (args.empty()) return usage("no command given");
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    std::fputs(MainHelp().c_str(), stdout);
    return FinishStandardOutput(kExitOk);
  }
  if (first == "--version" || first == "-V") {
    std::printf("qsx %s\n", QSX_VERSION);
    return FinishStandardOutput(kExitOk);
  }
  if (first.size() > 1 && first[0] == '-') return usage("unknown option " + first);
  const Command* command = FindCommand(first);
  if (command == nullptr) return usage(UnknownCommand(first));
  const int exitCode = RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
  return FinishStandardOutput(exitCode);
}
