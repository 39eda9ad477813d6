// Plain files, read-only: what the show stream needs of a file whose bytes are
// the show. Errors keep the system's error number, for messages only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qsx::storage {

class PlainFile {
 public:
  PlainFile() = default;
  ~PlainFile();  // closes
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // Opens `path` for reading (closing what was open). False when it cannot be
  // opened or names a directory; Error() tells why. Opening never waits: a
  // FIFO without a writer opens (and then reads nothing) instead of hanging.
  bool Open(const char* path);
  bool IsOpen() const { return fd_ >= 0; }
  // The file's length in bytes; false when it cannot be had (Error() tells why).
  bool Size(uint64_t* size);
  // Reads up to `count` bytes from `offset` on into `buffer` and answers how
  // many were delivered: fewer than asked at the end of the file (Error() is
  // then 0) or where reading failed (Error() holds the reason).
  size_t Read(uint64_t offset, uint8_t* buffer, size_t count);
  void Close();

  // The error number of the last failure.
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace qsx::storage
