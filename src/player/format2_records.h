// The newer record generation's record types and record header.
#pragma once

#include <cstdint>

namespace qsx::player {

// Format-2 record types.
enum Format2Record : uint8_t {
  kRecFigureHeader = 1,
  kRecEnd = 2,
  kRecColorTable = 12,
  kRecColorTableWide = 13,
  kRecBitmap = 14,
  kRecTextData = 15,
  kRecPolyline = 21,
  kRecCurve = 23,
  kRecRoundRect = 24,
  kRecEllipse = 25,
  kRecAttributeGroup = 26,
  kRecImageBox = 27,
  kRecTextAtPoint = 28,
  kRecTextInFrame = 29,
  kRecTransformGroup = 31,
  kRecGroup = 32,
  kRecAlternatives = 33,
  kRecPenColor = 37,
  kRecPenColorWide = 38,
  kRecLineColor2 = 39,
  kRecLineColor2Wide = 40,
  kRecPenStyle = 41,
  kRecLineWord = 42,
  kRecLineSize = 43,
  kRecLineSizeWide = 44,
  kRecLineBytes = 45,
  kRecFillValue = 47,
  kRecFill = 49,
  kRecFillWide = 50,
  kRecFillColor2 = 51,
  kRecFillColor2Wide = 52,
  kRecFillStyle = 53,
  kRecImageState = 57,
};

// Record class 3: fill records go to the background fill, line records are
// passed over.
constexpr uint8_t kBackgroundClass = 3;

// Deepest nesting of records; a record below it fails, so that no figure can
// exhaust the stack.
constexpr int kMaxNesting = 64;

// Header of a format-2 record: its class, type, child count and the length of
// its data as stated, and where it starts (from the first byte of the figure's
// records).
struct RecordHeader {
  uint8_t recordClass = 0;
  uint8_t type = 0;
  uint32_t childCount = 0;
  uint32_t length = 0;
  uint32_t offset = 0;
};

}  // namespace qsx::player
