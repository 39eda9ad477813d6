// A file a command writes: a path, or standard output for "-". Opening,
// writing and closing keep the system's reason for the first failure, so that
// the error line names it ("No space left on device"); a file whose writing
// failed is removed rather than left half written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/gdi/devices.h"

namespace qsx::cli {

// The name that stands for standard output.
inline constexpr char kStandardOutputName[] = "-";

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // closes; removes the file when its writing failed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool IsStandardOutput() const { return path_ == kStandardOutputName; }
  const std::string& Path() const { return path_; }

  bool Open();
  bool Write(const uint8_t* data, size_t size);
  // The open file, for writers of text (null before Open). What fails through
  // it is found by Close.
  // Flushes and closes (standard output is flushed only). False when any step
  // failed.
  bool Close();
  // The writer for the platform's PNG, PDF and SVG writers.
  gdi::ByteSink Sink();

  std::FILE* Stream() const { return file_; }

  // The system's text for the first failure ("" before one), and its number
  // (0 before one). A file that cannot be made for want of its folder is said
  // to want it: "the folder out does not exist".
  std::string Reason() const;
  int Error() const { return failed_ ? error_ : 0; }
  // Prints the failure's line, "qsx: PATH: REASON" or, on standard output,
  // "qsx: write error: REASON", and answers kExitFailure.
  int ReportFailure() const;

 private:
  void Fail(int error);

  std::string path_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
  bool failed_ = false;
  bool created_ = false;  // this object made the file: it removes it on failure
};

// Why `out` cannot be written into the folder it names, before anything is
// drawn: "the folder all does not exist", "all is not a folder"; nullopt when
// the folder is there (or `out` is standard output, or names none).
std::optional<std::string> OutputFolderProblem(const std::string& out);

// Flushes standard output now, as a line meant to be seen at once is; the
// system's reason for a failure is kept for FinishStandardOutput, whose own
// flush would then find nothing left to write and no reason to give.
void FlushStandardOutput();

// Standard output after the command's text was written to it: flushed, and
// any write error named ("qsx: write error: No space left on device").
// Answers kExitFailure after such an error, else `exitCode`; a command that
// failed already (`exitCode` nonzero) has said why, and no line is added.
int FinishStandardOutput(int exitCode);

}  // namespace qsx::cli
