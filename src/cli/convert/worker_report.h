// What a worker tells the batch about its show: one JSON line, the last line
// of its standard output.
//
//   {"status":"problems","slides":7,"problems":17,"outputs":["slide-1.png",...],"error":null,
//    "retry":false}
//
// Outputs are relative to the show's folder. The batch reads the worker's end
// (exit status, signal, timeout) together with this line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/convert/manifest.h"
#include "cli/convert/worker_pool.h"

namespace qsx::cli {

// A worker that ran out of the memory it was given exits with this status.
constexpr int kWorkerExitOutOfMemory = 86;

struct WorkerReport {
  ShowStatus status = ShowStatus::kFailed;  // ok, problems or failed
  int32_t slides = 0;
  int32_t problems = 0;
  std::vector<std::string> outputs;
  std::string error;
  // A failed show whose failure may pass: an output could not be written for
  // want of space or for an I/O error.
  bool mayPass = false;
};

std::string WorkerReportLine(const WorkerReport& report);  // without the newline
// The report in the last non-empty line of `out`; nullopt when there is none.
std::optional<WorkerReport> ParseWorkerReport(std::string_view out);

// Limits the batch gave a worker, for the words of the error line.
struct WorkerLimits {
  double timeoutSeconds = 0;
  uint64_t memoryBytes = 0;
  bool retryTimeouts = false;  // a timeout may pass (--retry-timeouts)
};

// The manifest's verdict on a worker's end: status, counts, outputs (joined to
// `folder`, the show's folder relative to the batch's) and the error line.
// The path, size, digest and time are the caller's. Answers whether the
// failure may pass: the worker said so of its failure, or it timed out under
// `retryTimeouts`.
bool JudgeWorker(const WorkerOutcome& outcome, const WorkerLimits& limits,
                 const std::string& folder, ManifestEntry* entry);

}  // namespace qsx::cli
