/*
 * Runs a list of inputs through a pool of workers and keeps the manifest in step with the results.
 * RunBatch reads the earlier manifest when resuming, then hands the pool two callbacks: `next`
 * hashes an input and skips it, fails it or makes a job of it, and `done` turns an outcome into a
 * manifest line or a retry. Both share the summary, the manifest writer and the map of pending
 * shows. Once the pool returns, shows still pending are counted as stopped and superseded lines
 * are taken out of the manifest. SummaryLine puts the totals into words.
 */
#include "cli/convert/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "cli/convert/output_folder.h"
#include "cli/convert/sha256.h"
#include "cli/convert/worker_pool.h"
#include "cli/convert/worker_report.h"

namespace qsx::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// An empty `dir` gives `name` alone; adding a slash would turn a relative path into an absolute
// one.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Failures of writing that may pass: the disk is full, or the quota reached,
// or the output's device failed.
bool MayPass(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

// Rewrites the manifest without the lines that `drop` answers true for, by a
// new file renamed over the old one (which stays as it was when that fails).
bool CompactManifest(const std::string& path,
                     const std::function<bool(size_t, const ManifestEntry&)>& drop,
                     std::string* error, int* cause) {
  const std::vector<ManifestEntry> entries = ReadManifest(path);
  const std::string temporary = TemporaryName(path);
  {
    // The writer has a block of its own so that its destructor closes the temporary file before
    // CommitOutput puts it in place.
    ManifestWriter writer;
    bool written = writer.Open(temporary, true, error, cause);
    for (size_t i = 0; written && i < entries.size(); ++i) {
      if (!drop(i, entries[i])) written = writer.Append(entries[i], error, cause);
    }
    if (!written) {
      std::remove(temporary.c_str());
      *error = temporary + ": " + *error;
      return false;
    }
  }
  return CommitOutput(path, error, cause);
}

class ProgressLine {
 public:
  explicit ProgressLine(bool on) : on_(on) {}
  void Show(size_t done, size_t total, const std::map<ShowStatus, size_t>& counts, bool force) {
    if (!on_) return;
    const Clock::time_point now = Clock::now();
    // Draws at most about ten times a second unless forced, as a run of skipped shows can call
    // this far more often.
    if (!force && now - last_ < kProgressInterval) return;
    last_ = now;
    std::string line = "\r" + std::to_string(done) + " of " + std::to_string(total) + " shows";
    for (ShowStatus status : kAllStatuses) {
      const auto it = counts.find(status);
      if (it != counts.end() && it->second > 0) {
        line += ", " + std::to_string(it->second) + " " + StatusName(status);
      }
    }
    // Erases what a longer line drawn before left to the right of the cursor.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    shown_ = true;
  }
  void Clear() {
    if (on_ && shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  bool on_;
  bool shown_ = false;
  Clock::time_point last_{};
};

}  // namespace

size_t BatchSummary::NotStarted() const {
  // With 10 inputs, 3 skipped, 1 to retry, 2 stopped and 2 lines written, 8 were reached and 2 are
  // left.
  size_t reached = skipped + toRetry + stopped;
  for (const auto& [status, count] : counts) reached += count;
  // An unsigned difference would wrap round to a huge number if it went below zero.
  return inputs > reached ? inputs - reached : 0;
}

bool BatchSummary::AnyFailed() const {
  if (skippedFailed > 0) return true;
  for (const auto& [status, count] : counts) {
    if (IsFailure(status) && count > 0) return true;
  }
  return false;
}

BatchSummary RunBatch(const std::vector<ConvertInput>& inputs, const BatchOptions& options,
                      const volatile std::sig_atomic_t* stop) {
  const Clock::time_point start = Clock::now();
  BatchSummary summary;
  summary.inputs = inputs.size();

  // Lines of an earlier run, by path: the last one counts.
  std::map<std::string, std::pair<size_t, ManifestEntry>> before;
  if (options.resume) {
    const std::vector<ManifestEntry> entries = ReadManifest(options.manifestPath);
    // The index is the entry's place among the lines that parse. CompactManifest counts the same
    // way, so both must read through ReadManifest.
    for (size_t i = 0; i < entries.size(); ++i) before[entries[i].path] = {i, entries[i]};
  }
  ManifestWriter manifest;
  int cause = 0;
  // Resuming keeps the whole lines and appends after them; otherwise the file is emptied. No show
  // has been touched yet, so after a failure here all inputs count as not started.
  if (!manifest.Open(options.manifestPath, !options.resume, &summary.error, &cause)) {
    summary.error = options.manifestPath + ": " + summary.error;
    summary.mayPass = MayPass(cause);
    return summary;
  }
  // Lines of shows that are converted again (their file changed), dropped at the end.
  std::set<size_t> superseded;

  struct Pending {
    ManifestEntry entry;
    std::string folder;  // under outDir
  };
  // Keyed by the input's index, which is also the pool's tag. An entry is added when its job is
  // handed out and erased in `done`, so what remains after the run never had its outcome handled.
  std::map<WorkerPool::Tag, Pending> pending;
  size_t nextInput = 0;
  size_t finished = 0;
  ProgressLine progress(options.progress);
  const WorkerLimits limits{std::chrono::duration<double>(options.timeout).count(),
                            options.memoryBytes, options.retryTimeouts};

  // A show's line. One whose line cannot be written is done again by --resume.
  const auto record = [&](ManifestEntry& entry) {
    ++finished;
    int cause = 0;
    if (!summary.error.empty()) {
      ++summary.toRetry;
    } else if (!manifest.Append(entry, &summary.error, &cause)) {
      summary.error = options.manifestPath + ": " + summary.error;
      summary.mayPass = summary.mayPass || MayPass(cause);
      ++summary.toRetry;
    } else {
      ++summary.counts[entry.status];
    }
    progress.Show(finished + summary.skipped, inputs.size(), summary.counts, false);
  };
  // A show whose failure may pass gets no line, and no show starts after it.
  const auto retry = [&](const ManifestEntry& entry) {
    ++finished;
    ++summary.toRetry;
    summary.mayPass = true;
    summary.retried.push_back(entry.path + ": " + entry.error);
    progress.Show(finished + summary.skipped, inputs.size(), summary.counts, false);
  };

  const auto next = [&]() -> std::optional<std::pair<WorkerPool::Tag, WorkerJob>> {
    // The conditions are tested again after each input dealt with here, since `fail` can set the
    // error through `record`.
    while (nextInput < inputs.size() && summary.error.empty() && !summary.mayPass) {
      const size_t index = nextInput++;
      const ConvertInput& input = inputs[index];
      const Clock::time_point showStart = Clock::now();
      ManifestEntry entry;
      entry.path = input.path;
      std::string error;
      const std::optional<FileDigest> digest = DigestFile(input.path, &error);
      if (digest) {
        entry.size = digest->size;
        entry.sha256 = digest->sha256;
      }
      if (const auto it = before.find(input.path); it != before.end()) {
        // Only an equal hash skips the show. A file that cannot be read has no digest, so it gets
        // a fresh failed line even when an earlier run converted it.
        if (digest && it->second.second.sha256 == digest->sha256) {
          ++summary.skipped;
          if (IsFailure(it->second.second.status)) ++summary.skippedFailed;
          progress.Show(finished + summary.skipped, inputs.size(), summary.counts, false);
          continue;
        }
        superseded.insert(it->second.first);
      }
      const auto fail = [&](std::string reason) {
        entry.status = ShowStatus::kFailed;
        entry.error = std::move(reason);
        entry.seconds = std::chrono::duration<double>(Clock::now() - showStart).count();
        record(entry);
      };
      if (!digest) {
        fail(error);
        continue;
      }
      const std::string folder = JoinPath(options.outDir, input.folder);
      int cause = 0;
      // A folder that cannot be prepared fails this show alone, unless the cause may pass, such as
      // a full disk: then no line is written and the empty result ends the supply of jobs.
      if (!PrepareShowFolder(folder, &error, &cause)) {
        if (MayPass(cause)) {
          entry.error = error;
          retry(entry);
          return std::nullopt;
        }
        fail(error);
        continue;
      }
      WorkerJob job{options.workerCommand(input, folder), options.timeout, options.memoryBytes};
      pending[index] = {std::move(entry), folder};
      return std::make_pair(index, std::move(job));
    }
    return std::nullopt;
  };

  const auto done = [&](WorkerPool::Tag tag, const WorkerOutcome& outcome) {
    Pending& show = pending[tag];
    const bool mayPass = JudgeWorker(outcome, limits, inputs[tag].folder, &show.entry);
    if (outcome.kind != WorkerOutcome::Kind::kExited) RemoveTemporaries(show.folder);
    show.entry.seconds = outcome.elapsed.count();
    if (mayPass) {
      retry(show.entry);
    } else {
      record(show.entry);
    }
    // Erased last, because `show` refers into the map and is read up to here.
    pending.erase(tag);
  };

  WorkerPool(options.jobs).Run(next, done, stop);
  summary.interrupted = stop != nullptr && *stop != 0;
  // Workers killed by the stop leave their temporary files; their shows get no line.
  for (const auto& [tag, show] : pending) RemoveTemporaries(show.folder);
  summary.stopped = pending.size();
  progress.Clear();

  if (!superseded.empty() && summary.error.empty()) {
    // Closed first, as the compaction renames a new file over this one and the open descriptor
    // would still refer to the old.
    manifest.Close();
    std::string error;
    int cause = 0;
    if (!CompactManifest(
            options.manifestPath,
            [&](size_t i, const ManifestEntry&) { return superseded.count(i) > 0; }, &error,
            &cause)) {
      summary.error = error;
      summary.mayPass = summary.mayPass || MayPass(cause);
    }
  }
  summary.elapsed = Clock::now() - start;
  return summary;
}

std::string SummaryLine(const BatchSummary& summary) {
  std::string line = std::to_string(summary.inputs) + (summary.inputs == 1 ? " show" : " shows");
  const char* separator = ": ";
  // Each status is listed even at zero, while the parts for retry, stopped and not started appear
  // only when there are some.
  for (ShowStatus status : kAllStatuses) {
    const auto it = summary.counts.find(status);
    line += separator + std::to_string(it == summary.counts.end() ? 0 : it->second) + " " +
            StatusName(status);
    separator = ", ";
  }
  line += ", " + std::to_string(summary.skipped) + " done before";
  if (summary.skippedFailed > 0) {
    line += " (" + std::to_string(summary.skippedFailed) + " of them failed)";
  }
  if (summary.toRetry > 0) line += ", " + std::to_string(summary.toRetry) + " to retry";
  if (summary.stopped > 0) line += ", " + std::to_string(summary.stopped) + " stopped";
  if (const size_t left = summary.NotStarted(); left > 0) {
    line += ", " + std::to_string(left) + " not started";
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s", summary.elapsed.count());
  return line + seconds;
}

}  // namespace qsx::cli
