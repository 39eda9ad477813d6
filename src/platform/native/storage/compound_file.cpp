#include "platform/storage/compound_file.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "base/byte_reader.h"

namespace qsx::storage {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Reads go in large pieces; after a failure the rest of the piece is retried
// sector by sector so that the count delivered is exact.
constexpr size_t kReadPiece = 64 * 1024;
constexpr size_t kSectorPiece = 512;

void QuietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// gsf_init registers the library's types once per process; damaged files make
// libgsf print warnings, which a reader of untrusted files does not want.
void EnsureLibraryReady() {
  static const bool ready = [] {
    gsf_init();
    const auto levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"}) {
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(levels & ~G_LOG_LEVEL_ERROR), QuietLog,
                        nullptr);
    }
    return true;
  }();
  (void)ready;
}

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

bool NamesMatch(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

// Header fields and special sector numbers of a compound file.
enum HeaderField : uint32_t {
  kHeaderSize = 512,
  kSectorShiftAt = 0x1E,
  kFatSectorCountAt = 0x2C,
  kFirstDirectorySectorAt = 0x30,
  kFirstDifatSectorAt = 0x44,
  kDifatSectorCountAt = 0x48,
  kHeaderDifatAt = 0x4C,
  kHeaderDifatEntries = 109,
};
enum SectorNumber : uint32_t { kLastRegularSector = 0xFFFFFFFA };
enum DirectoryField : uint32_t {
  kDirectoryEntrySize = 128,
  kLeftSiblingAt = 0x44,
  kRightSiblingAt = 0x48,
  kChildAt = 0x4C,
};

// The file's sectors as the header lays them out, read through `input`.
class SectorReader {
 public:
  SectorReader(GsfInput* input, uint32_t shift) : input_(input), shift_(shift) {
    const gsf_off_t size = gsf_input_size(input);
    const uint64_t bytes = size < 0 ? 0 : static_cast<uint64_t>(size);
    // Sector n lies at (n + 1) << shift: the header takes the place of one.
    sectorCount_ = (bytes >> shift) == 0 ? 0 : (bytes >> shift) - 1;
  }
  uint32_t SectorSize() const { return 1u << shift_; }
  // Whole sectors in the file; a sector beyond them cannot be read.
  uint64_t Count() const { return sectorCount_; }
  bool Read(uint32_t sector, uint8_t* out) const {
    if (sector >= sectorCount_) return false;
    const auto at = static_cast<gsf_off_t>((uint64_t{sector} + 1) << shift_);
    return !gsf_input_seek(input_, at, G_SEEK_SET) &&
           gsf_input_read(input_, SectorSize(), out) != nullptr;
  }

 private:
  GsfInput* input_;
  uint32_t shift_;
  uint64_t sectorCount_ = 0;
};

// libgsf reads a directory by recursion over the links and sorts each storage's
// children by insertion, so a deep directory exhausts the stack and a wide one
// takes quadratic time. Directories beyond these are refused.
constexpr uint32_t kMaxDirectoryEntries = 4096;  // entries reached from the root
constexpr uint32_t kMaxDirectoryDepth = 1024;    // links on the way to an entry

// Whether libgsf can be given the directory: the root has no siblings, and
// following the sibling and child links of every entry from the root, no entry
// is met twice (libgsf leaks the entries of a directory that breaks either: a
// sibling of the root, a link back, two links to one entry), and the entries
// met and the depth stay within the bounds above.
// Links to entries that do not exist lead nowhere. Files whose header,
// allocation table or directory cannot be read are left to libgsf, which
// refuses them. Work and memory are bounded by the size of the file.
bool DirectoryIsBounded(GsfInput* input) {
  uint8_t header[kHeaderSize];
  if (gsf_input_seek(input, 0, G_SEEK_SET) ||
      gsf_input_read(input, kHeaderSize, header) == nullptr) {
    return true;
  }
  const ByteView head(header);
  const uint32_t shift = head.U16(kSectorShiftAt).value_or(0);
  if (shift < 7 || shift > 16) return false;  // sectors of 512 and 4096 bytes are the ones in use
  const SectorReader sectors(input, shift);
  const uint32_t perSector = sectors.SectorSize() / 4;
  std::vector<uint8_t> sector(sectors.SectorSize());
  const ByteView in(sector);  // what the last read put into `sector`

  // The allocation table: the sector numbers from the header, then those of
  // the chain of table-index sectors. No more table sectors are read than it
  // takes to describe every sector of the file.
  const uint64_t fatSectors = std::min<uint64_t>(head.U32(kFatSectorCountAt).value_or(0),
                                                 (sectors.Count() + perSector - 1) / perSector);
  std::vector<uint32_t> fatList;
  for (uint32_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i) {
    fatList.push_back(head.U32(kHeaderDifatAt + i * 4).value_or(0));
  }
  uint32_t difat = head.U32(kFirstDifatSectorAt).value_or(0);
  for (uint64_t n = 0, count = head.U32(kDifatSectorCountAt).value_or(0);
       n < count && fatList.size() < fatSectors; ++n) {
    if (!sectors.Read(difat, sector.data())) break;
    for (uint32_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i) {
      fatList.push_back(in.U32(i * 4).value_or(0));
    }
    difat = in.U32((perSector - 1) * 4).value_or(0);
  }
  std::vector<uint32_t> fat;
  for (uint32_t fatSector : fatList) {
    if (!sectors.Read(fatSector, sector.data())) break;
    for (uint32_t i = 0; i < perSector; ++i) fat.push_back(in.U32(i * 4).value_or(0));
  }

  // The links of the directory's entries, sector by sector along its chain,
  // which ends where it comes back to a sector it has passed.
  struct Links {
    std::array<uint32_t, 3> to;
  };
  std::vector<Links> links;
  std::vector<bool> passed(static_cast<size_t>(sectors.Count()), false);
  for (uint32_t next = head.U32(kFirstDirectorySectorAt).value_or(0);
       next < sectors.Count() && !passed[next] && sectors.Read(next, sector.data());
       next = next < fat.size() ? fat[next] : kLastRegularSector) {
    passed[next] = true;
    for (uint32_t e = 0; e < sectors.SectorSize() / kDirectoryEntrySize; ++e) {
      const uint64_t entry = uint64_t{e} * kDirectoryEntrySize;
      links.push_back(
          {{in.U32(entry + kLeftSiblingAt).value_or(0), in.U32(entry + kRightSiblingAt).value_or(0),
            in.U32(entry + kChildAt).value_or(0)}});
    }
  }
  if (links.empty()) return true;

  struct Pending {
    uint32_t entry;
    uint32_t depth;
  };
  for (uint32_t sibling : {links[0].to[0], links[0].to[1]}) {
    if (sibling < links.size()) return false;
  }
  std::vector<bool> met(links.size(), false);
  std::vector<Pending> pending{{0, 1}};
  met[0] = true;
  uint32_t reached = 1;
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    for (uint32_t link : links[at.entry].to) {
      if (link >= links.size()) continue;
      if (met[link] || ++reached > kMaxDirectoryEntries || at.depth + 1 > kMaxDirectoryDepth) {
        return false;
      }
      met[link] = true;
      pending.push_back({link, at.depth + 1});
    }
  }
  return true;
}

}  // namespace

bool IsCompoundFile(const char* path) {
  if (path == nullptr) return false;
  // Non-blocking, so that a FIFO without a writer cannot hold us up.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::array<uint8_t, kSignature.size()> head{};
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == head.size() && head == kSignature;
}

struct CompoundStream::Impl {
  std::unique_ptr<GsfInput, ObjectUnref> input;
};

struct CompoundFile::Impl {
  std::unique_ptr<GsfInput, ObjectUnref> source;
  std::unique_ptr<GsfInfile, ObjectUnref> root;
};

CompoundStream::CompoundStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundStream::~CompoundStream() = default;

uint64_t CompoundStream::Size() const {
  const gsf_off_t size = gsf_input_size(impl_->input.get());
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

size_t CompoundStream::Read(uint64_t offset, uint8_t* buffer, size_t count) {
  failed_ = false;
  const uint64_t size = Size();
  if (buffer == nullptr || offset >= size) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
  GsfInput* input = impl_->input.get();
  // gsf_input_seek answers TRUE on failure.
  if (gsf_input_seek(input, static_cast<gsf_off_t>(offset), G_SEEK_SET)) {
    failed_ = wanted > 0;
    return 0;
  }
  size_t done = 0;
  size_t piece = kReadPiece;
  while (done < wanted) {
    const size_t n = std::min(piece, wanted - done);
    if (gsf_input_read(input, n, buffer + done) != nullptr) {
      done += n;
      continue;
    }
    if (piece == kSectorPiece) break;
    // A failed read may have moved the position; go back and go finer.
    piece = kSectorPiece;
    if (gsf_input_seek(input, static_cast<gsf_off_t>(offset + done), G_SEEK_SET)) break;
  }
  failed_ = done < wanted;
  return done;
}

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::Open(const char* path) {
  if (path == nullptr) return nullptr;
  EnsureLibraryReady();
  try {
    auto impl = std::make_unique<Impl>();
    GError* error = nullptr;
    impl->source.reset(gsf_input_stdio_new(path, &error));
    if (error != nullptr) g_error_free(error);
    if (!impl->source) return nullptr;
    if (!DirectoryIsBounded(impl->source.get())) return nullptr;
    if (gsf_input_seek(impl->source.get(), 0, G_SEEK_SET)) return nullptr;
    error = nullptr;
    impl->root.reset(gsf_infile_msole_new(impl->source.get(), &error));
    if (error != nullptr) g_error_free(error);
    if (!impl->root) return nullptr;
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(impl)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CompoundStream> CompoundFile::OpenStream(const char* name) const {
  if (name == nullptr) return nullptr;
  GsfInfile* root = impl_->root.get();
  const int children = gsf_infile_num_children(root);
  for (int i = 0; i < children; ++i) {
    const char* childName = gsf_infile_name_by_index(root, i);
    if (childName == nullptr || !NamesMatch(childName, name)) continue;
    std::unique_ptr<GsfInput, ObjectUnref> child(gsf_infile_child_by_index(root, i));
    if (!child) return nullptr;
    // A storage answers its number of children; a stream answers -1.
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      return nullptr;
    }
    try {
      auto impl = std::make_unique<CompoundStream::Impl>();
      impl->input = std::move(child);
      return std::make_unique<CompoundStream>(std::move(impl));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace qsx::storage
