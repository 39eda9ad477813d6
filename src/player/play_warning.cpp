/*
 * Gives each kind of loss a fixed name and collects warnings up to a limit. A warning that arrives
 * at the limit, or that memory cannot be found for, is only counted, so reporting a loss does not
 * itself stop the drawing.
 */
#include "player/play_warning.h"

#include <new>

namespace qsx::player {

const char* WarningKindName(WarningKind kind) {
  switch (kind) {
    case WarningKind::kRecordCut:
      return "record-cut";
    case WarningKind::kReadPastRecord:
      return "read-past-record";
    case WarningKind::kRecordTooShort:
      return "record-too-short";
    case WarningKind::kChildrenMissing:
      return "children-missing";
    case WarningKind::kRecordTooLong:
      return "record-too-long";
    case WarningKind::kNotAFigureHeader:
      return "not-a-figure-header";
    case WarningKind::kNoScale:
      return "no-scale";
    case WarningKind::kColorTableRange:
      return "colour-table-range";
    case WarningKind::kColorTableShort:
      return "colour-table-short";
    case WarningKind::kTooManyPoints:
      return "too-many-points";
    case WarningKind::kUnknownKind:
      return "unknown-kind";
    case WarningKind::kNestingCap:
      return "nesting-cap";
    case WarningKind::kBitmapBudget:
      return "bitmap-budget";
    case WarningKind::kBitmapTooLarge:
      return "bitmap-too-large";
    case WarningKind::kNoMemory:
      return "no-memory";
    case WarningKind::kWorkBudget:
      return "work-budget";
    case WarningKind::kFigureMissing:
      return "figure-missing";
    case WarningKind::kFigureRejected:
      return "figure-rejected";
    case WarningKind::kUnknownGeneration:
      return "unknown-generation";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer; a new kind
  // needs its own case above.
  return "unknown";
}

void WarningList::Warn(const PlayWarning& warning) {
  if (warnings_.size() >= keep_) {
    ++notKept_;
    return;
  }
  try {
    // Growing the vector may throw; what it already holds then stays intact, and a later warning
    // may still be stored.
    warnings_.push_back(warning);
  } catch (const std::bad_alloc&) {
    ++notKept_;
  }
}

}  // namespace qsx::player
