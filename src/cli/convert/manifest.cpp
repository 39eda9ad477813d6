/*
 * Stores the results of a batch as one JSON object a line, and reads them back. ManifestLine and
 * ParseManifestLine convert single entries, with a shared table for the status names.
 * ManifestWriter appends lines and ReadManifest loads them; both hold that only text ended by a
 * newline counts as a line. The writer tracks the end of the last whole line in `size_`, so that a
 * write that breaks off can be cut back to it. Open must succeed before Append.
 */
#include "cli/convert/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace qsx::cli {
namespace {

using json = nlohmann::ordered_json;

struct StatusText {
  ShowStatus status;
  const char* name;
};
// Used in both directions, so a new status needs a row here: without one it would be written as
// "failed" and read back as that.
constexpr StatusText kStatusNames[] = {{ShowStatus::kOk, "ok"},
                                       {ShowStatus::kProblems, "problems"},
                                       {ShowStatus::kFailed, "failed"},
                                       {ShowStatus::kTimeout, "timeout"},
                                       {ShowStatus::kCrashed, "crashed"}};

}  // namespace

const char* StatusName(ShowStatus status) {
  for (const StatusText& s : kStatusNames) {
    if (s.status == status) return s.name;
  }
  return "failed";
}

std::optional<ShowStatus> StatusNamed(std::string_view name) {
  for (const StatusText& s : kStatusNames) {
    if (name == s.name) return s.status;
  }
  return std::nullopt;
}

std::string ManifestLine(const ManifestEntry& entry) {
  json line;
  line["path"] = entry.path;
  line["size"] = entry.size;
  line["sha256"] = entry.sha256;
  line["status"] = StatusName(entry.status);
  line["slides"] = entry.slides;
  line["problems"] = entry.problems;
  line["outputs"] = entry.outputs;
  // Rounds to milliseconds: 1.23456 is written as 1.235.
  line["seconds"] = std::round(entry.seconds * 1000.0) / 1000.0;
  line["error"] = entry.error.empty() ? json(nullptr) : json(entry.error);
  // Paths are bytes: a name that is not UTF-8 is written with U+FFFD rather
  // than making the whole line fail.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<ManifestEntry> ParseManifestLine(std::string_view text) {
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so is
  // refused on the next line.
  const json line = json::parse(text, nullptr, false);
  if (!line.is_object()) return std::nullopt;
  ManifestEntry entry;
  const auto str = [&](const char* key, std::string* into) {
    const auto it = line.find(key);
    if (it == line.end() || !it->is_string()) return false;
    *into = it->get<std::string>();
    return true;
  };
  std::string status;
  // These three are required, since a resumed batch matches on path and hash and needs the
  // verdict. The other fields keep their defaults when absent or of another type.
  if (!str("path", &entry.path) || !str("sha256", &entry.sha256) || !str("status", &status)) {
    return std::nullopt;
  }
  const std::optional<ShowStatus> named = StatusNamed(status);
  if (!named) return std::nullopt;
  entry.status = *named;
  if (const auto it = line.find("size"); it != line.end() && it->is_number_unsigned()) {
    entry.size = it->get<uint64_t>();
  }
  if (const auto it = line.find("slides"); it != line.end() && it->is_number_integer()) {
    entry.slides = it->get<int32_t>();
  }
  if (const auto it = line.find("problems"); it != line.end() && it->is_number_integer()) {
    entry.problems = it->get<int32_t>();
  }
  if (const auto it = line.find("seconds"); it != line.end() && it->is_number()) {
    entry.seconds = it->get<double>();
  }
  if (const auto it = line.find("outputs"); it != line.end() && it->is_array()) {
    for (const json& output : *it) {
      if (output.is_string()) entry.outputs.push_back(output.get<std::string>());
    }
  }
  // The result is ignored on purpose: a show without an error has null here, which leaves the text
  // empty.
  str("error", &entry.error);
  return entry;
}

std::vector<ManifestEntry> ReadManifest(const std::string& path, size_t* badLines) {
  std::vector<ManifestEntry> entries;
  if (badLines) *badLines = 0;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty text, so a missing manifest gives no entries and
  // no error.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  // Text after the last newline is not looked at, nor counted as bad. This matches Open, which
  // cuts such a tail off.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (std::optional<ManifestEntry> entry = ParseManifestLine(line)) {
      entries.push_back(std::move(*entry));
    } else if (badLines) {
      ++*badLines;
    }
  }
  return entries;
}

ManifestWriter::~ManifestWriter() { Close(); }

void ManifestWriter::Close() {
  if (fd_ >= 0) close(fd_);
  // Resetting the descriptor makes a second Close, such as the destructor's, do nothing.
  fd_ = -1;
}

namespace {

bool Failed(int number, std::string* error, int* cause) {
  *error = strerror(number);
  if (cause != nullptr) *cause = number;
  return false;
}

}  // namespace

bool ManifestWriter::Open(const std::string& path, bool truncate, std::string* error, int* cause) {
  Close();
  // Read access is needed for the search for the last newline. On a later failure in this method
  // the descriptor stays open until Close or the destructor.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
  if (fd_ < 0) return Failed(errno, error, cause);
  // Cut a last line that has no newline: its show is not done.
  struct stat info;
  if (fstat(fd_, &info) != 0) return Failed(errno, error, cause);
  off_t keep = info.st_size;
  char c = '\n';
  while (keep > 0 && pread(fd_, &c, 1, keep - 1) == 1 && c != '\n') --keep;
  // For "A\nB" the search steps back over "B" and keeps 2 of the 3 bytes; a file without a newline
  // is cut to nothing.
  if (keep != info.st_size && ftruncate(fd_, keep) != 0) return Failed(errno, error, cause);
  // The file is not opened in append mode, so the position has to be moved to the end by hand.
  if (lseek(fd_, keep, SEEK_SET) < 0) return Failed(errno, error, cause);
  size_ = keep;
  return true;
}

bool ManifestWriter::Append(const ManifestEntry& entry, std::string* error, int* cause) {
  const std::string line = ManifestLine(entry) + "\n";
  size_t done = 0;
  while (done < line.size()) {
    // One call may write only part of the line, so the loop goes on from `done`.
    const ssize_t n = write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before the clean-up, whose own calls may change errno. A write of 0 bytes sets no
      // errno and is reported as an I/O error, which also keeps the loop from running for ever.
      const int number = n < 0 ? errno : EIO;
      // What was written of the line goes again: the file ends with a whole
      // line. Should that fail too, nothing more is appended to the cut line.
      if (done > 0 && (ftruncate(fd_, size_) != 0 || lseek(fd_, size_, SEEK_SET) < 0)) Close();
      return Failed(number, error, cause);
    }
    done += static_cast<size_t>(n);
  }
  // Moved on only once the whole line is written, as a later failed Append cuts the file back to
  // this size.
  size_ += static_cast<off_t>(line.size());
  return true;
}

}  // namespace qsx::cli
