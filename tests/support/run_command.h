// Runs a program to its end and collects what it wrote, for end-to-end tests of
// the qsx command.
#pragma once

#include <string>
#include <vector>

namespace qsx::test {

struct CommandResult {
  int exitCode = -1;  // -1: did not exit normally (signal, or could not start)
  std::string out;
  std::string err;
};

// Runs `program` with `args` (no shell), stdin closed. A program still running
// after `timeoutSeconds` is killed and answers exitCode -1.
CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         int timeoutSeconds = 60);

struct RunOptions {
  // Standard output goes to this file (opened for writing, "/dev/full" for a
  // full disk) instead of `out`.
  std::string stdoutFile{};
  // Standard error is a terminal (a pseudo-terminal whose output lands in `err`).
  bool stderrTerminal = false;
  // Standard output is a terminal (a pseudo-terminal whose output lands in `out`).
  bool stdoutTerminal = false;
  // Standard output and standard error are one terminal, as in a shell: both
  // land in `err`, in the order written.
  bool sharedTerminal = false;
  int timeoutSeconds = 60;
};
CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options);

}  // namespace qsx::test
