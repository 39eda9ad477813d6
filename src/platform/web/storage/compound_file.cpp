// Compound files in the page: the file's directory is checked against the
// same bounds as natively, then the page's compound-file reader (the `cfb`
// package, web/src/compound_calls.js) opens it and hands over the stream.
#include "platform/storage/compound_file.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

#include "platform/storage/compound_directory.h"

// clang-format off
// Opens the file at `path` of the module's file system; a handle, or -1.
EM_JS(int, qsx_cfb_open, (const char* path), {
  return Module.qsxCompound.open(UTF8ToString(path));
});
// The stream `name` directly under the root of file `file`: a handle, -1 when
// there is none or it is a storage.
EM_JS(int, qsx_cfb_stream, (int file, const char* name), {
  return Module.qsxCompound.stream(file, UTF8ToString(name));
});
// The size the stream's directory entry states, as a double (it may exceed
// 2^32).
EM_JS(double, qsx_cfb_size, (int stream), { return Module.qsxCompound.size(stream); });
// Copies up to `count` bytes from `offset`; answers how many there were.
EM_JS(int, qsx_cfb_read, (int stream, double offset, uint8_t* out, int count), {
  return Module.qsxCompound.read(stream, offset, out, count);
});
EM_JS(void, qsx_cfb_close, (int handle), { Module.qsxCompound.close(handle); });
// clang-format on

namespace qsx::storage {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool ReadAt(int fd, uint64_t offset, size_t count, uint8_t* out) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool IsCompoundFile(const char* path) {
  if (path == nullptr) return false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<uint8_t, kSignature.size()> head{};
  const bool read = ReadAt(fd, 0, head.size(), head.data());
  ::close(fd);
  return read && head == kSignature;
}

struct CompoundStream::Impl {
  int handle = -1;
  ~Impl() {
    if (handle >= 0) qsx_cfb_close(handle);
  }
};

struct CompoundFile::Impl {
  int handle = -1;
  ~Impl() {
    if (handle >= 0) qsx_cfb_close(handle);
  }
};

CompoundStream::CompoundStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundStream::~CompoundStream() = default;

uint64_t CompoundStream::Size() const {
  const double size = qsx_cfb_size(impl_->handle);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

size_t CompoundStream::Read(uint64_t offset, uint8_t* buffer, size_t count) {
  failed_ = false;
  const uint64_t size = Size();
  if (buffer == nullptr || offset >= size) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
  size_t done = 0;
  // In pieces that fit the call's int count.
  constexpr size_t kPiece = size_t{1} << 30;
  while (done < wanted) {
    const int n = static_cast<int>(std::min(kPiece, wanted - done));
    const int got =
        qsx_cfb_read(impl_->handle, static_cast<double>(offset + done), buffer + done, n);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    if (got < n) break;
  }
  // The reader delivers what the sector chains hold: less than the entry
  // states means the chain broke off.
  failed_ = done < wanted;
  return done;
}

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundFile::~CompoundFile() = default;

// The page's reader is part of the viewer.
std::string CompoundFilesUnavailable() { return {}; }

std::unique_ptr<CompoundFile> CompoundFile::Open(const char* path) {
  if (path == nullptr) return nullptr;
  try {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && info.st_size >= 0;
    const bool bounded =
        sized && DirectoryIsBounded(static_cast<uint64_t>(info.st_size),
                                    [fd](uint64_t offset, size_t count, uint8_t* out) {
                                      return ReadAt(fd, offset, count, out);
                                    });
    ::close(fd);
    if (!bounded) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->handle = qsx_cfb_open(path);
    if (impl->handle < 0) return nullptr;
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(impl)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CompoundStream> CompoundFile::OpenStream(const char* name) const {
  if (name == nullptr) return nullptr;
  const int handle = qsx_cfb_stream(impl_->handle, name);
  if (handle < 0) return nullptr;
  try {
    auto impl = std::make_unique<CompoundStream::Impl>();
    impl->handle = handle;
    return std::make_unique<CompoundStream>(std::move(impl));
  } catch (const std::bad_alloc&) {
    qsx_cfb_close(handle);
    return nullptr;
  }
}

}  // namespace qsx::storage
