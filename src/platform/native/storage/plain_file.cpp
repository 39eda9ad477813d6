/*
 * Reads a file at caller-chosen offsets through one POSIX descriptor, fd_. Open comes first: while
 * fd_ is negative, Size fails and Read delivers nothing. Reopening or destroying the object closes
 * the previous descriptor. Open and Read leave errno values in error_, so a short Read is
 * explained there.
 */
#include "platform/storage/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qsx::storage {

PlainFile::~PlainFile() { Close(); }

bool PlainFile::Open(const char* path) {
  Close();
  error_ = 0;
  // Non-blocking open so that a FIFO without a writer cannot hang the load;
  // the descriptor goes back to blocking reads at once.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    error_ = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool PlainFile::Size(uint64_t* size) {
  if (fd_ < 0) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) {
    error_ = errno;
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

// Loops because pread may return less than asked; a result below count means end of file (error_
// is 0) or a failure (error_ is its errno).
size_t PlainFile::Read(uint64_t offset, uint8_t* buffer, size_t count) {
  if (fd_ < 0) return 0;
  size_t delivered = 0;
  while (delivered < count) {
    const ssize_t n =
        ::pread(fd_, buffer + delivered, count - delivered, static_cast<off_t>(offset + delivered));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : 0;
      break;
    }
    delivered += static_cast<size_t>(n);
  }
  return delivered;
}

void PlainFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace qsx::storage
