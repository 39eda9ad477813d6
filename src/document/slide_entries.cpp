/*
 * Turns a slide record into a sequence of entries without copying: each SlideEntry views the
 * record's own bytes. The walk's constructor reads the header first, because both the figure
 * numbers and the end test depend on it. Each Next then gets a length from the kind byte, checks
 * that it fits, fills the entry and looks ahead for the end.
 */
#include "document/slide_entries.h"

#include <array>

#include "base/byte_reader.h"

namespace qsx {
namespace {

// Indexed by kind, so a new kind needs its length here and kLastEntryKind raised. No length may be
// 0, since Next takes 0 for an unknown kind.
constexpr std::array<uint8_t, kLastEntryKind + 1> kEntryLengths = {
    8,  // 0
    4,  // 1
    5,  // 2: named figure
    6,  // 3
    5,  // 4
    4,  // 5
    4,  // 6
    5,  // 7: figure table 7
    5,  // 8: figure table 8
    5,  // 9
    5,  // 10
    4,  // 11: figure table 11
};

}  // namespace

uint32_t SlideEntryLength(uint8_t kind) { return kind <= kLastEntryKind ? kEntryLengths[kind] : 0; }

bool EntryFigureTable(uint8_t kind, ShowTableId* table) {
  ShowTableId id;
  switch (kind) {
    case kEntryNamedFigure:
      id = ShowTableId::kNamedFigures;
      break;
    case kEntryFigure7:
      id = ShowTableId::kFigures7;
      break;
    case kEntryFigure8:
      id = ShowTableId::kFigures8;
      break;
    case kEntryFigure11:
      id = ShowTableId::kFigures11;
      break;
    default:
      return false;
  }
  // A null table lets a caller ask only whether the kind draws.
  if (table != nullptr) *table = id;
  return true;
}

SlideHeader SlideHeader::Read(std::span<const uint8_t> record) {
  SlideHeader h;
  if (record.size() > kSlideEndValueOffset) h.endValue = record[kSlideEndValueOffset];
  if (record.size() > kSlideTypeOffset) h.slideType = record[kSlideTypeOffset];
  return h;
}

SlideEntryWalk::SlideEntryWalk(std::span<const uint8_t> record)
    : record_(record), header_(SlideHeader::Read(record)) {}

bool SlideEntryWalk::Next(SlideEntry& entry) {
  if (end_ != EndReason::kNotEnded) return false;
  if (pending_ != EndReason::kNotEnded) {
    end_ = pending_;
    return false;
  }
  const size_t size = record_.size();
  if (position_ >= size) {
    end_ = EndReason::kPastRecord;
    return false;
  }
  const uint8_t kind = record_[position_];
  const uint32_t length = SlideEntryLength(kind);
  if (length == 0) {
    end_ = EndReason::kUnknownKind;
    return false;
  }
  // The subtraction cannot wrap, as position_ is below size here.
  if (length > size - position_) {
    end_ = EndReason::kPastRecord;
    return false;
  }
  entry.offset = position_;
  entry.kind = kind;
  entry.length = length;
  entry.bytes = record_.subspan(position_, length);
  entry.figureNumber = -1;
  if (header_.slideType == kFigureSlideType) {
    // Every kind's entry is long enough to hold the number.
    entry.figureNumber = ByteView(entry.bytes).I16(kEntryFigureNumberOffset).value_or(-1);
  }
  position_ += length;
  // An end found here is only noted in pending_, so the entry just taken is still delivered and
  // the next call stops. A five-byte entry at 17 moves position_ to 22, and the end value is
  // tested at 24.
  const size_t endAt = static_cast<size_t>(position_) + kEntryFigureNumberOffset;
  if (endAt >= size) {
    pending_ = EndReason::kPastRecord;
  } else if (record_[endAt] == header_.endValue) {
    pending_ = EndReason::kEndValue;
  }
  return true;
}

const char* EndReasonText(SlideEntryWalk::EndReason reason) {
  switch (reason) {
    case SlideEntryWalk::EndReason::kNotEnded:
      return "not ended";
    case SlideEntryWalk::EndReason::kEndValue:
      return "end value";
    case SlideEntryWalk::EndReason::kPastRecord:
      return "runs past the record";
    case SlideEntryWalk::EndReason::kUnknownKind:
      return "entry of unknown kind";
  }
  return "";
}

}  // namespace qsx
