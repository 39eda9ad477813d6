// Show data for tests, written the way a case reads:
//
//   ShowBuilder show;
//   const int32_t logo = show.AddFigure(ShowTableId::kFigures7, Figure(records));
//   show.AddSlide(Slide().Figure7(logo).Entry(kEntryKind3));
//   TempDir dir;
//   const std::string path = dir.Write("demo.qsx", show.Build());
//
// Layout written: the 16-byte file prefix; the document area (12, 8 and the
// twelve-entry index) at offset 16; then the slide table, the named-figure table
// and tables 7, 8 and 11, each a header, its entries and its items. The knobs
// below break any part of it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/figure_entry.h"
#include "document/file_prefix.h"
#include "document/slide_entries.h"

namespace qsx::test {

using Bytes = std::vector<uint8_t>;

// An embedded figure: its prefix, 10 bytes not read, then its drawing records.
struct Figure {
  explicit Figure(Bytes records = {}, uint8_t generation = kFormat2Records)
      : records(std::move(records)), generation(generation) {}
  Figure& Generation(uint8_t g) {
    generation = g;
    return *this;
  }
  Figure& Protection(uint16_t word) {
    protectionWord = word;
    return *this;
  }
  Figure& Product(uint8_t type) {
    productType = type;
    return *this;
  }
  Figure& FileType(uint8_t type) {
    fileType = type;
    return *this;
  }
  Figure& Signature(std::array<uint8_t, 4> s) {
    signature = s;
    return *this;
  }
  Bytes Build() const;

  Bytes records;
  uint8_t generation;
  uint16_t protectionWord = 0;
  uint8_t productType = kFigureProductType;
  uint8_t fileType = kFigureFileType;
  std::array<uint8_t, 4> signature = FilePrefix::kSignature;
};

// A slide record: end value, type, and its entry list, closed by a position
// whose byte 2 is the end value (unless WithoutEnd()).
class Slide {
 public:
  explicit Slide(uint8_t type = kFigureSlideType) : type_(type) {}
  Slide& Type(uint8_t type) {
    type_ = type;
    return *this;
  }
  Slide& EndValue(uint8_t value) {
    endValue_ = value;
    return *this;
  }
  // An entry of `kind` (its length by kind) with `figureNumber` at bytes 2-3.
  Slide& Entry(uint8_t kind, int16_t figureNumber = 0);
  Slide& Named(int16_t item) { return Entry(kEntryNamedFigure, item); }
  Slide& Figure7(int16_t position) { return Entry(kEntryFigure7, position); }
  Slide& Figure8(int16_t position) { return Entry(kEntryFigure8, position); }
  Slide& Figure11(int16_t position) { return Entry(kEntryFigure11, position); }
  // Bytes put into the entry list as they are (a kind above 11, a cut entry).
  Slide& Raw(Bytes bytes);
  // No end position after the last entry: the list runs to the record's end.
  Slide& WithoutEnd() {
    end_ = false;
    return *this;
  }
  Bytes Build() const;

  // Chosen so that it meets no figure number a test is likely to use; an entry
  // whose byte 2 (low byte of its figure number) equals the end value ends the
  // list before it, as in any show (figure number -2 does with this default).
  static constexpr uint8_t kDefaultEndValue = 0xFE;

 private:
  uint8_t type_;
  uint8_t endValue_ = kDefaultEndValue;
  bool end_ = true;
  Bytes entries_;
};

class ShowBuilder {
 public:
  ShowBuilder& AddSlide(const Slide& slide) { return AddSlideRecord(slide.Build()); }
  ShowBuilder& AddSlideRecord(Bytes record);
  // Appends a figure to table 7, 8 or 11; answers its list position.
  int32_t AddFigure(ShowTableId table, const Figure& figure);
  // Appends an item of any bytes (the 2 bytes before the figure included).
  int32_t AddTableItem(ShowTableId table, Bytes item);
  // Appends a named figure with its link; answers its item number (1, 2, ...).
  int32_t AddNamedFigure(const Figure& figure, int16_t link = 0, std::string name = {});
  int32_t AddNamedItem(Bytes item, std::string name = {});
  // The name of item 0, the names item itself (empty unless set).
  ShowBuilder& NamesItemName(std::string name) {
    namesOwnName_ = std::move(name);
    return *this;
  }

  // --- knobs that break the show ------------------------------------------
  ShowBuilder& Signature(std::array<uint8_t, 4> s) {
    signature_ = s;
    return *this;
  }
  ShowBuilder& ProductType(uint8_t t) {
    productType_ = t;
    return *this;
  }
  ShowBuilder& FileType(uint8_t t) {
    fileType_ = t;
    return *this;
  }
  ShowBuilder& ProtectionWord(uint16_t w) {
    protectionWord_ = w;
    return *this;
  }
  // The documentOffset written into the prefix (the area stays at offset 16).
  ShowBuilder& DocumentOffset(uint32_t offset) {
    documentOffset_ = offset;
    return *this;
  }
  ShowBuilder& IndexHeader(uint16_t count, uint16_t size) {
    indexCount_ = count;
    indexSize_ = size;
    return *this;
  }
  // Index entry `id` (0 to 11) written with this table offset.
  ShowBuilder& IndexEntry(uint8_t id, uint32_t offset) {
    indexOverride_[id] = offset;
    return *this;
  }
  ShowBuilder& TableOffset(ShowTableId t, uint32_t offset) {
    return IndexEntry(static_cast<uint8_t>(t), offset);
  }
  ShowBuilder& TableCount(ShowTableId t, int16_t count) {
    tables_[t].count = count;
    return *this;
  }
  ShowBuilder& TableEntrySize(ShowTableId t, int16_t size) {
    tables_[t].entrySize = size;
    return *this;
  }
  ShowBuilder& ItemOffset(ShowTableId t, int32_t item, uint32_t offset) {
    tables_[t].offsets[item] = offset;
    return *this;
  }
  ShowBuilder& ItemLength(ShowTableId t, int32_t item, uint32_t length) {
    tables_[t].lengths[item] = length;
    return *this;
  }
  // Cuts the built data to `size` bytes.
  ShowBuilder& TruncateTo(size_t size) {
    truncate_ = size;
    return *this;
  }

  // Where the last Build put things, from the start of the data.
  struct Layout {
    uint32_t documentArea = 0;
    std::map<ShowTableId, uint32_t> tables;
    std::map<ShowTableId, std::vector<uint32_t>> items;  // item starts
  };
  Bytes Build(Layout* layout = nullptr) const;

 private:
  struct TablePlan {
    std::vector<Bytes> items;
    std::optional<int16_t> count;
    std::optional<int16_t> entrySize;
    std::map<int32_t, uint32_t> offsets;
    std::map<int32_t, uint32_t> lengths;
  };
  Bytes NamesItem() const;

  std::array<uint8_t, 4> signature_ = FilePrefix::kSignature;
  uint8_t productType_ = kShowProductType;
  uint8_t fileType_ = kShowFileType;
  uint16_t protectionWord_ = 0;
  std::optional<uint32_t> documentOffset_;
  uint16_t indexCount_ = 12;
  uint16_t indexSize_ = 8;
  std::map<uint8_t, uint32_t> indexOverride_;
  std::map<ShowTableId, TablePlan> tables_;
  std::vector<std::string> names_;  // of named items 1, 2, ...
  std::string namesOwnName_;
  std::optional<size_t> truncate_;
};

// Show bytes as the stream `streamName` of a compound file (written by libgsf;
// in the Windows build by the platform's structured storage).
Bytes WrapInCompoundFile(const Bytes& show, const std::string& streamName = "Quillsuite_MAIN");

// A compound file of several entries: "name" is a stream under the root,
// "dir/name" a stream in storage "dir"; `storage` makes the entry an (empty)
// storage instead of a stream.
struct CompoundEntry {
  std::string path;
  Bytes data;
  bool storage = false;
};
Bytes WriteCompoundFile(const std::vector<CompoundEntry>& entries);

// Ends the sector chain of stream `streamName` (directly under the root) after
// the sector holding byte `keepBytes - 1`, so that the stream delivers fewer
// bytes than its directory entry states. The stream must be at least 4096
// bytes (kept in the big sectors). False when it cannot be done.
bool CutCompoundStream(Bytes& file, const std::string& streamName, uint32_t keepBytes);

// A temporary directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the directory (not created).
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to `name` and answers its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string path_;
};

// Little-endian fields of the bytes of cases: Put appends, Set overwrites, Get
// reads. Set and Get outside the bytes throw std::out_of_range, which fails the
// test that asked.
void PutU16(Bytes& out, uint16_t v);
void PutU32(Bytes& out, uint32_t v);
void SetU16(Bytes& out, size_t at, uint16_t v);
void SetU32(Bytes& out, size_t at, uint32_t v);
uint16_t GetU16(const Bytes& in, size_t at);
uint32_t GetU32(const Bytes& in, size_t at);

}  // namespace qsx::test
