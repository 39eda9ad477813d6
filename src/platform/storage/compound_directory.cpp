#include "platform/storage/compound_directory.h"

#include <algorithm>
#include <array>
#include <vector>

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

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The file's sectors as the header lays them out.
class SectorReader {
 public:
  SectorReader(uint64_t size, const FileReader& read, uint32_t shift) : read_(read), shift_(shift) {
    // Sector n lies at (n + 1) << shift: the header takes the place of one.
    count_ = (size >> shift) == 0 ? 0 : (size >> shift) - 1;
  }
  uint32_t SectorSize() const { return 1u << shift_; }
  uint64_t Count() const { return count_; }
  bool Read(uint32_t sector, uint8_t* out) const {
    if (sector >= count_) return false;
    return read_((uint64_t{sector} + 1) << shift_, SectorSize(), out);
  }

 private:
  const FileReader& read_;
  uint32_t shift_;
  uint64_t count_ = 0;
};

}  // namespace

bool DirectoryIsBounded(uint64_t size, const FileReader& read) {
  uint8_t header[kHeaderSize];
  if (size < kHeaderSize || !read(0, kHeaderSize, header)) return true;
  const uint32_t shift =
      static_cast<uint32_t>(header[kSectorShiftAt] | (header[kSectorShiftAt + 1] << 8));
  if (shift < 7 || shift > 16) return false;  // sectors of 512 and 4096 bytes are the ones in use
  const SectorReader sectors(size, read, shift);
  const uint32_t perSector = sectors.SectorSize() / 4;
  std::vector<uint8_t> sector(sectors.SectorSize());
  // The allocation table: the sector numbers from the header, then those of
  // the chain of table-index sectors. No more table sectors are read than it
  // takes to describe every sector of the file.
  const uint64_t fatSectors = std::min<uint64_t>(GetU32(header + kFatSectorCountAt),
                                                 (sectors.Count() + perSector - 1) / perSector);
  std::vector<uint32_t> fatList;
  for (uint32_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i) {
    fatList.push_back(GetU32(header + kHeaderDifatAt + i * 4));
  }
  uint32_t difat = GetU32(header + kFirstDifatSectorAt);
  for (uint64_t n = 0, count = GetU32(header + kDifatSectorCountAt);
       n < count && fatList.size() < fatSectors; ++n) {
    if (!sectors.Read(difat, sector.data())) break;
    for (uint32_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i) {
      fatList.push_back(GetU32(sector.data() + i * 4));
    }
    difat = GetU32(sector.data() + (perSector - 1) * 4);
  }
  std::vector<uint32_t> fat;
  for (uint32_t fatSector : fatList) {
    if (!sectors.Read(fatSector, sector.data())) break;
    for (uint32_t i = 0; i < perSector; ++i) fat.push_back(GetU32(sector.data() + i * 4));
  }
  // The links of the directory's entries, sector by sector along its chain,
  // which ends where it comes back to a sector it has passed.
  struct Links {
    std::array<uint32_t, 3> to;
  };
  std::vector<Links> links;
  std::vector<bool> passed(static_cast<size_t>(sectors.Count()), false);
  for (uint32_t next = GetU32(header + kFirstDirectorySectorAt);
       next < sectors.Count() && !passed[next] && sectors.Read(next, sector.data());
       next = next < fat.size() ? fat[next] : kLastRegularSector) {
    passed[next] = true;
    for (uint32_t e = 0; e < sectors.SectorSize() / kDirectoryEntrySize; ++e) {
      const uint8_t* entry = sector.data() + e * kDirectoryEntrySize;
      links.push_back({{GetU32(entry + kLeftSiblingAt), GetU32(entry + kRightSiblingAt),
                        GetU32(entry + kChildAt)}});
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
