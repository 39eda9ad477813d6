// The container of a show: a plain file whose bytes are the show, or a compound
// file whose stream (normally "Quillsuite_MAIN") directly under the root holds
// them. Which one a path holds is decided by the file's own header, not its name.
// Calling order: Open, GetSize, Read once, Close. Results: 1 success, 0 failure.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/storage/plain_file.h"

namespace qsx {

namespace storage {
class CompoundFile;
class CompoundStream;
}  // namespace storage

class ShowStream {
 public:
  // Why the last Open, GetSize or Read failed; for messages only.
  enum class Failure {
    kNone,
    kNoPath,              // null path, or a compound file asked for without a stream name
    kCannotOpen,          // the plain file cannot be opened: SystemError() holds errno
    kDamagedContainer,    // a compound file whose header or directory cannot be read
    kNoContainerLibrary,  // compound files cannot be read here (the library is missing)
    kNoStream,            // a compound file without the stream asked for
    kCannotRead,          // the bytes cannot be read, or fewer than asked were delivered
  };

  ShowStream();
  ~ShowStream();  // closes
  ShowStream(const ShowStream&) = delete;
  ShowStream& operator=(const ShowStream&) = delete;

  // Opens `path` read-only; a compound file's stream `streamName`.
  int32_t Open(const char* path, const char* streamName);
  // Reads `count` bytes from the start of the show into `buffer`; `bytesRead`
  // receives how many were delivered. A plain file answers 1 only when all were.
  // A compound stream that ends before `count` answers 1 with the smaller count;
  // one whose sectors cannot be read answers 0.
  int32_t Read(uint8_t* buffer, uint32_t count, uint32_t* bytesRead);
  // The length of the show in bytes. Wider than the show data can be, so that a
  // caller sees an oversized file as such instead of a truncated size.
  int32_t GetSize(uint64_t* size);
  // Releases whatever is open; always 1.
  int32_t Close();

  bool IsOpen() const { return file.IsOpen() || stream != nullptr; }
  // 1 after a compound file was chosen, 0 after a plain one (kept after Close).
  int32_t IsCompound() const { return isCompound; }
  Failure LastFailure() const { return failure; }
  int SystemError() const { return systemError; }

 private:
  storage::PlainFile file;  // the opened plain file, if any
  std::unique_ptr<storage::CompoundFile> storage;
  std::unique_ptr<storage::CompoundStream> stream;
  int32_t isCompound = 0;
  Failure failure = Failure::kNone;
  int systemError = 0;
};

}  // namespace qsx
