// Format-2 figures: the figure header and its fit into the target, the record
// loop and dispatch, attributes, colour tables, groups, alternatives, text
// objects and the image state with the slide background.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "player/figure_extent.h"
#include "player/figure_player.h"
#include "text/format2_text.h"
#include "text/text_context.h"
#include "text/view_proportions.h"

namespace qsx::player {

namespace {

// Sizes of the figure header's data: 4 bytes, the coordinate form, eight box
// values, one word.
constexpr int64_t kNarrowHeaderLength = 23;
constexpr int64_t kWideHeaderLength = 39;

// The one entry kind of an alternatives record that this player draws.
constexpr uint8_t kAlternativeForThisPlayer = 2;

constexpr uint16_t kMaxPenStyle = 10;

// Copying a text record costs about as much per 32 bytes as decoding one.
constexpr uint32_t kCopiedBytesPerTextByte = 32;
// The frame of text at an anchor point: its top this far above the anchor, its
// bottom this far below (in device units of the view, before the y flip).
constexpr int32_t kAnchorFrameTop = 50;
constexpr int32_t kAnchorFrameBottom = 150;

// Restores a saved value when the scope ends, also on an early return.
template <typename T>
class Restore {
 public:
  explicit Restore(T& value) : value_(value), saved_(value) {}
  ~Restore() { value_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& value_;
  T saved_;
};

}  // namespace

FigureHeaderRead ReadFigureHeader(RecordCursor& cursor, FigureHeaderBoxes& out) {
  RecordHeader rec;
  uint32_t size = 0;
  uint32_t length = 0;
  if (!cursor.ReadByte(rec.recordClass) || !cursor.ReadByte(rec.type) ||
      !cursor.ReadVarLength(rec.childCount, size) || !cursor.ReadVarLength(length, size))
    return FigureHeaderRead::kCut;
  rec.length = length;
  out.record = rec;
  if (rec.type != kRecFigureHeader) return FigureHeaderRead::kNotAHeader;
  if (rec.length < kNarrowHeaderLength) return FigureHeaderRead::kShort;
  uint8_t wide = 0;
  if (!cursor.Skip(4) || !cursor.ReadByte(wide)) return FigureHeaderRead::kCut;
  out.wide = wide;
  out.wideRead = true;
  // Wide boxes take 32 bytes; a header too short for them would read its
  // boxes from the records that follow.
  if (wide && rec.length < kWideHeaderLength) return FigureHeaderRead::kShort;
  int32_t box[8] = {};
  for (int32_t& v : box) {
    if (wide) {
      uint32_t raw = 0;
      if (!cursor.ReadDword(raw)) return FigureHeaderRead::kCut;
      v = static_cast<int32_t>(raw) / kFixedOne;  // truncated toward zero
    } else {
      uint16_t raw = 0;
      if (!cursor.ReadWord(raw)) return FigureHeaderRead::kCut;
      v = raw;
    }
  }
  out.box = gdi::Rect{box[0], box[1], box[2], box[3]};
  out.box2 = gdi::Rect{box[4], box[5], box[6], box[7]};
  return FigureHeaderRead::kRead;
}

void FigurePlayer::PlayFormat2() {
  errorCode = PlayError::kNone;
  cursor.remaining = static_cast<uint32_t>(cursor.dataLength);

  FigureHeaderBoxes header;
  switch (ReadFigureHeader(cursor, header)) {
    case FigureHeaderRead::kRead:
      break;
    case FigureHeaderRead::kNotAHeader:
      errorCode = PlayError::kNotAFigureHeader;
      return;
    case FigureHeaderRead::kShort:
      if (header.wideRead) wideCoordinates = header.wide;
      errorCode = PlayError::kShortHeader;
      return;
    case FigureHeaderRead::kCut:
      return;
  }
  const RecordHeader& rec = header.record;
  wideCoordinates = header.wide;
  figureBox = header.box;
  figureBox2 = header.box2;
  if (figureBox.bottom < figureBox2.bottom) figureBox = figureBox2;

  // Fit the figure into the target with a tenth of its height as a margin. An
  // empty target or a figure without size has no finite scale: nothing to draw.
  const int64_t targetWidth = static_cast<int64_t>(target.right) - target.left;
  const int64_t targetHeight = static_cast<int64_t>(target.bottom) - target.top;
  if (targetWidth <= 0 || targetHeight <= 0) {
    errorCode = PlayError::kNoScale;
    return;
  }
  const double byHeight = figureBox.bottom * 1.1 / static_cast<double>(targetHeight);
  const double byWidth = figureBox.right * 1.1 / static_cast<double>(targetWidth);
  scale = static_cast<float>(std::max(byHeight, byWidth));
  if (!std::isfinite(scale) || !(scale > 0.0f)) {
    errorCode = PlayError::kNoScale;
    return;
  }

  ResetTransform(transform);
  ResetDrawingState();

  uint16_t unused = 0;
  if (!ReadWord(unused)) return;
  if (!Skip(rec.length - (wideCoordinates ? kWideHeaderLength : kNarrowHeaderLength))) return;

  if (rec.childCount > 0 && !PlayRecords(rec.childCount)) {
    errorCode = PlayError::kHeaderChild;
    return;
  }
  while (PlayFormat2Record()) {
  }
}

bool FigurePlayer::ReadRecordHeader(RecordHeader& rec) {
  uint32_t size = 0;
  uint32_t length = 0;
  if (!ReadByte(rec.recordClass) || !ReadByte(rec.type) || !ReadVarLength(rec.childCount, size) ||
      !ReadVarLength(length, size)) {
    return false;
  }
  rec.length = length;
  return true;
}

bool FigurePlayer::PlayRecords(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!PlayFormat2Record()) return false;
  }
  return true;
}

bool FigurePlayer::PlayRecordsWithin(int64_t length) {
  if (length <= 0) return true;
  const uint32_t before = cursor.remaining;
  // A scope that claims more than is left holds what is left; the records
  // there are played and the claim then fails, as a record's too-long length
  // fails at its end.
  const bool tooLong = length > static_cast<int64_t>(cursor.Available());
  const uint32_t window = tooLong ? cursor.Available() : static_cast<uint32_t>(length);
  cursor.remaining = window;
  while (cursor.remaining > 0) {
    if (!PlayFormat2Record()) {
      if (cursor.remaining > 0) return false;
      break;
    }
  }
  cursor.remaining = before - window;
  return !tooLong;
}

bool FigurePlayer::PlayFormat2Record() {
  if (nestingDepth_ >= kMaxNesting) {
    errorCode = PlayError::kTooDeep;
    return false;
  }
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(nestingDepth_);

  if (!TakeWork(gdi::WorkCount{.records = 1})) return false;
  RecordHeader rec;
  if (!ReadRecordHeader(rec)) return false;

  switch (rec.type) {
    case kRecEnd:
      return false;
    case kRecColorTable:
    case kRecColorTableWide:
      return PlayColorTable(rec);
    case kRecTextData:
      return PlayTextDataRecord(rec);
    case kRecAttributeGroup:
    case kRecTransformGroup:
    case kRecGroup:
      return PlayGroup(rec);
    case kRecTextAtPoint:
    case kRecTextInFrame:
      return PlayTextObject(rec);
    case kRecAlternatives:
      return PlayAlternatives(rec);
    case kRecPenColor:
    case kRecPenColorWide:
    case kRecLineColor2:
    case kRecLineColor2Wide:
    case kRecPenStyle:
    case kRecLineWord:
    case kRecLineSize:
    case kRecLineSizeWide:
    case kRecLineBytes:
      return PlayLineAttribute(rec);
    case kRecFillValue:
    case kRecFill:
    case kRecFillWide:
    case kRecFillColor2:
    case kRecFillColor2Wide:
    case kRecFillStyle:
      return PlayFillAttribute(rec);
    case kRecImageState:
      return PlayImageState(rec);
    case kRecPolyline:
      return PlayPolyline(rec) && FinishRecord(rec);
    case kRecCurve:
      return PlayCurve(rec) && FinishRecord(rec);
    case kRecRoundRect:
      return PlayRoundRect(rec) && FinishRecord(rec);
    case kRecEllipse:
      return PlayEllipse(rec) && FinishRecord(rec);
    case kRecImageBox:
      return PlayImageBox(rec);
    case kRecBitmap:
      return PlayBitmap(rec);
    default:
      return FinishRecord(rec);
  }
}

bool FigurePlayer::FinishRecord(const RecordHeader& rec) {
  if (!Skip(rec.length)) return false;
  return rec.childCount > 0 ? PlayRecords(rec.childCount) : true;
}

bool FigurePlayer::PlayColorTable(RecordHeader& rec) {
  const bool wide = rec.type == kRecColorTableWide;
  if (rec.length < 4) {
    errorCode = PlayError::kShortColorTable;
    return false;
  }
  uint16_t first = 0, count = 0;
  if (!ReadWord(first) || !ReadWord(count)) return false;
  rec.length -= 4;
  const int64_t entryBytes = wide ? 8 : 4;
  if (rec.length < count * entryBytes) {
    errorCode = PlayError::kShortColorTable;
    return false;
  }
  if (ReadColorTable(first, count, wide) == 0) {
    errorCode = PlayError::kColorTableRange;
    return false;
  }
  rec.length -= count * entryBytes;
  return FinishRecord(rec);
}

bool FigurePlayer::PlayLineAttribute(RecordHeader& rec) {
  if (rec.recordClass == kBackgroundClass) return FinishRecord(rec);
  auto tooShort = [&](int64_t narrow, int64_t wideLength, bool wide, PlayError code) {
    if (rec.length < narrow || (wide && rec.length < wideLength)) {
      errorCode = code;
      return true;
    }
    return false;
  };

  switch (rec.type) {
    case kRecPenColor:
    case kRecPenColorWide:
    case kRecLineColor2:
    case kRecLineColor2Wide: {
      const bool pen = rec.type == kRecPenColor || rec.type == kRecPenColorWide;
      const bool wide = rec.type == kRecPenColorWide || rec.type == kRecLineColor2Wide;
      const PlayError code = pen ? PlayError::kShortPenColor : PlayError::kShortLineColor2;
      if (tooShort(4, 8, wide, code)) return false;
      gdi::ColorRef& dest = pen ? attributes.penColor : attributes.lineColor2;
      const uint32_t n = ReadColor(dest, wide);
      if (n == 0) {
        errorCode = code;
        return false;
      }
      rec.length -= n;
      break;
    }
    case kRecPenStyle: {
      if (tooShort(2, 2, false, PlayError::kShortPenStyle)) return false;
      uint16_t style = 0;
      if (!ReadWord(style)) return false;
      attributes.penStyle = style > kMaxPenStyle ? 0 : style;
      rec.length -= 2;
      break;
    }
    case kRecLineWord: {
      if (tooShort(2, 2, false, PlayError::kShortLineWord)) return false;
      if (!ReadWord(attributes.lineWord)) return false;
      rec.length -= 2;
      break;
    }
    case kRecLineSize: {
      if (tooShort(4, 4, false, PlayError::kShortLineSize)) return false;
      uint16_t x = 0, y = 0;
      if (!ReadWord(x) || !ReadWord(y)) return false;
      attributes.lineSize = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      rec.length -= 4;
      break;
    }
    case kRecLineSizeWide: {
      if (tooShort(4, 8, true, PlayError::kShortLineSize)) return false;
      uint32_t x = 0, y = 0;
      if (!ReadDword(x) || !ReadDword(y)) return false;
      // The integer parts of the 16.16 values.
      attributes.lineSize = {static_cast<int16_t>(static_cast<int32_t>(x) >> 16),
                             static_cast<int16_t>(static_cast<int32_t>(y) >> 16)};
      rec.length -= 8;
      break;
    }
    case kRecLineBytes: {
      if (tooShort(2, 2, false, PlayError::kShortLineBytes)) return false;
      uint8_t pair[2] = {};
      if (!ReadBytes(pair, 2)) return false;
      attributes.lineBytes = {pair[0], pair[1]};
      rec.length -= 2;
      break;
    }
    default:
      break;
  }
  return FinishRecord(rec);
}

bool FigurePlayer::PlayFillAttribute(RecordHeader& rec) {
  FillState& fill = rec.recordClass == kBackgroundClass ? backgroundFill : attributes.fill;
  switch (rec.type) {
    case kRecFillValue:
      if (!ReadDword(fill.fillValue)) return false;
      rec.length -= 4;
      break;
    case kRecFill:
    case kRecFillWide: {
      const bool wide = rec.type == kRecFillWide;
      if (!ReadByte(fill.gradient)) return false;
      rec.length -= 1;
      if (fill.gradient == 0) {
        const uint32_t n = ReadColor(fill.color, wide);
        if (n == 0) return false;
        rec.length -= n;
        break;
      }
      uint16_t count = 0;
      if (!ReadWord(count)) return false;
      rec.length -= 2;
      // Two colours are read even when fewer are announced; further ones are
      // passed over with the rest of the data.
      const uint32_t n1 = ReadColor(fill.gradientColor1, wide);
      if (n1 == 0) return false;
      const uint32_t n2 = ReadColor(fill.gradientColor2, wide);
      if (n2 == 0) return false;
      rec.length -= n1 + n2;
      break;
    }
    case kRecFillColor2:
    case kRecFillColor2Wide: {
      const uint32_t n = ReadColor(fill.color2, rec.type == kRecFillColor2Wide);
      if (n == 0) return false;
      rec.length -= n;
      break;
    }
    case kRecFillStyle:
      if (!ReadWord(fill.style)) return false;
      rec.length -= 2;
      break;
    default:
      break;
  }
  return FinishRecord(rec);
}

bool FigurePlayer::PlayGroup(RecordHeader& rec) {
  // What the children of a group of type 26 set ends with the group.
  const bool restoreAttributes = rec.type == kRecAttributeGroup;
  const DrawingAttributes saved = attributes;

  uint16_t flags = 0;
  uint32_t id = 0;
  Transform own;
  const int32_t used = ReadObjectHeader(flags, id, own);
  if (used < 0) return false;
  if (!Skip(rec.length - used)) return false;

  bool result = true;
  {
    Restore<Transform> restore(transform);
    ComposeTransform(transform, own, transform);
    if (rec.childCount > 0) result = PlayRecords(rec.childCount);
  }
  if (restoreAttributes) attributes = saved;
  return result;
}

namespace {

// The scale of a text object's own vertical axis: the length of the image of
// (0, 1), (m21, m22), so that turned text keeps its size (|m22| alone shrinks
// it with the cosine of its angle, to nothing at 90 degrees). The factors of
// a turned object are rounded sines and cosines, and ComposeTransform rounds
// again, so that length comes out up to two 65536ths short of the scale the
// object was made with; as the text's size is truncated from it, the length
// is taken to the nearest 8192nd, within which those roundings vanish.
int32_t VerticalScale(const Transform& t) {
  constexpr double kStep = kFixedOne / 8192;
  const double length = std::hypot(static_cast<double>(t.m21), static_cast<double>(t.m22));
  return static_cast<int32_t>(std::min<double>(std::round(length / kStep) * kStep, INT32_MAX));
}

}  // namespace

bool FigurePlayer::PlayTextObject(RecordHeader& rec) {
  const bool atPoint = rec.type == kRecTextAtPoint;
  if (atPoint) {
    textState.ReleaseBuffer();
    textState.textBold = textState.textItalic = textState.textUnderline = 0;
  }
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  const int32_t used = ReadObjectHeader(flags, id, t);
  if (used < 0) return false;
  rec.length -= used;

  gdi::Point c0, c1;
  auto prepare = [&]() {
    ComposeTransform(t, t, transform);
    textAngle = t.angle;

    textState.textScaleY = VerticalScale(t);
  };
  if (atPoint) {
    prepare();
    uint16_t unusedWord = 0;
    uint8_t unusedBytes[2] = {};
    uint32_t unusedDword = 0;
    gdi::Point anchor;
    if (!ReadWord(unusedWord)) return false;
    rec.length -= 2;
    rec.length -= ReadPoint(anchor);
    if (!ReadBytes(unusedBytes, 2) || !ReadDword(unusedDword)) return false;
    rec.length -= 6;
    if (!Skip(rec.length)) return false;
    // A frame around the anchor, wide enough for any line. Its offsets are
    // units of the view, so that the text sits where the view has it on a
    // printed page too.
    const int32_t top = text::ViewHeightOn(dc, kAnchorFrameTop);
    const int32_t bottom = text::ViewHeightOn(dc, kAnchorFrameBottom);
    const int32_t width = text::ViewWidthOn(dc, TextFrameRight(0));
    c0 = gdi::Point{anchor.x, ClampCoordinate(static_cast<double>(anchor.y) + top)};
    c1 = gdi::Point{ClampCoordinate(static_cast<double>(anchor.x) + width),
                    ClampCoordinate(static_cast<double>(anchor.y) - bottom)};
  } else {
    gdi::Point a, b;
    rec.length -= ReadPoint(a);
    rec.length -= ReadPoint(b);
    // The y values are exchanged so that the corner with the larger figure y
    // becomes the top after the flip.
    c0 = gdi::Point{a.x, b.y};
    c1 = gdi::Point{b.x, a.y};
    if (!Skip(rec.length)) return false;
    prepare();
  }
  const gdi::Point topLeft = MapPoint(t, c0);
  const gdi::Point bottomRight = MapPoint(t, c1);
  textState.textFrame = gdi::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};

  const bool result = rec.childCount > 0 ? PlayRecords(rec.childCount) : true;
  if (!result) {
    errorCode = PlayError::kTextChildren;
    return false;
  }
  textState.ReleaseBuffer();
  return true;
}

bool FigurePlayer::PlayTextDataRecord(RecordHeader& rec) {
  // Text that is not all there, or more than the text layer decodes, fails the
  // record before anything is allocated for it.
  if (rec.length > static_cast<int64_t>(cursor.Available()) ||
      rec.length > static_cast<int64_t>(text::kMaxTextRecordSize)) {
    errorCode = PlayError::kTextRecord;
    return false;
  }
  const auto length = static_cast<uint32_t>(rec.length);
  // Decoding and laying out text costs for each byte; passing over it only
  // for the copy.
  const bool drawn = (options.playFlags & kPlayNoText) == 0;
  if (!TakeWork(gdi::WorkCount{.textBytes = drawn ? length : length / kCopiedBytesPerTextByte}))
    return false;
  std::vector<uint8_t> data;
  try {
    data.resize(length);
    textState.textBold = textState.textItalic = textState.textUnderline = 0;
    textState.ReleaseBuffer();
    textState.textBuffer.assign(static_cast<size_t>(length) + 1, 0);
    textState.textBufferHeld = true;
  } catch (const std::bad_alloc&) {
    textState.ReleaseBuffer();
    return false;
  }
  if (!ReadBytes(data.data(), length)) return false;
  const bool result = drawn ? PlayTextData(length, data.data()) : true;
  if (!result) {
    textState.ReleaseBuffer();
    errorCode = PlayError::kTextRecord;
  }
  return result;
}

bool FigurePlayer::PlayTextData(uint32_t length, const uint8_t* data) {
  text::TextContext context{dc, scale, textAngle, generation, textState, options.textSink};
  context.printing = dc->IsPrinting();
  return text::PlayTextRecord(context, std::span<const uint8_t>(data, length));
}

bool FigurePlayer::PlayAlternatives(RecordHeader& rec) {
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  const int32_t used = ReadObjectHeader(flags, id, t);
  if (used < 0) return false;
  rec.length -= used;
  gdi::Point unusedA, unusedB;
  rec.length -= ReadPoint(unusedA);
  rec.length -= ReadPoint(unusedB);
  uint16_t entries = 0;
  if (!ReadWord(entries)) return false;
  rec.length -= 2;
  int64_t chosen = -1;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t entry[8] = {};
    if (!ReadBytes(entry, sizeof entry)) return false;
    rec.length -= 8;
    if (chosen < 0 && entry[0] == kAlternativeForThisPlayer) chosen = i;
  }
  if (chosen < 0) return FinishRecord(rec);
  if (!Skip(rec.length)) return false;

  for (uint32_t j = 0; j < rec.childCount; ++j) {
    RecordHeader child;
    if (!ReadRecordHeader(child)) return false;
    if (j != chosen) {
      if (!Skip(child.length)) return false;
      continue;
    }
    uint16_t prefix = 0;
    if (!ReadWord(prefix) || !Skip(prefix)) return false;
    Restore<Transform> restore(transform);
    ComposeTransform(transform, t, transform);
    if (!PlayRecordsWithin(child.length - 2 - prefix)) return false;
  }
  return true;
}

bool FigurePlayer::PlayImageState(RecordHeader& rec) {
  uint8_t unused = 0;
  if (!ReadByte(unused) || !ReadDword(imageFlags)) return false;
  rec.length -= 5;
  if (!options.skipBackground && backgroundFill.gradient != 0 && dc != nullptr) {
    backgroundCache.DrawBackgroundGradient(*dc, target, backgroundFill.gradientColor1,
                                           backgroundFill.gradientColor2);
  }
  return rec.length == 0 ? true : Skip(rec.length);
}

}  // namespace qsx::player
