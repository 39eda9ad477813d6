/*
 * Assembles show data, compound files and temporary files for tests. Figure and Slide turn their
 * settings into bytes, ShowBuilder collects those bytes per table, and its Build lays everything
 * out in one pass. Deliberate damage is stored apart from the items and applied while writing, so
 * the remaining structure stays consistent. CutCompoundStream instead edits a finished compound
 * file in place, using the throwing Get and Set helpers for its fields.
 */
#include "support/show_builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "base/byte_reader.h"

namespace qsx::test {

void PutU16(Bytes& out, uint16_t v) { AppendU16(out, v); }

void PutU32(Bytes& out, uint32_t v) { AppendU32(out, v); }

void SetU16(Bytes& out, size_t at, uint16_t v) {
  if (!StoreU16(out, at, v)) throw std::out_of_range("SetU16 outside the bytes");
}

void SetU32(Bytes& out, size_t at, uint32_t v) {
  if (!StoreU32(out, at, v)) throw std::out_of_range("SetU32 outside the bytes");
}

uint16_t GetU16(const Bytes& in, size_t at) {
  const auto v = ByteView(in).U16(at);
  if (!v) throw std::out_of_range("GetU16 outside the bytes");
  return *v;
}

uint32_t GetU32(const Bytes& in, size_t at) {
  const auto v = ByteView(in).U32(at);
  if (!v) throw std::out_of_range("GetU32 outside the bytes");
  return *v;
}

namespace {

// Equals the prefix length Build writes: 4 signature, 4 offset, 4 single bytes and two 16-bit
// words. A change to the prefix must change this too.
constexpr uint32_t kDocumentArea = 16;
constexpr uint8_t kIndexEntries = 12;
// Sets only the order of the tables in the data; their index slots are chosen by id.
constexpr ShowTableId kTableOrder[] = {ShowTableId::kSlides, ShowTableId::kNamedFigures,
                                       ShowTableId::kFigures7, ShowTableId::kFigures8,
                                       ShowTableId::kFigures11};

}  // namespace

// The prefix takes 16 bytes and the zero filler 10, so the records start at byte 26.
Bytes Figure::Build() const {
  Bytes out(signature.begin(), signature.end());
  PutU32(out, 0);  // documentOffset: not read in figures
  out.push_back(productType);
  out.push_back(fileType);
  out.push_back(generation);
  out.push_back(0);  // minorVersion
  PutU16(out, protectionWord);
  PutU16(out, 0);
  out.resize(out.size() + 10, 0);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// Bytes other than the kind and the figure number stay zero. The number is stored low byte first:
// -2 is 0xFFFE, giving FE at byte 2 and FF at byte 3.
Slide& Slide::Entry(uint8_t kind, int16_t figureNumber) {
  const uint32_t length = SlideEntryLength(kind);
  if (length == 0) throw std::logic_error("Slide::Entry: kind above 11; use Raw()");
  const size_t at = entries_.size();
  entries_.resize(at + length, 0);
  entries_[at] = kind;
  entries_[at + 2] = static_cast<uint8_t>(figureNumber);
  entries_[at + 3] = static_cast<uint8_t>(static_cast<uint16_t>(figureNumber) >> 8);
  return *this;
}

Slide& Slide::Raw(Bytes bytes) {
  entries_.insert(entries_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes Slide::Build() const {
  Bytes out(kSlideEntriesOffset, 0);
  out[kSlideEndValueOffset] = endValue_;
  out[kSlideTypeOffset] = type_;
  out.insert(out.end(), entries_.begin(), entries_.end());
  if (end_) {
    // The end value sits at byte 2, the same place as the low byte of an entry's figure number.
    const Bytes endPosition = {0, 0, endValue_, 0};
    out.insert(out.end(), endPosition.begin(), endPosition.end());
  }
  return out;
}

ShowBuilder& ShowBuilder::AddSlideRecord(Bytes record) {
  tables_[ShowTableId::kSlides].items.push_back(std::move(record));
  return *this;
}

int32_t ShowBuilder::AddTableItem(ShowTableId table, Bytes item) {
  // Named items must go through AddNamedItem, which keeps a name for each of them; slides have
  // their own method.
  if (table == ShowTableId::kSlides || table == ShowTableId::kNamedFigures) {
    throw std::logic_error("AddTableItem: tables 7, 8 and 11 only");
  }
  auto& items = tables_[table].items;
  items.push_back(std::move(item));
  return static_cast<int32_t>(items.size() - 1);
}

int32_t ShowBuilder::AddFigure(ShowTableId table, const Figure& figure) {
  Bytes item(2, 0);
  const Bytes bytes = figure.Build();
  item.insert(item.end(), bytes.begin(), bytes.end());
  return AddTableItem(table, std::move(item));
}

// Item and name are appended together so that both lists stay in step. The size after the append
// is the item number, since Build puts the names item at 0: the first named item answers 1.
int32_t ShowBuilder::AddNamedItem(Bytes item, std::string name) {
  tables_[ShowTableId::kNamedFigures].items.push_back(std::move(item));
  names_.push_back(std::move(name));
  return static_cast<int32_t>(names_.size());
}

int32_t ShowBuilder::AddNamedFigure(const Figure& figure, int16_t link, std::string name) {
  // Two zero bytes and the link come first, so the figure starts at byte 4, not at byte 2 as in
  // AddFigure.
  Bytes item(2, 0);
  PutU16(item, static_cast<uint16_t>(link));
  const Bytes bytes = figure.Build();
  item.insert(item.end(), bytes.begin(), bytes.end());
  return AddNamedItem(std::move(item), std::move(name));
}

// Each name is a 16-bit length and its bytes, with no terminator. The names item's own name comes
// first, so position n in the list belongs to item n. An empty own name and "Logo" give 00 00,
// then 04 00 and four characters.
Bytes ShowBuilder::NamesItem() const {
  Bytes out;
  auto put = [&](const std::string& s) {
    PutU16(out, static_cast<uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  };
  put(namesOwnName_);
  for (const auto& name : names_) put(name);
  return out;
}

Bytes ShowBuilder::Build(Layout* layout) const {
  Bytes out(signature_.begin(), signature_.end());
  PutU32(out, documentOffset_.value_or(kDocumentArea));
  out.push_back(productType_);
  out.push_back(fileType_);
  out.push_back(1);  // majorVersion: not read in shows
  out.push_back(0);
  PutU16(out, protectionWord_);
  PutU16(out, 0);

  // Document area; the index is filled in once the tables are placed.
  PutU16(out, indexCount_);
  PutU16(out, indexSize_);
  const size_t indexAt = out.size();
  // All twelve 8-byte entries are reserved whatever IndexHeader says. The index starts at 20 and
  // the first table at 20 + 96 = 116; slots without a table stay zero.
  out.resize(out.size() + kIndexEntries * 8, 0);

  Layout placed;
  placed.documentArea = kDocumentArea;
  for (ShowTableId id : kTableOrder) {
    const auto found = tables_.find(id);
    // A table with no plan is still written, as a bare header with its index entry.
    const TablePlan empty;
    const TablePlan& plan = found == tables_.end() ? empty : found->second;
    // The named-figure table leads with the names item when it has anything.
    const Bytes names = id == ShowTableId::kNamedFigures ? NamesItem() : Bytes{};
    std::vector<const Bytes*> items;
    if (id == ShowTableId::kNamedFigures && !plan.items.empty()) items.push_back(&names);
    for (const Bytes& item : plan.items) items.push_back(&item);

    const uint32_t tableAt = static_cast<uint32_t>(out.size());
    placed.tables[id] = tableAt;
    SetU32(out, indexAt + static_cast<size_t>(id) * 8, tableAt);
    // Counts the names item too: two named figures make 3.
    const auto count = static_cast<int16_t>(items.size());
    PutU16(out, 0);
    PutU16(out, static_cast<uint16_t>(plan.count.value_or(count)));
    PutU16(out, static_cast<uint16_t>(plan.entrySize.value_or(8)));
    const size_t entriesAt = out.size();
    // Entries take 8 bytes each even when TableEntrySize states another size, so only the header
    // field is altered.
    out.resize(out.size() + items.size() * 8, 0);
    auto& starts = placed.items[id];
    for (size_t i = 0; i < items.size(); ++i) {
      const uint32_t itemAt = static_cast<uint32_t>(out.size());
      starts.push_back(itemAt);
      const auto key = static_cast<int32_t>(i);
      const auto offset = plan.offsets.find(key);
      const auto length = plan.lengths.find(key);
      // Item offsets count from the table's start. With two items, the 6-byte header and 16 bytes
      // of entries put the first at 22; if it has 5 bytes, the second is at 27. The override key
      // is the item's position, the names item being 0.
      SetU32(out, entriesAt + i * 8,
             offset != plan.offsets.end() ? offset->second : itemAt - tableAt);
      SetU32(
          out, entriesAt + i * 8 + 4,
          length != plan.lengths.end() ? length->second : static_cast<uint32_t>(items[i]->size()));
      out.insert(out.end(), items[i]->begin(), items[i]->end());
    }
  }
  // Must follow the table loop, which would otherwise overwrite these values with the real
  // offsets.
  for (const auto& [id, offset] : indexOverride_) SetU32(out, indexAt + size_t{id} * 8, offset);
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  // Layout reports where things were placed, regardless of overridden offsets or truncation.
  if (layout != nullptr) *layout = placed;
  return out;
}

// --- compound files ----------------------------------------------------------

Bytes WrapInCompoundFile(const Bytes& show, const std::string& streamName) {
  return WriteCompoundFile({{streamName, show}});
}

// Works by writing an end-of-chain mark into the FAT entry of the last kept sector; the
// directory's size field is left alone.
bool CutCompoundStream(Bytes& file, const std::string& streamName, uint32_t keepBytes) {
  // Compound-file header: sector shift at 0x1E, first directory sector at 0x30,
  // mini-stream cutoff at 0x38, the first 109 FAT sector numbers from 0x4C.
  if (file.size() < 512) return false;
  const uint32_t shift = GetU16(file, 0x1E);
  if (shift < 9 || shift > 16) return false;
  const uint32_t sectorSize = 1u << shift;
  const uint32_t perFatSector = sectorSize / 4;
  constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
  // The header fills the space of one sector, hence the + 1: with 512-byte sectors, sector 3
  // starts at 2048.
  auto sectorAt = [&](uint32_t sector) { return (size_t{sector} + 1) << shift; };
  // Answers the file position of a sector's FAT entry, or 0 when it cannot be found; 0 lies in the
  // header, so it is no real position. With 512-byte sectors, sector 300 is in FAT slot 2, entry
  // 44. Only the 109 FAT sectors listed in the header are consulted.
  auto fatEntryAt = [&](uint32_t sector) -> size_t {
    const uint32_t slot = sector / perFatSector;
    if (slot >= 109) return 0;
    const uint32_t fatSector = GetU32(file, 0x4C + size_t{slot} * 4);
    const size_t at = sectorAt(fatSector) + size_t{sector % perFatSector} * 4;
    return at + 4 <= file.size() ? at : 0;
  };
  auto next = [&](uint32_t sector) -> uint32_t {
    const size_t at = fatEntryAt(sector);
    return at == 0 ? kEndOfChain : GetU32(file, at);
  };
  const uint32_t cutoff = GetU32(file, 0x38);

  // Directory entries: 128 bytes, UTF-16 name, name length at 0x40, type at
  // 0x42 (2: stream), first sector at 0x74, size at 0x78.
  uint32_t found = kEndOfChain;
  uint32_t size = 0;
  // Values from 0xFFFFFFFA up are not ordinary sector numbers and end the walk; the guard stops a
  // chain that loops.
  for (uint32_t dir = GetU32(file, 0x30), guard = 0; dir < 0xFFFFFFFA && guard < 1024;
       dir = next(dir), ++guard) {
    for (uint32_t e = 0; e < sectorSize / 128; ++e) {
      const size_t at = sectorAt(dir) + size_t{e} * 128;
      if (at + 128 > file.size()) return false;
      const uint16_t nameBytes = GetU16(file, at + 0x40);
      // The stored name length is in bytes and includes the UTF-16 terminator: "AB" gives 6.
      if (file[at + 0x42] != 2 || nameBytes != (streamName.size() + 1) * 2) continue;
      bool same = true;
      for (size_t i = 0; i < streamName.size() && same; ++i) {
        same = file[at + i * 2] == static_cast<uint8_t>(streamName[i]) && file[at + i * 2 + 1] == 0;
      }
      if (same) {
        found = GetU32(file, at + 0x74);
        size = GetU32(file, at + 0x78);
      }
    }
  }
  // Streams below the cutoff live in the mini stream, whose chains are not in the FAT walked here.
  if (found == kEndOfChain || size < cutoff || keepBytes == 0 || keepBytes >= size) return false;
  uint32_t sector = found;
  // With 512-byte sectors and keepBytes 1000, one step reaches the second sector, so 1024 bytes
  // remain. A chain that ends early leaves the end mark in sector, for which fatEntryAt answers 0.
  for (uint32_t kept = sectorSize; kept < keepBytes; kept += sectorSize) sector = next(sector);
  const size_t at = fatEntryAt(sector);
  if (at == 0) return false;
  SetU32(file, at, kEndOfChain);
  return true;
}

// --- temporary files ---------------------------------------------------------

TempDir::TempDir() {
  // TMPDIR, else /tmp (on Windows the user's temporary folder). A new name is
  // taken only when no directory of that name existed.
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) throw std::runtime_error("no temporary directory");
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "qsx-test-%08x", static_cast<unsigned>(random()));
    const std::filesystem::path path = base / name;
    // True only when this call created the directory; an existing name or an error leads to
    // another attempt.
    if (std::filesystem::create_directory(path, error)) {
      // Forward slashes match the separator File adds.
      path_ = path.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = File(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace qsx::test
