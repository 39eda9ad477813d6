// Plain files of the Windows backend: the C runtime's files, opened in binary
// mode (text mode would turn CR/LF pairs into LF and stop at a ^Z byte).
#include "platform/storage/plain_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace qsx::storage {

PlainFile::~PlainFile() { Close(); }

bool PlainFile::Open(const char* path) {
  Close();
  error_ = 0;
  if (path == nullptr) {
    error_ = EINVAL;
    return false;
  }
  // Others may read the file while it is open, not write it.
  const int fd = ::_sopen(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYWR);
  if (fd < 0) {
    // The platform refuses to open a directory as a file (EACCES); say why.
    const int refused = errno;
    struct _stat64 info {};
    error_ = ::_stat64(path, &info) == 0 && (info.st_mode & _S_IFDIR) != 0 ? EISDIR : refused;
    return false;
  }
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
    error_ = (info.st_mode & _S_IFDIR) != 0 ? EISDIR : errno;
    ::_close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool PlainFile::Size(uint64_t* size) {
  if (fd_ < 0) return false;
  struct _stat64 info {};
  if (::_fstat64(fd_, &info) != 0 || info.st_size < 0) {
    error_ = errno;
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

size_t PlainFile::Read(uint64_t offset, uint8_t* buffer, size_t count) {
  if (fd_ < 0) return 0;
  if (offset > static_cast<uint64_t>(LLONG_MAX) ||
      ::_lseeki64(fd_, static_cast<long long>(offset), SEEK_SET) < 0) {
    error_ = errno;
    return 0;
  }
  size_t delivered = 0;
  while (delivered < count) {
    const unsigned ask = static_cast<unsigned>(std::min<size_t>(count - delivered, INT_MAX));
    const int n = ::_read(fd_, buffer + delivered, ask);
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
    ::_close(fd_);
    fd_ = -1;
  }
}

}  // namespace qsx::storage
