// A batch: every input converted by a worker of its own, a manifest line for
// each as it finishes, shows done before skipped on --resume, a progress line
// and a summary.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/convert/inputs.h"
#include "cli/convert/manifest.h"

namespace qsx::cli {

struct BatchOptions {
  std::string outDir;
  std::string manifestPath;
  int jobs = 1;
  std::chrono::milliseconds timeout{0};  // per show; 0: none
  uint64_t memoryBytes = 0;              // per worker; 0: none
  // Skip inputs whose manifest line has the same path and SHA-256; without it
  // the manifest starts empty.
  bool resume = false;
  bool progress = false;  // a progress line on stderr
  // A timeout may pass (a machine that was busy): it ends the batch as a full
  // disk does, and the show is converted again by --resume.
  bool retryTimeouts = false;
  // The command line of the worker that converts `input` into `folder` (a
  // path under outDir, made and cleared before the worker starts).
  std::function<std::vector<std::string>(const ConvertInput& input, const std::string& folder)>
      workerCommand;
};

// Every input of a batch is counted once: with a line written in this run (by
// its status), done before, to retry, stopped, or not started.
struct BatchSummary {
  std::map<ShowStatus, size_t> counts;  // of the shows whose line this run wrote
  size_t inputs = 0;
  size_t skipped = 0;        // done before (--resume)
  size_t skippedFailed = 0;  // of those, the ones whose line records a failure
  // Shows that got no line, to be converted again by --resume: their failure
  // may pass (a full disk, an I/O error on the output, a timeout under
  // retryTimeouts), or their line could not be written.
  size_t toRetry = 0;
  std::vector<std::string> retried;  // "PATH: REASON" of each failure that may pass
  size_t stopped = 0;                // being converted when the stop flag came: no line
  bool interrupted = false;          // stopped by the stop flag; shows not started have no line
  // The batch ended early on a failure that may pass: run it again with
  // --resume once it has passed.
  bool mayPass = false;
  std::string error;  // the manifest could not be written: the batch stopped
  std::chrono::duration<double> elapsed{0};

  // A show failed, in this run or (kept by --resume) in the one before: a
  // resumed batch says how the whole batch went.
  bool AnyFailed() const;
  // The inputs that no show of this run reached.
  size_t NotStarted() const;
};

// Runs the batch. `stop` (set by a signal handler) ends it early: running
// workers are killed, their temporary files removed, and their shows get no
// line. A failure that may pass ends it early too: no show is started after
// it, the ones running finish.
BatchSummary RunBatch(const std::vector<ConvertInput>& inputs, const BatchOptions& options,
                      const volatile std::sig_atomic_t* stop = nullptr);

// "300 shows: 250 ok, 20 problems, 25 failed, 3 timeout, 2 crashed, 0 done before in 12.3 s";
// shows done before that failed are added: "40 done before (4 of them failed)",
// and what has no verdict yet when there is any: "..., 0 done before, 3 to
// retry, 2 stopped, 122 not started in 2.1 s".
std::string SummaryLine(const BatchSummary& summary);

}  // namespace qsx::cli
