// What was lost while a slide was drawn: every record that failed, every bound
// that stopped drawing, every figure the slide driver could not play. The
// player reports where in the figure and why; the slide driver adds which slide
// and which figure. Each loss is reported once, where it happens (a record
// whose child failed says nothing more).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qsx::player {

// What happened. `values` of the warning hold what a message needs, as listed
// for each kind (unlisted values are 0). Unless a kind says otherwise, a
// failing record of the newer generation ends its figure, and one of the older
// generation only itself.
enum class WarningKind : uint8_t {
  // The data ends inside the record: {its stated length (0 while its header is
  // being read), the bytes of it there are}.
  kRecordCut,
  // The record's fields need more than its stated length:
  // {stated length, bytes its fields took}.
  kReadPastRecord,
  // The record is shorter than its fields: {stated length, bytes needed}.
  kRecordTooShort,
  // The data ends before the children the record claims:
  // {children claimed, children there}.
  kChildrenMissing,
  // A record whose size passes the longest taken: {stated length, longest}.
  // Text records: not decoded; the older generation's lines and polygons: not
  // drawn (the figure goes on).
  kRecordTooLong,
  // The first record is not a figure header: {its type}.
  kNotAFigureHeader,
  // The figure cannot be fitted into the slide (an empty slide or a figure of
  // no size): {slide width, slide height, figure width, figure height}.
  kNoScale,
  // Colour-table entries outside the table, or none: {first, count}.
  kColorTableRange,
  // A colour table that claims more colours than it holds:
  // {count, bytes for them, bytes per colour}.
  kColorTableShort,
  // A shape that claims more points than its record holds:
  // {points, bytes they need, bytes left in the record}.
  kTooManyPoints,
  // A record of a kind that must be known to be drawn: {the kind}. Bitmaps of
  // an unknown pixel format: not drawn (the figure goes on).
  kUnknownKind,
  // Records nested deeper than the player follows: {the deepest nesting}.
  kNestingCap,
  // A bitmap beyond what is left of the slide's bitmap budget:
  // {its pixels, the pixels left}. Not drawn; the figure goes on.
  kBitmapBudget,
  // A bitmap larger than any is made: {width, height}. Not drawn; the figure
  // goes on.
  kBitmapTooLarge,
  // Memory ran out: what needed it is not drawn.
  kNoMemory,
  // The slide's work budget ran out: the slide is drawn up to here
  // {the entry, from 1; the budget's units}.
  kWorkBudget,
  // An entry names a figure the show does not hold: {the entry, from 1}.
  kFigureMissing,
  // An entry's figure fails its prefix test: {the entry, the test's status}.
  kFigureRejected,
  // A figure of a record generation the player does not know:
  // {the entry, the generation}.
  kUnknownGeneration,
};

// Short words for a kind ("record-cut", "nesting-cap", ...), the same for
// every face.
const char* WarningKindName(WarningKind kind);

// Not known: slide, figure and record fields that a warning does not have.
inline constexpr int64_t kUnknown = -1;

struct PlayWarning {
  WarningKind kind = WarningKind::kRecordCut;
  // Where, filled by the slide driver: the slide (from 0), the figure's table
  // (ShowTableId's value) and item, and the offset of the figure's records in
  // the show data.
  int64_t slide = kUnknown;
  int64_t table = kUnknown;
  int64_t item = kUnknown;
  int64_t figureOffset = kUnknown;
  // Where, filled by the player: the record generation, and the record (its
  // first byte from the start of the figure's records, and its type).
  int32_t generation = 0;
  int64_t recordOffset = kUnknown;
  int64_t recordType = kUnknown;
  std::array<int64_t, 4> values{};
  friend bool operator==(const PlayWarning&, const PlayWarning&) = default;
};

class WarningSink {
 public:
  virtual ~WarningSink() = default;
  virtual void Warn(const PlayWarning& warning) = 0;
};

// Keeps the warnings it is given, the first `keep` of them, and counts the
// rest: a crafted show can lose something on every one of a million entries.
class WarningList final : public WarningSink {
 public:
  explicit WarningList(size_t keep = 1000) : keep_(keep) {}
  void Warn(const PlayWarning& warning) override;
  const std::vector<PlayWarning>& Warnings() const { return warnings_; }
  uint64_t NotKept() const { return notKept_; }
  void Clear() {
    warnings_.clear();
    notKept_ = 0;
  }

 private:
  size_t keep_;
  std::vector<PlayWarning> warnings_;
  uint64_t notKept_ = 0;
};

}  // namespace qsx::player
