/*
 * Takes a list of inputs to a finished manifest and a summary. RunBatch gives the worker pool two
 * callbacks: `next` hashes an input and either settles it at once (skipped or failed) or returns a
 * worker job, and `done` judges how that worker ended. Both report through `record`, which counts
 * the show and appends its manifest line. Shows in flight sit in `pending` under their input
 * index, which is also the pool's tag. After the pool has run, leftover temporaries are removed
 * and the old lines of shows that were redone are compacted out of the manifest.
 */
#include "cli/convert/batch.h"

#include <unistd.h>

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

// An empty `dir` gives the bare name, since adding a slash would turn "a" into the root path "/a".
// "out" and "out/" both give "out/a".
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Rewrites the manifest without the lines that `drop` answers true for, by a
// new file renamed over the old one.
bool CompactManifest(const std::string& path,
                     const std::function<bool(size_t, const ManifestEntry&)>& drop,
                     std::string* error) {
  // Positions count parsed entries only, as in RunBatch's own ReadManifest call. Lines appended in
  // between come after the old ones, so the indexes taken at the start still name the same
  // entries.
  const std::vector<ManifestEntry> entries = ReadManifest(path);
  const std::string temporary = TemporaryName(path);
  {
    // The inner block closes the writer before CommitOutput renames its file into place.
    ManifestWriter writer;
    if (!writer.Open(temporary, true, error)) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!drop(i, entries[i]) && !writer.Append(entries[i], error)) return false;
    }
  }
  return CommitOutput(path, error);
}

class ProgressLine {
 public:
  explicit ProgressLine(bool on) : on_(on) {}
  void Show(size_t done, size_t total, const std::map<ShowStatus, size_t>& counts, bool force) {
    if (!on_) return;
    const Clock::time_point now = Clock::now();
    // Limits redraws to one per interval, so a run of quickly skipped shows does not flood the
    // terminal.
    if (!force && now - last_ < kProgressInterval) return;
    last_ = now;
    std::string line = "\r" + std::to_string(done) + " of " + std::to_string(total) + " shows";
    for (ShowStatus status : kAllStatuses) {
      const auto it = counts.find(status);
      if (it != counts.end() && it->second > 0) {
        line += ", " + std::to_string(it->second) + " " + StatusName(status);
      }
    }
    // Erases what a longer earlier line left to the right of the new text.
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

// Shows with problems do not count: {ok: 5, problems: 3} with nothing skipped gives false, and one
// timeout makes it true.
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
    for (size_t i = 0; i < entries.size(); ++i) before[entries[i].path] = {i, entries[i]};
  }
  ManifestWriter manifest;
  // A resumed batch keeps the file and appends to it. Any other batch empties it here, before the
  // first show is hashed.
  if (!manifest.Open(options.manifestPath, !options.resume, &summary.error)) {
    summary.error = options.manifestPath + ": " + summary.error;
    return summary;
  }
  // Lines of shows that are converted again (their file changed), dropped at the end.
  std::set<size_t> superseded;

  // A show whose worker has been handed out. `next` fills in path, size and hash; `done` adds the
  // result and the time.
  struct Pending {
    ManifestEntry entry;
    std::string folder;  // under outDir
  };
  std::map<WorkerPool::Tag, Pending> pending;
  size_t nextInput = 0;
  size_t finished = 0;
  ProgressLine progress(options.progress);
  // Limits in the units JudgeWorker takes: a timeout of 1500 ms becomes 1.5 seconds.
  const WorkerLimits limits{std::chrono::duration<double>(options.timeout).count(),
                            options.memoryBytes};

  // The callbacks change these locals without a lock, so they must be called one at a time. After
  // the first write error no more lines are appended, but shows still finishing are counted.
  const auto record = [&](ManifestEntry& entry) {
    ++summary.counts[entry.status];
    ++finished;
    if (summary.error.empty() && !manifest.Append(entry, &summary.error)) {
      summary.error = options.manifestPath + ": " + summary.error;
    }
    progress.Show(finished + summary.skipped, inputs.size(), summary.counts, false);
  };

  const auto next = [&]() -> std::optional<std::pair<WorkerPool::Tag, WorkerJob>> {
    // A manifest error ends the supply of jobs just as running out of inputs does. The loop goes
    // on past shows that need no worker until it finds one that does.
    while (nextInput < inputs.size() && summary.error.empty()) {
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
        // The skip comes before PrepareShowFolder, which would delete the outputs of the earlier
        // run. A file that cannot be read now has no digest, so it is never skipped and gets a new
        // failed line.
        if (digest && it->second.second.sha256 == digest->sha256) {
          ++summary.skipped;
          if (IsFailure(it->second.second.status)) ++summary.skippedFailed;
          progress.Show(finished + summary.skipped, inputs.size(), summary.counts, false);
          continue;
        }
        superseded.insert(it->second.first);
      }
      // Settles a show without a worker: it never enters `pending`, and `done` is not called for
      // it.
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
      if (!PrepareShowFolder(folder, &error)) {
        fail(error);
        continue;
      }
      // `workerCommand` must be set, as calling an empty std::function throws.
      WorkerJob job{options.workerCommand(input, folder), options.timeout, options.memoryBytes};
      pending[index] = {std::move(entry), folder};
      return std::make_pair(index, std::move(job));
    }
    return std::nullopt;
  };

  const auto done = [&](WorkerPool::Tag tag, const WorkerOutcome& outcome) {
    Pending& show = pending[tag];
    JudgeWorker(outcome, limits, inputs[tag].folder, &show.entry);
    // A worker that did not exit by itself may have left partly written files behind.
    if (outcome.kind != WorkerOutcome::Kind::kExited) RemoveTemporaries(show.folder);
    show.entry.seconds = outcome.elapsed.count();
    record(show.entry);
    pending.erase(tag);
  };

  // The pool is a temporary, destroyed at the end of this statement, so the cleanup below runs
  // after it is gone.
  WorkerPool(options.jobs).Run(next, done, stop);
  summary.interrupted = stop != nullptr && *stop != 0;
  // Workers killed by the stop leave their temporary files; their shows get no line.
  for (const auto& [tag, show] : pending) RemoveTemporaries(show.folder);
  progress.Clear();

  // After a write error some new lines may be missing, so the old ones are kept.
  if (!superseded.empty() && summary.error.empty()) {
    // Compaction renames a new file over this path, and an open writer would still hold the
    // replaced one.
    manifest.Close();
    std::string error;
    if (!CompactManifest(
            options.manifestPath,
            [&](size_t i, const ManifestEntry&) { return superseded.count(i) > 0; }, &error)) {
      summary.error = error;
    }
  }
  summary.elapsed = Clock::now() - start;
  return summary;
}

std::string SummaryLine(const BatchSummary& summary) {
  // Counts every show that got a line in this run, failed ones included. With 10 inputs, 3 skipped
  // and 5 recorded, an interrupted batch reports "2 not done".
  size_t converted = 0;
  for (const auto& [status, count] : summary.counts) converted += count;
  std::string line = std::to_string(summary.inputs) + (summary.inputs == 1 ? " show" : " shows");
  const char* separator = ": ";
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
  if (summary.interrupted) {
    line += ", " + std::to_string(summary.inputs - summary.skipped - converted) + " not done";
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s", summary.elapsed.count());
  return line + seconds;
}

}  // namespace qsx::cli
