// Compound files (structured storage), read-only: what the show stream needs of
// them. Built on libgsf; no other folder sees its headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qsx::storage {

// True only when the file at `path` can be read and begins with the eight-byte
// compound-file signature (D0 CF 11 E0 A1 B1 1A E1). Anything else, a missing
// file included, is not a compound file.
bool IsCompoundFile(const char* path);

// Empty when compound files can be read here; otherwise why not (the library
// that reads them cannot be loaded).
std::string CompoundFilesUnavailable();

// One stream of an open compound file.
class CompoundStream {
 public:
  ~CompoundStream();
  CompoundStream(const CompoundStream&) = delete;
  CompoundStream& operator=(const CompoundStream&) = delete;

  // Length of the stream as its directory entry states it.
  uint64_t Size() const;
  // Reads up to `count` bytes starting at `offset` into `buffer` and answers how
  // many were delivered: fewer than asked at the end of the stream, and also
  // where the file's sector chain breaks off or a sector cannot be read (then
  // Failed() is true).
  size_t Read(uint64_t offset, uint8_t* buffer, size_t count);
  // Whether the last Read stopped short of the stream's end because of damage.
  bool Failed() const { return failed_; }

  struct Impl;
  explicit CompoundStream(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
  bool failed_ = false;
};

// An open compound file (its root storage).
class CompoundFile {
 public:
  // Opens the file read-only; null when it cannot be opened or its header,
  // allocation tables or directory cannot be read.
  static std::unique_ptr<CompoundFile> Open(const char* path);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // The stream called `name` directly under the root storage (names compare
  // without regard to ASCII case, as structured storage does); null when there
  // is none, or when that name belongs to a storage rather than a stream.
  std::unique_ptr<CompoundStream> OpenStream(const char* name) const;

  struct Impl;

 private:
  explicit CompoundFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qsx::storage
