#include "platform/storage/compound_directory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_reader.h"

namespace qsx::storage {

namespace {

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

// The file's sectors as the header lays them out.
class SectorReader {
 public:
  SectorReader(uint64_t size, const FileReader& read, uint32_t shift) : read_(read), shift_(shift) {
    // Sector n lies at (n + 1) << shift: the header takes the place of one.
    sectorCount_ = (size >> shift) == 0 ? 0 : (size >> shift) - 1;
  }
  uint32_t SectorSize() const { return 1u << shift_; }
  // Whole sectors in the file; a sector beyond them cannot be read.
  uint64_t Count() const { return sectorCount_; }
  bool Read(uint32_t sector, uint8_t* out) const {
    if (sector >= sectorCount_) return false;
    return read_((uint64_t{sector} + 1) << shift_, SectorSize(), out);
  }

 private:
  const FileReader& read_;
  uint32_t shift_;
  uint64_t sectorCount_ = 0;
};

}  // namespace

bool DirectoryIsBounded(uint64_t size, const FileReader& read) {
  uint8_t header[kHeaderSize];
  if (size < kHeaderSize || !read(0, kHeaderSize, header)) return true;
  const ByteView head(header);
  const uint32_t shift = head.U16(kSectorShiftAt).value_or(0);
  if (shift < 7 || shift > 16) return false;  // sectors of 512 and 4096 bytes are the ones in use
  const SectorReader sectors(size, read, shift);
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

}  // namespace qsx::storage
