#include "document/show_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/storage/compound_file.h"

namespace qsx {

ShowStream::ShowStream() = default;
ShowStream::~ShowStream() { Close(); }

int32_t ShowStream::Open(const char* path, const char* streamName) {
  Close();  // a second Open must not leak what the first one opened
  failure = Failure::kNone;
  systemError = 0;
  if (path == nullptr) {
    failure = Failure::kNoPath;
    return 0;
  }
  // Paths are bytes here; there is no code page to convert them from.
  if (!storage::IsCompoundFile(path)) {
    isCompound = 0;
    // Non-blocking open so that a FIFO without a writer cannot hang the load;
    // the descriptor goes back to blocking reads at once.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      failure = Failure::kCannotOpen;
      systemError = errno;
      return 0;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      systemError = S_ISDIR(info.st_mode) ? EISDIR : errno;
      failure = Failure::kCannotOpen;
      ::close(fd);
      return 0;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = fd;
    return 1;
  }
  if (streamName == nullptr) {
    failure = Failure::kNoPath;
    return 0;
  }
  isCompound = 1;
  storage = storage::CompoundFile::Open(path);
  if (!storage) {
    failure = Failure::kDamagedContainer;
    return 0;
  }
  stream = storage->OpenStream(streamName);
  if (!stream) {
    failure = Failure::kNoStream;
    return 0;
  }
  return 1;
}

int32_t ShowStream::Read(uint8_t* buffer, uint32_t count, uint32_t* bytesRead) {
  uint32_t delivered = 0;
  if (bytesRead != nullptr) *bytesRead = 0;
  if (buffer == nullptr || count == 0) return 0;
  if (stream) {
    delivered = static_cast<uint32_t>(stream->Read(0, buffer, count));
    if (bytesRead != nullptr) *bytesRead = delivered;
    if (stream->Failed()) {
      failure = Failure::kCannotRead;
      return 0;
    }
    return 1;
  }
  if (file < 0) return 0;
  while (delivered < count) {
    const ssize_t n = ::pread(file, buffer + delivered, count - delivered, delivered);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      systemError = n < 0 ? errno : 0;
      break;
    }
    delivered += static_cast<uint32_t>(n);
  }
  if (bytesRead != nullptr) *bytesRead = delivered;
  if (delivered != count) {
    failure = Failure::kCannotRead;
    return 0;
  }
  return 1;
}

int32_t ShowStream::GetSize(uint64_t* size) {
  if (size == nullptr) return 0;
  if (stream) {
    *size = stream->Size();
    return 1;
  }
  if (file < 0) return 0;
  struct stat info {};
  if (::fstat(file, &info) != 0 || info.st_size < 0) {
    systemError = errno;
    return 0;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return 1;
}

int32_t ShowStream::Close() {
  stream.reset();
  storage.reset();
  if (file >= 0) {
    ::close(file);
    file = -1;
  }
  return 1;
}

}  // namespace qsx
