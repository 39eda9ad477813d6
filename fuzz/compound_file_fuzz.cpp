// Container bytes of any shape, opened as a file: the compound-file layer finds
// the show stream and reads it (at its end, past its end, in pieces), and the
// show document loads the same file through its show stream.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/storage/compound_file.h"

namespace {

// An anonymous in-memory file with the input, reachable by path.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("compound_fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done == size) path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& Path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

void ReadStream(qsx::storage::CompoundStream& stream, uint64_t fileSize) {
  const uint64_t size = stream.Size();
  std::vector<uint8_t> piece(4096);
  // Whole, in pieces; a stream longer than its file cannot deliver that much.
  uint64_t offset = 0;
  while (offset < size && offset <= fileSize) {
    const size_t got = stream.Read(offset, piece.data(), piece.size());
    if (got > piece.size()) __builtin_trap();
    if (got == 0) break;
    offset += got;
  }
  // At and past the end nothing is delivered.
  if (stream.Read(size, piece.data(), piece.size()) != 0) __builtin_trap();
  if (stream.Read(size + 1, piece.data(), 1) != 0) __builtin_trap();
  if (size > 0) (void)stream.Read(size - 1, piece.data(), piece.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qsx;
  const MemoryFile file(data, size);
  if (file.Path().empty()) return 0;
  const char* path = file.Path().c_str();

  (void)storage::IsCompoundFile(path);
  if (auto root = storage::CompoundFile::Open(path)) {
    for (const char* name : {kShowStreamName, "quillsuite_main", "Other"}) {
      if (auto stream = root->OpenStream(name)) ReadStream(*stream, size);
    }
  }

  ShowDocument document;
  const uint16_t status = document.Load(path);
  if (status > kStatusNoMemory) __builtin_trap();
  if (status == kStatusLoaded) {
    if (!document.IsLoaded()) __builtin_trap();
    // A stream never yields more show data than its file holds.
    if (document.Data().size() > size) __builtin_trap();
    (void)document.GetPageCount(nullptr);
  }
  return 0;
}
