// The manifest of a batch: one JSON object a line, one line per show, in the
// order the shows finished.
//
//   {"path":"archive/a.qsx","size":5120,"sha256":"9f2c...","status":"ok","slides":12,
//    "problems":0,"outputs":["a/slide-01.png",...],"seconds":0.31,"error":null}
//
// A line is written whole or not at all when its show has finished: one write
// call, and a write that fails part way (a full disk) is cut off again, so the
// file ends with the line before. A batch killed in the middle of a write
// leaves at most one cut last line, which reading ignores and appending
// removes.
#pragma once

#include <sys/types.h>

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
  // left by a killed batch is removed. False with the system's error text
  // and, when `cause` is given, its number.
  bool Open(const std::string& path, bool truncate, std::string* error, int* cause = nullptr);
  // One line, whole or not at all. False with the system's error text and
  // number.
  bool Append(const ManifestEntry& entry, std::string* error, int* cause = nullptr);
  void Close();

 private:
  int fd_ = -1;
  off_t size_ = 0;  // the file's length: where its last whole line ends
};

}  // namespace qsx::cli
