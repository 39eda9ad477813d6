// Format-2 figures: the figure header and its fit into the target, the record
// loop and dispatch, attributes, colour tables, groups, alternatives, text
// objects and the image state with the slide background.
#include "player/format2_player.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <vector>

#include "player/figure_extent.h"
#include "text/format2_text.h"
#include "text/text_context.h"

namespace qsx::player {

namespace {

// Sizes of the figure header's data: 4 bytes, the coordinate form, eight box
// values, one word.
constexpr int64_t kNarrowHeaderLength = 23;
// With the 4 bytes, the form byte and the closing word, eight 2-byte values give 4 + 1 + 16 + 2 =
// 23, and eight 4-byte values give 4 + 1 + 32 + 2 = 39.
constexpr int64_t kWideHeaderLength = 39;

// The one entry kind of an alternatives record that this player draws.
constexpr uint8_t kAlternativeForThisPlayer = 2;

// Larger pen styles are stored as 0: 10 is kept, 11 becomes 0.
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
  // Holds a reference, so the value must outlive the scope object. Copying is deleted because a
  // second object would write the saved value back a second time.
  explicit Restore(T& value) : value_(value), saved_(value) {}
  ~Restore() { value_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& value_;
  T saved_;
};

}  // namespace

uint32_t ReadColorTable(RecordCursor& in, std::span<gdi::RgbQuad, 256> table, uint32_t first,
                        uint32_t count, bool wide) {
  if (count == 0 || first + count > table.size() || first > table.size()) return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    gdi::ColorRef c = 0;
    const uint32_t n = in.ReadColor(c, wide);
    if (n == 0) break;
    gdi::RgbQuad& entry = table[first + i];
    entry.blue = gdi::BlueOf(c);
    entry.green = gdi::GreenOf(c);
    entry.red = gdi::RedOf(c);
    entry.reserved = 0;
    total += n;
  }
  return total;
}

FigureHeaderRead ReadFigureHeader(RecordCursor& cursor, FigureHeaderBoxes& out) {
  RecordHeader rec;
  uint32_t size = 0;
  if (!cursor.ReadByte(rec.recordClass) || !cursor.ReadByte(rec.type) ||
      !cursor.ReadVarLength(rec.childCount, size) || !cursor.ReadVarLength(rec.length, size))
    return FigureHeaderRead::kCut;
  out.record = rec;
  out.recordRead = true;
  out.dataOffset = cursor.Offset();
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

void Format2Player::PlayFormat2() {
  FigureHeaderBoxes header;
  const FigureHeaderRead read = ReadFigureHeader(cursor, header);
  const RecordHeader& rec = header.record;
  switch (read) {
    case FigureHeaderRead::kRead:
      break;
    case FigureHeaderRead::kNotAHeader:
      Fail(rec, WarningKind::kNotAFigureHeader, {rec.type});
      return;
    case FigureHeaderRead::kShort:
      Fail(rec, WarningKind::kRecordTooShort,
           {rec.length, header.wide ? kWideHeaderLength : kNarrowHeaderLength});
      return;
    case FigureHeaderRead::kCut:
      // An empty figure has nothing to lose.
      if (cursor.Offset() > 0 || cursor.Available() > 0) {
        const int64_t there = int64_t{cursor.Offset()} + cursor.Available() -
                              (header.recordRead ? header.dataOffset : 0);
        Fail(rec, WarningKind::kRecordCut, {rec.length, there});
      }
      return;
  }
  wideCoordinates = header.wide;
  figureBox = header.box;
  figureBox2 = header.box2;
  if (figureBox.bottom < figureBox2.bottom) figureBox = figureBox2;

  // Fit the figure into the target with a tenth of its height as a margin. An
  // empty target or a figure without size has no finite scale: nothing to draw.
  const int64_t targetWidth = static_cast<int64_t>(target.right) - target.left;
  const int64_t targetHeight = static_cast<int64_t>(target.bottom) - target.top;
  if (targetWidth <= 0 || targetHeight <= 0) {
    Fail(rec, WarningKind::kNoScale,
         {targetWidth, targetHeight, figureBox.right, figureBox.bottom});
    return;
  }
  const double byHeight = figureBox.bottom * 1.1 / static_cast<double>(targetHeight);
  const double byWidth = figureBox.right * 1.1 / static_cast<double>(targetWidth);
  scale = static_cast<float>(std::max(byHeight, byWidth));
  if (!std::isfinite(scale) || !(scale > 0.0f)) {
    Fail(rec, WarningKind::kNoScale,
         {targetWidth, targetHeight, figureBox.right, figureBox.bottom});
    return;
  }

  ResetTransform(transform);
  ResetDrawingState();

  // The header's data: what ReadFigureHeader read, one word not used, and
  // whatever the header holds beyond its fields.
  RecordReader in(cursor, header.dataOffset, rec.length);
  uint16_t unused = 0;
  if (!in.ReadWord(unused)) {
    Cut(rec, in);
    return;
  }
  if (!SkipRest(rec, in)) return;

  if (rec.childCount > 0 && !PlayRecords(rec.childCount, rec)) return;
  while (PlayFormat2Record()) {
  }
}

bool Format2Player::Fail(const RecordHeader& rec, WarningKind kind, std::array<int64_t, 4> values) {
  Warn(kind, rec.offset, rec.type, values);
  return false;
}

bool Format2Player::Cut(const RecordHeader& rec, const RecordReader& in) {
  return Fail(rec, WarningKind::kRecordCut, {rec.length, in.Read() + in.Available()});
}

bool Format2Player::SkipRest(const RecordHeader& rec, RecordReader& in) {
  return in.SkipRest() || SkipFailed(rec, in);
}

bool Format2Player::SkipFailed(const RecordHeader& rec, const RecordReader& in) {
  if (in.Left() < 0) return Fail(rec, WarningKind::kReadPastRecord, {rec.length, in.Read()});
  return Cut(rec, in);
}

bool Format2Player::ReadRecordHeader(RecordHeader& rec) {
  rec.offset = cursor.Offset();
  uint32_t size = 0;
  return cursor.ReadByte(rec.recordClass) && cursor.ReadByte(rec.type) &&
         cursor.ReadVarLength(rec.childCount, size) && cursor.ReadVarLength(rec.length, size);
}

bool Format2Player::PlayRecords(uint32_t count, const RecordHeader& parent) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!PlayFormat2Record()) {
      if (dataEnded_) {
        dataEnded_ = false;
        Fail(parent, WarningKind::kChildrenMissing, {count, i});
      }
      return false;
    }
  }
  return true;
}

bool Format2Player::PlayRecordsWithin(int64_t length, const RecordHeader& parent) {
  if (length <= 0) return true;
  // A scope that claims more than is left holds what is left; the records
  // there are played and the claim then fails, as a record's too-long length
  // fails at its end.
  const uint32_t available = cursor.Available();
  const bool tooLong = length > static_cast<int64_t>(available);
  {
    RecordCursor::Scope scope(cursor, tooLong ? available : static_cast<uint32_t>(length));
    while (cursor.Available() > 0) {
      if (!PlayFormat2Record()) {
        if (cursor.Available() > 0) return false;
        break;
      }
    }
  }
  if (tooLong) return Fail(parent, WarningKind::kRecordCut, {length, available});
  return true;
}

bool Format2Player::PlayFormat2Record() {
  dataEnded_ = false;
  if (nestingDepth_ >= kMaxNesting) {
    Warn(WarningKind::kNestingCap, cursor.Offset(), kUnknown, {kMaxNesting});
    return false;
  }
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(nestingDepth_);

  if (!TakeWork(gdi::WorkCount{.records = 1})) return false;
  RecordHeader rec;
  const uint32_t available = cursor.Available();
  if (!ReadRecordHeader(rec)) {
    // Where the data ends between records the figure ends; inside a header it
    // was cut.
    if (available == 0) {
      dataEnded_ = true;
    } else {
      Warn(WarningKind::kRecordCut, rec.offset, kUnknown, {0, available});
    }
    return false;
  }

  RecordReader in(cursor, rec.length);
  switch (rec.type) {
    case kRecEnd:
      return false;
    case kRecColorTable:
    case kRecColorTableWide:
      return PlayColorTable(rec, in);
    case kRecTextData:
      return PlayTextDataRecord(rec, in);
    case kRecAttributeGroup:
    case kRecTransformGroup:
    case kRecGroup:
      return PlayGroup(rec, in);
    case kRecTextAtPoint:
    case kRecTextInFrame:
      return PlayTextObject(rec, in);
    case kRecAlternatives:
      return PlayAlternatives(rec, in);
    case kRecPenColor:
    case kRecPenColorWide:
    case kRecLineColor2:
    case kRecLineColor2Wide:
    case kRecPenStyle:
    case kRecLineWord:
    case kRecLineSize:
    case kRecLineSizeWide:
    case kRecLineBytes:
      return PlayLineAttribute(rec, in);
    case kRecFillValue:
    case kRecFill:
    case kRecFillWide:
    case kRecFillColor2:
    case kRecFillColor2Wide:
    case kRecFillStyle:
      return PlayFillAttribute(rec, in);
    case kRecImageState:
      return PlayImageState(rec, in);
    case kRecPolyline:
      return PlayPolyline(rec, in) && FinishRecord(rec, in);
    case kRecCurve:
      return PlayCurve(rec, in) && FinishRecord(rec, in);
    case kRecRoundRect:
      return PlayRoundRect(rec, in) && FinishRecord(rec, in);
    case kRecEllipse:
      return PlayEllipse(rec, in) && FinishRecord(rec, in);
    case kRecImageBox:
      return PlayImageBox(rec, in);
    case kRecBitmap:
      return PlayBitmap(rec, in);
    default:
      return FinishRecord(rec, in);
  }
}

bool Format2Player::FinishRecord(const RecordHeader& rec, RecordReader& in) {
  if (!SkipRest(rec, in)) return false;
  return rec.childCount > 0 ? PlayRecords(rec.childCount, rec) : true;
}

bool Format2Player::PlayColorTable(const RecordHeader& rec, RecordReader& in) {
  const bool wide = rec.type == kRecColorTableWide;
  if (in.Length() < 4) return Fail(rec, WarningKind::kRecordTooShort, {rec.length, 4});
  uint16_t first = 0, count = 0;
  if (!in.ReadWord(first) || !in.ReadWord(count)) return Cut(rec, in);
  const int64_t entryBytes = wide ? 8 : 4;
  if (in.Left() < count * entryBytes) {
    return Fail(rec, WarningKind::kColorTableShort, {count, in.Left(), entryBytes});
  }
  if (count == 0 || uint32_t{first} + count > image.colorTable.size()) {
    return Fail(rec, WarningKind::kColorTableRange, {first, count});
  }
  if (ReadColorTable(in.Cursor(), image.colorTable, first, count, wide) == 0) return Cut(rec, in);
  return FinishRecord(rec, in);
}

bool Format2Player::PlayLineAttribute(const RecordHeader& rec, RecordReader& in) {
  if (rec.recordClass == kBackgroundClass) return FinishRecord(rec, in);
  // A record shorter than its value fails before anything is read.
  auto tooShort = [&](int64_t needed) {
    if (in.Length() >= needed) return false;
    Fail(rec, WarningKind::kRecordTooShort, {rec.length, needed});
    return true;
  };

  switch (rec.type) {
    case kRecPenColor:
    case kRecPenColorWide:
    case kRecLineColor2:
    case kRecLineColor2Wide: {
      const bool pen = rec.type == kRecPenColor || rec.type == kRecPenColorWide;
      const bool wide = rec.type == kRecPenColorWide || rec.type == kRecLineColor2Wide;
      if (tooShort(wide ? 8 : 4)) return false;
      gdi::ColorRef& dest = pen ? attributes.penColor : attributes.lineColor2;
      if (in.ReadColor(dest, wide) == 0) return Cut(rec, in);
      break;
    }
    case kRecPenStyle: {
      if (tooShort(2)) return false;
      uint16_t style = 0;
      if (!in.ReadWord(style)) return Cut(rec, in);
      attributes.penStyle = style > kMaxPenStyle ? 0 : style;
      break;
    }
    case kRecLineWord: {
      if (tooShort(2)) return false;
      if (!in.ReadWord(attributes.lineWord)) return Cut(rec, in);
      break;
    }
    case kRecLineSize: {
      if (tooShort(4)) return false;
      uint16_t x = 0, y = 0;
      if (!in.ReadWord(x) || !in.ReadWord(y)) return Cut(rec, in);
      attributes.lineSize = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      break;
    }
    case kRecLineSizeWide: {
      if (tooShort(8)) return false;
      uint32_t x = 0, y = 0;
      if (!in.ReadDword(x) || !in.ReadDword(y)) return Cut(rec, in);
      // The integer parts of the 16.16 values.
      attributes.lineSize = {static_cast<int16_t>(static_cast<int32_t>(x) >> 16),
                             static_cast<int16_t>(static_cast<int32_t>(y) >> 16)};
      break;
    }
    case kRecLineBytes: {
      if (tooShort(2)) return false;
      uint8_t pair[2] = {};
      if (!in.ReadBytes(pair, 2)) return Cut(rec, in);
      attributes.lineBytes = {pair[0], pair[1]};
      break;
    }
    default:
      break;
  }
  return FinishRecord(rec, in);
}

bool Format2Player::PlayFillAttribute(const RecordHeader& rec, RecordReader& in) {
  FillState& fill = rec.recordClass == kBackgroundClass ? backgroundFill : attributes.fill;
  switch (rec.type) {
    case kRecFillValue:
      if (!in.ReadDword(fill.fillValue)) return Cut(rec, in);
      break;
    case kRecFill:
    case kRecFillWide: {
      const bool wide = rec.type == kRecFillWide;
      if (!in.ReadByte(fill.gradient)) return Cut(rec, in);
      if (fill.gradient == 0) {
        if (in.ReadColor(fill.color, wide) == 0) return Cut(rec, in);
        break;
      }
      uint16_t count = 0;
      if (!in.ReadWord(count)) return Cut(rec, in);
      // Two colours are read even when fewer are announced; further ones are
      // passed over with the rest of the data.
      if (in.ReadColor(fill.gradientColor1, wide) == 0) return Cut(rec, in);
      if (in.ReadColor(fill.gradientColor2, wide) == 0) return Cut(rec, in);
      break;
    }
    case kRecFillColor2:
    case kRecFillColor2Wide:
      if (in.ReadColor(fill.color2, rec.type == kRecFillColor2Wide) == 0) return Cut(rec, in);
      break;
    case kRecFillStyle:
      if (!in.ReadWord(fill.style)) return Cut(rec, in);
      break;
    default:
      break;
  }
  return FinishRecord(rec, in);
}

bool Format2Player::PlayGroup(const RecordHeader& rec, RecordReader& in) {
  // What the children of a group of type 26 set ends with the group.
  const bool restoreAttributes = rec.type == kRecAttributeGroup;
  const DrawingAttributes saved = attributes;

  uint16_t flags = 0;
  uint32_t id = 0;
  Transform own;
  if (ReadObjectHeader(in.Cursor(), flags, id, own) < 0) return Cut(rec, in);
  if (!SkipRest(rec, in)) return false;

  bool result = true;
  {
    Restore<Transform> restore(transform);
    ComposeTransform(transform, own, transform);
    if (rec.childCount > 0) result = PlayRecords(rec.childCount, rec);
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

bool Format2Player::PlayTextObject(const RecordHeader& rec, RecordReader& in) {
  const bool atPoint = rec.type == kRecTextAtPoint;
  if (atPoint) {
    textState.ReleaseBuffer();
    textState.textBold = textState.textItalic = textState.textUnderline = 0;
  }
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  if (ReadObjectHeader(in.Cursor(), flags, id, t) < 0) return Cut(rec, in);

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
    if (!in.ReadWord(unusedWord)) return Cut(rec, in);
    ReadPoint(in, anchor);
    if (!in.ReadBytes(unusedBytes, 2) || !in.ReadDword(unusedDword)) return Cut(rec, in);
    if (!SkipRest(rec, in)) return false;
    // A frame around the anchor, wide enough for any line. Its offsets are
    // units of the view, so that the text sits where the view has it on a
    // printed page too.
    const int32_t top = page.ViewHeight(kAnchorFrameTop);
    const int32_t bottom = page.ViewHeight(kAnchorFrameBottom);
    const int32_t width = page.ViewWidth(TextFrameRight(0));
    c0 = gdi::Point{anchor.x, ClampCoordinate(static_cast<double>(anchor.y) + top)};
    c1 = gdi::Point{ClampCoordinate(static_cast<double>(anchor.x) + width),
                    ClampCoordinate(static_cast<double>(anchor.y) - bottom)};
  } else {
    gdi::Point a, b;
    ReadPoint(in, a);
    ReadPoint(in, b);
    // The y values are exchanged so that the corner with the larger figure y
    // becomes the top after the flip.
    c0 = gdi::Point{a.x, b.y};
    c1 = gdi::Point{b.x, a.y};
    if (!SkipRest(rec, in)) return false;
    prepare();
  }
  const gdi::Point topLeft = MapPoint(t, c0);
  const gdi::Point bottomRight = MapPoint(t, c1);
  textState.textFrame = gdi::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};

  if (rec.childCount > 0 && !PlayRecords(rec.childCount, rec)) return false;
  textState.ReleaseBuffer();
  return true;
}

bool Format2Player::PlayTextDataRecord(const RecordHeader& rec, RecordReader& in) {
  // Text that is not all there, or more than the text layer decodes, fails the
  // record before anything is allocated for it.
  if (in.Length() > static_cast<int64_t>(in.Available())) return Cut(rec, in);
  if (in.Length() > static_cast<int64_t>(text::kMaxTextRecordSize)) {
    return Fail(rec, WarningKind::kRecordTooLong,
                {rec.length, static_cast<int64_t>(text::kMaxTextRecordSize)});
  }
  const uint32_t length = rec.length;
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
    return Fail(rec, WarningKind::kNoMemory);
  }
  if (!in.ReadBytes(data.data(), length)) return Cut(rec, in);
  if (!drawn || PlayTextData(data)) return true;
  textState.ReleaseBuffer();
  return Fail(rec, WarningKind::kNoMemory);
}

bool Format2Player::PlayTextData(std::span<const uint8_t> data) {
  text::TextContext context{&dc, scale, textAngle, generation, textState, options.textSink};
  context.page = page;
  return text::PlayTextRecord(context, data);
}

bool Format2Player::PlayAlternatives(const RecordHeader& rec, RecordReader& in) {
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  if (ReadObjectHeader(in.Cursor(), flags, id, t) < 0) return Cut(rec, in);
  gdi::Point unusedA, unusedB;
  ReadPoint(in, unusedA);
  ReadPoint(in, unusedB);
  uint16_t entries = 0;
  if (!in.ReadWord(entries)) return Cut(rec, in);
  int64_t chosen = -1;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t entry[8] = {};
    if (!in.ReadBytes(entry, sizeof entry)) return Cut(rec, in);
    if (chosen < 0 && entry[0] == kAlternativeForThisPlayer) chosen = i;
  }
  if (chosen < 0) return FinishRecord(rec, in);
  if (!SkipRest(rec, in)) return false;

  for (uint32_t j = 0; j < rec.childCount; ++j) {
    RecordHeader child;
    const uint32_t available = cursor.Available();
    if (!ReadRecordHeader(child)) {
      if (available == 0) return Fail(rec, WarningKind::kChildrenMissing, {rec.childCount, j});
      return Fail(child, WarningKind::kRecordCut, {0, available});
    }
    RecordReader alternative(cursor, child.length);
    if (j != chosen) {
      if (!alternative.Skip(child.length)) return Cut(child, alternative);
      continue;
    }
    uint16_t prefix = 0;
    if (!alternative.ReadWord(prefix) || !alternative.Skip(prefix)) return Cut(child, alternative);
    Restore<Transform> restore(transform);
    ComposeTransform(transform, t, transform);
    if (!PlayRecordsWithin(alternative.Left(), child)) return false;
  }
  return true;
}

bool Format2Player::PlayImageState(const RecordHeader& rec, RecordReader& in) {
  uint8_t unused = 0;
  if (!in.ReadByte(unused) || !in.ReadDword(imageFlags)) return Cut(rec, in);
  if (!options.skipBackground && backgroundFill.gradient != 0 &&
      !backgrounds.DrawBackgroundGradient(dc, target, backgroundFill.gradientColor1,
                                          backgroundFill.gradientColor2)) {
    Warn(WarningKind::kNoMemory, rec.offset, rec.type);
  }
  return SkipRest(rec, in);
}

}  // namespace qsx::player
