// The manifest of a batch: one JSON object a line, one line per show, in the
// order the shows finished.
//
//   {"path":"archive/a.qsx","size":5120,"sha256":"9f2c...","status":"ok","slides":12,
//    "problems":0,"outputs":["a/slide-01.png",...],"seconds":0.31,"error":null}
//
// A line is written with one write call when its show has finished, so a batch
// killed at any moment leaves whole lines and at most one cut last line, which
// reading ignores and appending removes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsx::cli {

enum class ShowStatus {
  kOk,        // converted, the load recorded no problems
  kProblems,  // converted, the load recorded problems (a damaged show)
  kFailed,    // not converted: not a show, unreadable, above a bound or the memory limit
  kTimeout,   // the worker ran past --timeout and was killed
  kCrashed,   // the worker ended by a signal or without a result
};
constexpr ShowStatus kAllStatuses[] = {ShowStatus::kOk, ShowStatus::kProblems, ShowStatus::kFailed,
                                       ShowStatus::kTimeout, ShowStatus::kCrashed};

const char* StatusName(ShowStatus status);  // "ok", "problems", ...
std::optional<ShowStatus> StatusNamed(std::string_view name);
// Whether a show of this status counts as a failure of the batch.
inline bool IsFailure(ShowStatus status) {
  return status != ShowStatus::kOk && status != ShowStatus::kProblems;
}

struct ManifestEntry {
  std::string path;    // the input as found
  uint64_t size = 0;   // bytes
  std::string sha256;  // empty when the file could not be read
  ShowStatus status = ShowStatus::kFailed;
  int32_t slides = 0;
  int32_t problems = 0;
  std::vector<std::string> outputs;  // relative to the output folder
  double seconds = 0;                // wall-clock time of the show
  std::string error;                 // one line; empty when none
};

std::string ManifestLine(const ManifestEntry& entry);  // without the newline
std::optional<ManifestEntry> ParseManifestLine(std::string_view line);

// The entries of a manifest file (none when it does not exist). Lines that do
// not parse are skipped and counted in `badLines`; a last line without its
// newline is not an entry.
std::vector<ManifestEntry> ReadManifest(const std::string& path, size_t* badLines = nullptr);

// Appends lines to a manifest file, creating it.
class ManifestWriter {
 public:
  ManifestWriter() = default;
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

  // Opens `path` for appending (`truncate`: empties it first). A cut last line
  // left by a killed batch is removed. False with the system's error text.
  bool Open(const std::string& path, bool truncate, std::string* error);
  // One line, in one write. False with the system's error text.
  bool Append(const ManifestEntry& entry, std::string* error);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace qsx::cli
