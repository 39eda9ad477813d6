/*
 * Writes bytes to a named file or to standard output, keeps the first error and removes a file
 * whose writing failed. Opening happens on the first write at the latest, and Close tells whether
 * all of it arrived. For standard output, failed flushes are remembered until FinishStandardOutput
 * turns them into the exit status.
 */
#include "cli/output_file.h"

#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "cli/command.h"
#include "cli/progress.h"

namespace qsx::cli {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

// Reports nothing, so callers that need the outcome call Close first. Standard output is left open
// for others.
OutputFile::~OutputFile() {
  if (file_ != nullptr && !IsStandardOutput()) std::fclose(file_);
  if (failed_ && created_) std::remove(path_.c_str());
}

// Later errors often only follow from the first, so that one is kept for Reason.
void OutputFile::Fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

bool OutputFile::Open() {
  if (file_ != nullptr) return !failed_;
  if (IsStandardOutput()) {
    file_ = stdout;
#if defined(_WIN32)
    // The bytes of a PNG or PDF, not text: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return true;
  }
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) {
    Fail(errno);
    return false;
  }
  created_ = true;
  return true;
}

bool OutputFile::Write(const uint8_t* data, size_t size) {
  if (failed_ || (file_ == nullptr && !Open())) return false;
  if (std::fwrite(data, 1, size, file_) != size) {
    // errno may be unset after a short write; EIO then stands in, so that a failure has a nonzero
    // error.
    Fail(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool OutputFile::Close() {
  // Nothing was written yet: opening and closing still creates the empty file. To be called once,
  // after the last write.
  if (file_ == nullptr) return !failed_ && Open() && Close();
  if (IsStandardOutput()) {
    if (std::fflush(file_) != 0) Fail(errno != 0 ? errno : EIO);
    return !failed_;
  }
  // A write through Stream() that failed left the stream's error flag; the
  // flush meets the same cause again.
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail(errno != 0 ? errno : EIO);
  std::FILE* file = file_;
  errno = 0;
  if (std::fclose(file) != 0) Fail(errno != 0 ? errno : EIO);
  file_ = nullptr;
  // Removed after fclose, and created_ is cleared so that the destructor does not remove it again.
  if (failed_ && created_) std::remove(path_.c_str());
  created_ = false;
  return !failed_;
}

gdi::ByteSink OutputFile::Sink() {
  // The sink holds `this` and must not outlive the OutputFile.
  return [this](const uint8_t* data, size_t size) { return Write(data, size); };
}

std::string OutputFile::Reason() const {
  if (!failed_) return "";
  // For a file being created, ENOENT points at its folder, so the missing folder is named if that
  // is the cause.
  if (error_ == ENOENT && !IsStandardOutput()) {
    if (const auto problem = OutputFolderProblem(path_)) return *problem;
  }
  return std::strerror(error_);
}

int OutputFile::ReportFailure() const {
  Progress::ClearLine();
  const std::string reason = failed_ ? Reason() : "cannot be written";
  if (IsStandardOutput()) {
    std::fprintf(stderr, "qsx: write error: %s\n", reason.c_str());
  } else {
    std::fprintf(stderr, "qsx: %s: %s\n", path_.c_str(), reason.c_str());
  }
  return kExitFailure;
}

std::optional<std::string> OutputFolderProblem(const std::string& out) {
  if (out == kStandardOutputName) return std::nullopt;
  const size_t slash = out.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // "out/a.png" gives "out", and "/a.png" gives the root, not an empty name.
  const std::string folder = slash == 0 ? "/" : out.substr(0, slash);
  // A folder named by a pattern differs from slide to slide.
  if (folder.find('%') != std::string::npos) return std::nullopt;
  std::error_code error;
  // A folder whose status cannot be read for another reason is not reported here; opening the file
  // will tell.
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return "the folder " + folder + " does not exist";
  }
  if (!error && status.type() != std::filesystem::file_type::directory) {
    return folder + " is not a folder";
  }
  return std::nullopt;
}

namespace {
int standardOutputError = 0;  // the first failure of an earlier flush
}  // namespace

void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 && standardOutputError == 0) {
    standardOutputError = errno != 0 ? errno : EIO;
  }
}

int FinishStandardOutput(int exitCode) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // The earlier failure wins over this flush's. It is noticed even if this flush succeeds, as the
  // stream's error flag stays set.
  const int error = standardOutputError != 0 ? standardOutputError : errno;
  // A command that failed has said why in its own line.
  if ((flushed && !std::ferror(stdout)) || exitCode != kExitOk) return exitCode;
  Progress::ClearLine();
  std::fprintf(stderr, "qsx: write error: %s\n",
               error != 0 ? std::strerror(error) : "standard output cannot be written");
  return kExitFailure;
}

}  // namespace qsx::cli
