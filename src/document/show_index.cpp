// Validating and indexing the show data: the prefixes, the index, the slide list
// and the figure tables. Every offset, count and length from the data is checked
// against it; what lies outside is absent and noted as a problem.
#include <algorithm>
#include <new>

#include "base/byte_reader.h"
#include "document/parsed_show.h"

namespace qsx {
namespace {

// Enough to tell what is wrong with a file; a crafted one could name far more.
constexpr size_t kProblemsKept = 1000;

}  // namespace

// Keeps reporting from failing its caller: past the cap, or without memory to store the entry, a
// problem is only counted, so stored and uncounted ones together still give the total.
void ParsedShow::AddProblem(const ShowProblem& problem) {
  if (problems_.size() >= kProblemsKept) {
    ++problemsNotKept_;
    return;
  }
  try {
    problems_.push_back(problem);
  } catch (const std::bad_alloc&) {
    ++problemsNotKept_;
  }
}

// Leaves the parsed prefix in prefix_ whatever the answer; ReadIndex later takes documentOffset
// from it, so this has to run first.
uint16_t ParsedShow::CheckFilePrefix() {
  const ByteView data(Data());
  prefix_ = FilePrefix::Parse(data.Bytes());
  if (data.Size() < FilePrefix::kSize) return kStatusNotAShow;
  const auto entryCount = data.U16(prefix_.documentOffset);
  // Widened to 64 bits before adding, so that an offset near the 32-bit limit cannot wrap round to
  // the start of the data.
  const auto entrySize = data.U16(uint64_t{prefix_.documentOffset} + 2);
  if (!prefix_.HasSignature() || prefix_.productType != kShowProductType ||
      prefix_.fileType != kShowFileType || !entryCount || *entryCount != kIndexEntryCount ||
      !entrySize || *entrySize != kIndexEntrySize) {
    return kStatusNotAShow;
  }
  // Tested last, so that kStatusEncrypted is answered only for data that otherwise has the marks
  // of a show.
  if (prefix_.protectionWord != 0) return kStatusEncrypted;
  return kStatusLoaded;
}

// Fills `figurePrefix` even when it rejects the figure. SlideRenderer passes its own prefix_ here
// just before playing and then reads majorVersion from it.
uint16_t ParsedShow::CheckFigurePrefix(const FigureEntry& figure, FilePrefix& figurePrefix) {
  const std::span<const uint8_t> bytes = figure.Bytes();
  figurePrefix = FilePrefix::Parse(bytes);
  if (bytes.size() < kFigureRecordsOffset) return kStatusNotAShow;
  if (!figurePrefix.HasSignature() || figurePrefix.productType != kFigureProductType ||
      figurePrefix.fileType != kFigureFileType) {
    return kStatusNotAShow;
  }
  if (figurePrefix.protectionWord != 0) return kStatusEncrypted;
  return kStatusLoaded;
}

// Answers 2 only when the index itself cannot be read. A table that cannot be located is noted by
// LocateTable and leaves the result at 1, so the other tables stay usable.
int32_t ParsedShow::ReadIndex() {
  const ByteView data(Data());
  const uint64_t at = uint64_t{prefix_.documentOffset} + kDocumentAreaHeaderSize;
  const auto bytes = data.Sub(at, kIndexSize);
  if (bytes.size() != kIndexSize) {
    AddProblem({ShowProblem::Kind::kIndexOutsideData, ShowTableId::kSlides, -1, at, kIndexSize});
    return 2;
  }
  // Must be filled before the loop below, because LocateTable reads each table's offset from
  // index_.
  index_.emplace();
  std::copy(bytes.begin(), bytes.end(), index_->begin());
  for (ShowTableId id : {ShowTableId::kSlides, ShowTableId::kNamedFigures, ShowTableId::kFigures11,
                         ShowTableId::kFigures7, ShowTableId::kFigures8}) {
    *TableField(id) = LocateTable(id);
  }
  return 1;
}

ShowTable ParsedShow::LocateTable(ShowTableId id) {
  const ByteView data(Data());
  ShowTable table;
  const ByteView indexView(std::span<const uint8_t>(index_->data(), index_->size()));
  // The id's numeric value is the position of its entry in the index, so renumbering ShowTableId
  // would read other tables' offsets.
  const uint32_t offset = *indexView.U32(uint64_t{static_cast<uint8_t>(id)} * kIndexEntrySize);
  if (!data.Contains(offset, kTableHeaderSize)) {
    AddProblem({ShowProblem::Kind::kTableOutsideData, id, -1, offset, kTableHeaderSize});
    return table;
  }
  // Points into the show data rather than to a copy, so the table is valid only as long as that
  // data stays in place.
  table.start = data.Data() + offset;
  table.count = *data.I16(uint64_t{offset} + 2);
  table.entrySize = *data.I16(uint64_t{offset} + 4);
  // Has to come before the unsigned conversions below: a count of -1 would turn into a huge number
  // there, and the room alone would decide.
  if (table.count < 0) {
    AddProblem({ShowProblem::Kind::kBadTableCount, id, -1, offset, kTableHeaderSize});
    return table;
  }
  // The layout of entries of any other size is not known.
  if (table.entrySize != kTableEntrySize) {
    AddProblem({ShowProblem::Kind::kBadEntrySize, id, -1, offset, kTableHeaderSize});
    return table;
  }
  // Whole entries that fit between the header and the end of the data. The Contains check above
  // keeps the subtraction from going below zero. With room for 3 entries and a count of 5,
  // usableCount becomes 3 and the problem names item 3, the first that does not fit.
  const uint64_t room = (data.Size() - offset - kTableHeaderSize) / kTableEntrySize;
  table.usableCount = static_cast<int16_t>(std::min<uint64_t>(room, uint64_t(table.count)));
  if (table.usableCount < table.count) {
    AddProblem({ShowProblem::Kind::kEntriesOutsideData, id, table.usableCount, offset,
                kTableHeaderSize + uint64_t(table.count) * kTableEntrySize});
  }
  return table;
}

namespace {

struct Item {
  uint64_t offset;  // from the start of the show data
  uint32_t length;
};

// Item `i` of a located table (i < usableCount, so its entry is inside the data).
Item ItemOf(const ByteView& data, const ShowTable& table, int32_t i) {
  // Item offsets in the entries count from the start of their table, so the table's own offset is
  // added to each.
  const uint64_t tableOffset = static_cast<uint64_t>(table.start - data.Data());
  const uint64_t entry = tableOffset + kTableHeaderSize + uint64_t(i) * kTableEntrySize;
  // The sum is 64 bits wide: table offset 0x100 plus item offset 0xFFFFFFFF gives 0x1000000FF,
  // which the callers' Contains check refuses, where 32 bits would wrap to 0xFF.
  return {tableOffset + *data.U32(entry), *data.U32(entry + 4)};
}

}  // namespace

// Adds a record for each usable entry, even one whose bytes lie outside the data, so that a
// slide's index stays its table position; DrawSlide refuses those not marked present.
int32_t ParsedShow::BuildSlideList() {
  const ByteView data(Data());
  const ShowTable& table = slideTable_;
  try {
    slides_.reserve(static_cast<size_t>(table.usableCount));
  } catch (const std::bad_alloc&) {
    return 2;
  }
  for (int32_t i = 0; i < table.usableCount; ++i) {
    const Item item = ItemOf(data, table, i);
    SlideRecord slide;
    if (data.Contains(item.offset, item.length)) {
      slide.bytes = data.Sub(item.offset, item.length);
      slide.present = true;
    } else {
      AddProblem(
          {ShowProblem::Kind::kItemOutsideData, ShowTableId::kSlides, i, item.offset, item.length});
    }
    slides_.push_back(slide);
  }
  return 1;
}

// Null means that memory ran out; a table without usable figures gives an empty list. Bad items
// still take a place, so positions keep matching item numbers: 4 usable named items give positions
// 0 to 2 for items 1 to 3.
std::unique_ptr<FigureList> ParsedShow::BuildFigureTable(ShowTableId id) {
  const ByteView data(Data());
  const bool named = id == ShowTableId::kNamedFigures;
  const ShowTable& table = *TableField(id);
  const uint32_t figureOffset = named ? kNamedItemFigureOffset : kTableItemFigureOffset;
  std::unique_ptr<FigureList> list;
  try {
    list = std::make_unique<FigureList>();
    // Reserving here, inside the try, means that push_back below never has to allocate.
    list->reserve(static_cast<size_t>(table.usableCount));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Item 0 of the named-figure table holds the names, not a figure.
  for (int32_t i = named ? 1 : 0; i < table.usableCount; ++i) {
    const Item item = ItemOf(data, table, i);
    FigureEntry entry;
    if (!data.Contains(item.offset, item.length)) {
      AddProblem({ShowProblem::Kind::kItemOutsideData, id, i, item.offset, item.length});
    } else if (item.length < figureOffset) {
      AddProblem({ShowProblem::Kind::kItemTooShort, id, i, item.offset, item.length});
    } else {
      // The figure ends where its item ends.
      entry.data = data.Data() + item.offset + figureOffset;
      // Cannot wrap, since shorter items were turned away above; an item of exactly figureOffset
      // bytes gives a figure of length 0.
      entry.length = item.length - figureOffset;
      if (named) entry.link = *data.I16(item.offset + kNamedItemLinkOffset);
    }
    list->push_back(entry);
  }
  return list;
}

// Item 0 is a run of names, each a 16-bit length followed by that many bytes. A length of 3 at
// offset 0 puts the name at 2 to 4 and the next length at 5. Reading stops at the first name that
// does not fit, so the result can hold fewer names than there are figures.
std::vector<std::string> ParsedShow::FigureNames() const {
  std::vector<std::string> names;
  const ShowTable& table = namedFigureTable_;
  if (table.start == nullptr || table.usableCount < 1) return names;
  const ByteView data(Data());
  const Item names0 = ItemOf(data, table, 0);
  const ByteView item(data.Sub(names0.offset, names0.length));
  try {
    for (uint64_t at = 0; names.size() < static_cast<size_t>(table.usableCount);) {
      const auto length = item.U16(at);
      if (!length || !item.Contains(at + 2, *length)) break;
      const auto bytes = item.Sub(at + 2, *length);
      names.emplace_back(bytes.begin(), bytes.end());
      at += 2 + uint64_t{*length};
    }
  } catch (const std::bad_alloc&) {
    // The names found so far serve.
  }
  return names;
}

std::unique_ptr<FigureList> ParsedShow::BuildNamedFigureTable() {
  return BuildFigureTable(ShowTableId::kNamedFigures);
}

}  // namespace qsx
