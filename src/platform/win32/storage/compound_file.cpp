// Compound files of the Windows backend: the platform's structured storage
// (ole32), opened read-only with the sharing the show stream asks for. As in
// every backend, only directories that keep the bounds of
// compound_directory.h are handed to it.
#include "platform/storage/compound_file.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/storage/compound_directory.h"
#include "platform/storage/plain_file.h"
#include "platform/win32/windows_api.h"

namespace qsx::storage {

struct CompoundStream::Impl {
  IStream* stream = nullptr;
  ~Impl() {
    if (stream != nullptr) stream->Release();
  }
};

struct CompoundFile::Impl {
  IStorage* storage = nullptr;
  ~Impl() {
    if (storage != nullptr) storage->Release();
  }
};

// ole32 is part of the platform: compound files can always be read.
std::string CompoundFilesUnavailable() { return {}; }

bool IsCompoundFile(const char* path) {
  const std::wstring wide = win32::WidePath(path);
  // Only S_OK is a compound file; S_FALSE, a missing file or any error is not.
  return !wide.empty() && StgIsStorageFile(wide.c_str()) == S_OK;
}

CompoundStream::CompoundStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundStream::~CompoundStream() = default;

uint64_t CompoundStream::Size() const {
  STATSTG stat{};
  if (impl_->stream->Stat(&stat, STATFLAG_NONAME) != S_OK) return 0;
  return stat.cbSize.QuadPart;
}

size_t CompoundStream::Read(uint64_t offset, uint8_t* buffer, size_t count) {
  failed_ = false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(std::min<uint64_t>(offset, INT64_MAX));
  if (impl_->stream->Seek(at, STREAM_SEEK_SET, nullptr) != S_OK) {
    failed_ = true;
    return 0;
  }
  size_t delivered = 0;
  while (delivered < count) {
    const ULONG ask = static_cast<ULONG>(std::min<size_t>(count - delivered, 1u << 30));
    ULONG got = 0;
    const HRESULT result = impl_->stream->Read(buffer + delivered, ask, &got);
    delivered += got;
    if (FAILED(result)) {
      failed_ = true;
      break;
    }
    if (got == 0) break;  // the end of the stream
  }
  return delivered;
}

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::Open(const char* path) {
  const std::wstring wide = win32::WidePath(path);
  if (wide.empty()) return nullptr;
  {
    PlainFile file;
    uint64_t size = 0;
    if (!file.Open(path) || !file.Size(&size)) return nullptr;
    const bool bounded =
        DirectoryIsBounded(size, [&file](uint64_t offset, size_t count, uint8_t* out) {
          return file.Read(offset, out, count) == count;
        });
    if (!bounded) return nullptr;
  }
  std::unique_ptr<Impl> impl(new (std::nothrow) Impl());
  if (!impl) return nullptr;
  if (StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                     &impl->storage) != S_OK ||
      impl->storage == nullptr) {
    impl->storage = nullptr;
    return nullptr;
  }
  return std::unique_ptr<CompoundFile>(new (std::nothrow) CompoundFile(std::move(impl)));
}

std::unique_ptr<CompoundStream> CompoundFile::OpenStream(const char* name) const {
  const std::wstring wide = win32::WidePath(name);
  if (wide.empty()) return nullptr;
  auto impl = std::unique_ptr<CompoundStream::Impl>(new (std::nothrow) CompoundStream::Impl());
  if (!impl) return nullptr;
  // A name that belongs to a storage is not found as a stream.
  if (impl_->storage->OpenStream(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 &impl->stream) != S_OK ||
      impl->stream == nullptr) {
    impl->stream = nullptr;
    return nullptr;
  }
  return std::unique_ptr<CompoundStream>(new (std::nothrow) CompoundStream(std::move(impl)));
}

}  // namespace qsx::storage
