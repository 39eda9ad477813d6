/*
 * Drives a whole conversion from the parent process. RunConvert collects the inputs, gives them
 * unique folders, narrows them to the asked shard and passes them to RunBatch, which calls back
 * for each worker's argument list. The signal handler and the batch share gStopSignal, and that
 * flag also supplies the exit status of a stopped run. The handlers are in place only while the
 * batch runs.
 */
#include "cli/convert_run.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/command.h"
#include "cli/convert/batch.h"
#include "cli/convert/output_folder.h"
#include "cli/output_file.h"

namespace qsx::cli {
namespace {

constexpr int kExitSignalBase = 128;

volatile std::sig_atomic_t gStopSignal = 0;

// Does nothing but store the number: very few calls are allowed inside a signal handler, while a
// write to a volatile sig_atomic_t is.
void OnStopSignal(int signal) { gStopSignal = signal; }

std::string ThisBinary() {
  char path[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length. A failed
  // call gives an empty string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string ManifestName(const std::optional<Shard>& shard) {
  if (!shard) return "manifest.jsonl";
  return "manifest-" + std::to_string(shard->index) + "-of-" + std::to_string(shard->count) +
         ".jsonl";
}

std::vector<std::string> WorkerArguments(const ConvertOptions& options, const std::string& self,
                                         const ConvertInput& input, const std::string& folder) {
  const RenderSettings& r = options.render;
  std::vector<std::string> args = {
      self,          "convert",
      "--worker",    folder,
      "-F",          FormatNames(options.formats),
      "-s",          std::to_string(r.size.cx) + "x" + std::to_string(r.size.cy),
      "--image-dpi", std::to_string(r.imageDpi),
      "--print-dpi", std::to_string(r.printDpi)};
  if (!r.antialias) args.push_back("--no-antialias");
  if (!r.pages.empty()) {
    args.push_back("-p");
    args.push_back(r.pages);
  }
  // Ends the options, so that a show whose name starts with a dash is still read as a file.
  args.push_back("--");
  args.push_back(input.path);
  return args;
}

int RunConvert(const ConvertOptions& options) {
  std::vector<std::string> warnings;
  std::vector<ConvertInput> inputs =
      CollectInputs(options.names, options.lists, &std::cin, &warnings, options.outDir);
  for (const std::string& warning : warnings) std::fprintf(stderr, "qsx: %s\n", warning.c_str());
  // Folders are made unique over the whole list, so that every share agrees.
  std::set<std::string> reserved = {ManifestName(std::nullopt)};
  if (options.shard) reserved.insert(ManifestName(options.shard));
  MakeFoldersUnique(inputs, reserved);
  if (options.shard) inputs = InShard(inputs, *options.shard);

  // Leaves before any folder is made or handler installed, so listing changes nothing on disk.
  if (options.listOnly) {
    for (const ConvertInput& input : inputs) std::printf("%s\n", input.path.c_str());
    return FinishStandardOutput(kExitOk);
  }

  BatchOptions batch;
  batch.outDir = options.outDir;
  batch.manifestPath = options.outDir + "/" + ManifestName(options.shard);
  // hardware_concurrency may answer 0 when the number of cores is unknown, hence the floor of one
  // job.
  batch.jobs = options.jobs > 0
                   ? options.jobs
                   : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // Fractions of a second survive down to the millisecond: 1.5 becomes 1500.
  batch.timeout = std::chrono::milliseconds(static_cast<int64_t>(options.timeoutSeconds * 1000));
  batch.memoryBytes = options.memoryBytes;
  batch.resume = options.resume;
  batch.progress = !options.quiet && isatty(STDERR_FILENO);
  const std::string self = options.self.empty() ? ThisBinary() : options.self;
  // Captures by reference, so the callback must not outlive this call's options and self.
  batch.workerCommand = [&](const ConvertInput& input, const std::string& folder) {
    return WorkerArguments(options, self, input, folder);
  };
  std::string error;
  if (!MakeFolders(options.outDir, &error)) {
    std::fprintf(stderr, "qsx: %s\n", error.c_str());
    return kExitFailure;
  }

  struct sigaction action = {}, oldInt = {}, oldTerm = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Cleared before the handlers go in; clearing it afterwards could lose a signal that had just
  // arrived.
  gStopSignal = 0;
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  const BatchSummary summary = RunBatch(inputs, batch, &gStopSignal);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);

  if (!summary.error.empty()) std::fprintf(stderr, "qsx: %s\n", summary.error.c_str());
  if (!options.quiet || summary.AnyFailed() || summary.interrupted) {
    std::fprintf(stderr, "qsx: %s\n", SummaryLine(summary).c_str());
  }
  // A stop outranks failures, and failures outrank --strict. SIGINT is 2 and gives 130, SIGTERM is
  // 15 and gives 143.
  if (summary.interrupted) return kExitSignalBase + gStopSignal;
  if (summary.AnyFailed() || !summary.error.empty()) return kExitFailure;
  const auto problems = summary.counts.find(ShowStatus::kProblems);
  if (options.strict && problems != summary.counts.end() && problems->second > 0) {
    return kExitStrict;
  }
  return kExitOk;
}

}  // namespace qsx::cli
