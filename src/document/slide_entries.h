// The entry list of a slide record, walked in one place for everything that
// reads slides (the slide driver, `qsx info`).
//
// A slide record is: byte 0 `endValue`, byte 9 `slideType`, and from byte 17 a
// list of entries. Each entry starts with its kind byte; its length follows from
// the kind (SlideEntryLength). On slides of type 7 bytes 2 and 3 of an entry hold
// its figure number (signed 16-bit); on other slides every entry has figure
// number -1, which names no figure. After each entry, the byte at offset 2 of the
// next position is compared with `endValue`: equality ends the list. So the
// first entry is always taken, and the position whose byte 2 equals `endValue`
// is not an entry.
//
// Bounds: the list also ends where an entry would run past the record, where
// the end value would lie past it, and at a kind above 11 (its length is not
// known). Such an entry is not taken; End() tells why the walk stopped. Every
// entry is at least four bytes long, so a walk ends after at most size / 4
// entries.
//
// Use:
//   SlideEntryWalk walk(record);
//   for (SlideEntry entry; walk.Next(entry);) { ... entry.kind, entry.figureNumber ... }
//   if (walk.End() != SlideEntryWalk::EndReason::kEndValue) { /* damaged list */ }
#pragma once

#include <cstdint>
#include <span>

#include "document/figure_entry.h"

namespace qsx {

// Layout of a slide record.
enum SlideRecordLayout : uint32_t {
  kSlideEndValueOffset = 0,
  kSlideTypeOffset = 9,
  kSlideEntriesOffset = 17,
  kEntryFigureNumberOffset = 2,  // within an entry; also where the end value is tested
};

// The slide type whose entries carry figure numbers.
constexpr uint8_t kFigureSlideType = 7;

// Entry kinds. Only the four that draw have a known meaning; the others are
// walked over by their lengths.
enum SlideEntryKind : uint8_t {
  kEntryKind0 = 0,
  kEntryKind1 = 1,
  kEntryNamedFigure = 2,  // named-figure table, item figureNumber
  kEntryKind3 = 3,
  kEntryKind4 = 4,
  kEntryKind5 = 5,
  kEntryKind6 = 6,
  kEntryFigure7 = 7,  // figure table 7, position figureNumber
  kEntryFigure8 = 8,  // figure table 8, position figureNumber
  kEntryKind9 = 9,
  kEntryKind10 = 10,
  kEntryFigure11 = 11,  // figure table 11, position figureNumber
  kLastEntryKind = 11,
};

// Length in bytes of an entry of `kind`; 0 for kinds above 11.
uint32_t SlideEntryLength(uint8_t kind);

// The figure table an entry of `kind` draws from; false for kinds that draw nothing.
bool EntryFigureTable(uint8_t kind, ShowTableId* table);

// The two header bytes of a slide record; a record too short for one of them
// gives 0 for it (a record shorter than 18 bytes has no entries anyway).
struct SlideHeader {
  uint8_t endValue = 0;
  uint8_t slideType = 0;
  static SlideHeader Read(std::span<const uint8_t> record);
};

struct SlideEntry {
  uint32_t offset = 0;  // of the entry within the slide record
  uint8_t kind = 0;
  uint32_t length = 0;             // SlideEntryLength(kind)
  int16_t figureNumber = -1;       // bytes 2-3 on slides of type 7; -1 on others
  std::span<const uint8_t> bytes;  // the entry's bytes inside the record
};

class SlideEntryWalk {
 public:
  enum class EndReason {
    kNotEnded,     // Next has not yet answered false
    kEndValue,     // the end value was found: a well-formed list
    kPastRecord,   // an entry or the end value would lie past the record
    kUnknownKind,  // an entry of a kind above 11
  };

  // `record` must outlive the walk (slide records live in the show data).
  explicit SlideEntryWalk(std::span<const uint8_t> record);

  // Takes the next entry into `entry`; false once the list has ended (then
  // `entry` is left as it was).
  bool Next(SlideEntry& entry);
  EndReason End() const { return end_; }
  // Where the walk stopped: the position of the end value or of the entry not
  // taken; at most the record's size.
  uint32_t EndOffset() const {
    return position_ < record_.size() ? position_ : static_cast<uint32_t>(record_.size());
  }
  const SlideHeader& Header() const { return header_; }

 private:
  std::span<const uint8_t> record_;
  SlideHeader header_;
  uint32_t position_ = kSlideEntriesOffset;
  EndReason end_ = EndReason::kNotEnded;
  EndReason pending_ = EndReason::kNotEnded;  // ends the list after the entry just taken
};

// Short plain words for an end reason ("end value", "past the record", ...).
const char* EndReasonText(SlideEntryWalk::EndReason reason);

}  // namespace qsx
