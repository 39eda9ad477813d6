/*
 * Carries a show's result across the process boundary and turns a worker's end into a manifest
 * entry. WorkerReportLine writes the result as JSON, ParseWorkerReport reads it back from the
 * collected output, and JudgeWorker weighs it against how the process ended. The end comes first:
 * the report counts only when the worker exited by itself with a status other than the
 * out-of-memory one.
 */
#include "cli/convert/worker_report.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace qsx::cli {
namespace {

using nlohmann::json;

constexpr uint64_t kMebibyte = 1024 * 1024;

// The last non-empty line of `text`, without its newline.
std::string_view LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const size_t newline = text.rfind('\n');
  return newline == std::string_view::npos ? text : text.substr(newline + 1);
}

// %g drops trailing zeros, so a limit of 60 reads as 60, where std::to_string would give
// 60.000000.
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

std::string WorkerReportLine(const WorkerReport& report) {
  json line;
  line["status"] = StatusName(report.status);
  line["slides"] = report.slides;
  line["problems"] = report.problems;
  line["outputs"] = report.outputs;
  // An empty error is written as null; the reader takes strings only, so it comes back as empty.
  line["error"] = report.error.empty() ? json(nullptr) : json(report.error);
  line["retry"] = report.mayPass;
  // Bytes that are not valid UTF-8, as a file name may hold, are replaced; the library's default
  // handler would throw.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<WorkerReport> ParseWorkerReport(std::string_view out) {
  // With exceptions off, broken or empty text gives a discarded value, which is not an object and
  // so ends as nullopt.
  const json line = json::parse(LastLine(out), nullptr, false);
  if (!line.is_object()) return std::nullopt;
  WorkerReport report;
  const auto status = line.find("status");
  if (status == line.end() || !status->is_string()) return std::nullopt;
  const std::optional<ShowStatus> named = StatusNamed(status->get<std::string>());
  // A worker judges only its show; timeouts and crashes are the batch's verdict.
  if (!named || IsFailure(*named) != (*named == ShowStatus::kFailed)) return std::nullopt;
  report.status = *named;
  // Only the status is required: a field from here on that is missing or of another type keeps its
  // default.
  if (const auto it = line.find("slides"); it != line.end() && it->is_number_integer()) {
    report.slides = it->get<int32_t>();
  }
  if (const auto it = line.find("problems"); it != line.end() && it->is_number_integer()) {
    report.problems = it->get<int32_t>();
  }
  if (const auto it = line.find("outputs"); it != line.end() && it->is_array()) {
    for (const json& output : *it) {
      if (output.is_string()) report.outputs.push_back(output.get<std::string>());
    }
  }
  if (const auto it = line.find("error"); it != line.end() && it->is_string()) {
    report.error = it->get<std::string>();
  }
  if (const auto it = line.find("retry"); it != line.end() && it->is_boolean()) {
    // Only a failed show may ask for another try; the flag is dropped beside ok or problems.
    report.mayPass = it->get<bool>() && report.status == ShowStatus::kFailed;
  }
  return report;
}

bool JudgeWorker(const WorkerOutcome& outcome, const WorkerLimits& limits,
                 const std::string& folder, ManifestEntry* entry) {
  const std::string said(LastLine(outcome.errTail));
  const auto withSaid = [&](std::string text) { return said.empty() ? text : text + ": " + said; };
  // Cleared up front, so that the early returns below leave no counts or outputs from an earlier
  // use of the entry.
  entry->slides = 0;
  entry->problems = 0;
  entry->outputs.clear();
  entry->error.clear();
  switch (outcome.kind) {
    case WorkerOutcome::Kind::kCannotStart:
      entry->status = ShowStatus::kFailed;
      entry->error = "cannot start the worker: " + outcome.error;
      return false;
    case WorkerOutcome::Kind::kTimedOut:
      entry->status = ShowStatus::kTimeout;
      entry->error = "stopped after " + SecondsText(limits.timeoutSeconds) + " s (--timeout)";
      return limits.retryTimeouts;
    case WorkerOutcome::Kind::kSignalled: {
      entry->status = ShowStatus::kCrashed;
      const char* name = strsignal(outcome.signal);
      entry->error = withSaid("the worker ended by signal " + std::to_string(outcome.signal) +
                              " (" + (name ? name : "unknown") + ")");
      return false;
    }
    case WorkerOutcome::Kind::kExited:
      break;
  }
  // Tested before the output is parsed, so that this status wins over any report line.
  if (outcome.exitCode == kWorkerExitOutOfMemory) {
    entry->status = ShowStatus::kFailed;
    entry->error = "needs more than the " + std::to_string(limits.memoryBytes / kMebibyte) +
                   " MiB of memory it was given (--memory)";
    return false;
  }
  // A readable report decides even beside a nonzero exit status, and without one even status 0
  // counts as a crash.
  const std::optional<WorkerReport> report = ParseWorkerReport(outcome.out);
  if (!report) {
    entry->status = ShowStatus::kCrashed;
    entry->error = withSaid("the worker ended with status " + std::to_string(outcome.exitCode) +
                            " and no result");
    return false;
  }
  entry->status = report->status;
  entry->slides = report->slides;
  entry->problems = report->problems;
  // With the folder 2001/talk, slide-01.png becomes 2001/talk/slide-01.png.
  for (const std::string& output : report->outputs) entry->outputs.push_back(folder + "/" + output);
  entry->error = report->error;
  // A failure without words of its own takes the worker's last line on standard error.
  if (entry->status == ShowStatus::kFailed && entry->error.empty()) entry->error = said;
  return report->mayPass;
}

}  // namespace qsx::cli
