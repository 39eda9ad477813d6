/*
 * Takes a batch from checked options to an exit status. RunConvert collects the inputs, gives them
 * folders and takes its share, then either lists them or hands them to RunBatch, with
 * WorkerArguments building the command line of each worker. Unless another program is named in the
 * options, that command line starts this same binary and is read by the convert command, so the
 * two must agree on option names.
 */
#include "cli/convert_run.h"

#include <unistd.h>

#include <cerrno>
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

// The shell's convention: SIGINT, 2, gives 130 and SIGTERM, 15, gives 143.
constexpr int kExitSignalBase = 128;

// Set by the handler while RunBatch holds a pointer to it; volatile sig_atomic_t is a type the
// language lets a handler store to.
volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) { gStopSignal = signal; }

// readlink adds no terminating NUL, so the string takes the returned length. A failure gives an
// empty string.
std::string ThisBinary() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// Shares that write to one folder each get a manifest of their own: index 0 of 4 gives
// manifest-0-of-4.jsonl.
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
  // The convert command refuses --jpeg-quality without JPEG, so passing it for other formats would
  // end the worker with a usage error.
  if (options.formats.count(ConvertFormat::kJpeg)) {
    args.push_back("--jpeg-quality");
    args.push_back(std::to_string(r.jpegQuality));
  }
  if (!r.antialias) args.push_back("--no-antialias");
  if (!r.pages.empty()) {
    args.push_back("-p");
    args.push_back(r.pages);
  }
  // Ends the options, so that a path beginning with a hyphen is still read as the input.
  args.push_back("--");
  args.push_back(input.path);
  return args;
}

int RunConvert(const ConvertOptions& options) {
  std::vector<std::string> warnings;
  std::vector<ConvertInput> inputs =
      CollectInputs(options.names, options.lists, &std::cin, &warnings, options.outDir,
                    options.nulSeparated ? '\0' : '\n');
  for (const std::string& warning : warnings) std::fprintf(stderr, "qsx: %s\n", warning.c_str());
  // Folders are made unique over the whole list, so that every share agrees.
  std::set<std::string> reserved = {ManifestName(std::nullopt)};
  if (options.shard) reserved.insert(ManifestName(options.shard));
  MakeFoldersUnique(inputs, reserved);
  if (options.shard) inputs = InShard(inputs, *options.shard);

  if (options.listOnly) {
    // A name with a line break would read as two: it is listed only NUL-separated.
    size_t unlisted = 0;
    for (const ConvertInput& input : inputs) {
      if (options.nulSeparated) {
        std::fwrite(input.path.data(), 1, input.path.size(), stdout);
        std::fputc('\0', stdout);
      } else if (input.path.find('\n') != std::string::npos) {
        ++unlisted;
      } else {
        std::printf("%s\n", input.path.c_str());
      }
    }
    if (unlisted == 0) return FinishStandardOutput(kExitOk);
    // The answer is dropped, because the run fails for the unlisted names in either case.
    FinishStandardOutput(kExitOk);
    std::fprintf(stderr,
                 "qsx: %zu %s a line break in %s name and %s not listed: list the names "
                 "NUL-separated with --list -0, and read them with --from FILE -0\n",
                 unlisted, unlisted == 1 ? "input has" : "inputs have",
                 unlisted == 1 ? "its" : "their", unlisted == 1 ? "is" : "are");
    return kExitFailure;
  }

  BatchOptions batch;
  batch.outDir = options.outDir;
  batch.manifestPath = options.outDir + "/" + ManifestName(options.shard);
  // hardware_concurrency may return 0 when the count is not known; max then leaves one worker.
  batch.jobs = options.jobs > 0
                   ? options.jobs
                   : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // Fractions count down to the millisecond: 1.5 becomes 1500.
  batch.timeout = std::chrono::milliseconds(static_cast<int64_t>(options.timeoutSeconds * 1000));
  batch.memoryBytes = options.memoryBytes;
  batch.resume = options.resume;
  batch.retryTimeouts = options.retryTimeouts;
  batch.progress = !options.quiet && isatty(STDERR_FILENO);
  const std::string self = options.self.empty() ? ThisBinary() : options.self;
  // Captures by reference, which holds because options and self live until RunBatch has returned.
  batch.workerCommand = [&](const ConvertInput& input, const std::string& folder) {
    return WorkerArguments(options, self, input, folder);
  };
  std::string error;
  int cause = 0;
  if (!MakeFolders(options.outDir, &error, &cause)) {
    std::fprintf(stderr, "qsx: %s\n", error.c_str());
    // A full disk, a spent quota or an I/O error may pass, so it gets the same status as a batch
    // stopped for such a cause.
    return cause == ENOSPC || cause == EDQUOT || cause == EIO ? kExitMayPass : kExitFailure;
  }

  struct sigaction action = {}, oldInt = {}, oldTerm = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Cleared before the handlers go in: a value left by an earlier run would stop this batch at
  // once, and clearing it later could lose a fresh signal.
  gStopSignal = 0;
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  const BatchSummary summary = RunBatch(inputs, batch, &gStopSignal);
  // The former handlers come back, so that a signal after the batch no longer just sets the flag.
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);

  for (const std::string& line : summary.retried) std::fprintf(stderr, "qsx: %s\n", line.c_str());
  if (!summary.error.empty()) std::fprintf(stderr, "qsx: %s\n", summary.error.c_str());
  if (!options.quiet || summary.AnyFailed() || summary.interrupted || summary.mayPass) {
    std::fprintf(stderr, "qsx: %s\n", SummaryLine(summary).c_str());
  }
  // The order decides the status: an interruption outranks a failure that may pass, which outranks
  // failed shows, and strict matters only when none of these applies.
  if (summary.interrupted) return kExitSignalBase + gStopSignal;
  if (summary.mayPass) {
    std::fprintf(stderr,
                 "qsx: the batch stopped on a failure that may pass; once it has, --resume "
                 "converts what is not done\n");
    return kExitMayPass;
  }
  if (summary.AnyFailed() || !summary.error.empty()) return kExitFailure;
  const auto problems = summary.counts.find(ShowStatus::kProblems);
  if (options.strict && problems != summary.counts.end() && problems->second > 0) {
    return kExitStrict;
  }
  return kExitOk;
}

}  // namespace qsx::cli
