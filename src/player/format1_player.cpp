// Format-1 figures: the record loop and dispatch, the attribute records, the
// object matrix, shadow settings, groups and the text record's head.
#include "player/format1_player.h"

#include <algorithm>
#include <cmath>

#include "text/format1_text.h"

namespace qsx::player {

namespace {

// Fill style of record 1 that leaves the brush as it is.
constexpr uint8_t kFillStyleNone = 255;

// Flags of record 36, in the order of their fields.
enum ExtendedAttributeFlag : uint16_t {
  kExtPair = 0x8000,
  kExtLineStyle = 0x4000,
  kExtWord = 0x2000,
  kExtLineWidth = 0x1000,
  kExtLineColor = 0x0800,
  kExtDword = 0x0400,
  kExtFillStyle = 0x0080,
  kExtLevel = 0x0040,
  kExtFillValue = 0x0020,
  kExtWordPair = 0x0010,
  kExtGradient = 0x0008,
  kExtKeptColor = 0x0004,
};

// The raw bits are taken as signed 16.16 before the conversion, so 0xFFFF8000 gives -0.5 and not a
// value near 65536.
float FixedToFloat(uint32_t raw) {
  return static_cast<float>(FixedToDouble(static_cast<int32_t>(raw)));
}

}  // namespace

void Format1Player::PlayFormat1() {
  ResetDrawingState();
  wideCoordinates = 0;
  shadowActive = false;
  ResetObjectMatrix(shape.matrix);
  // ResetObjectMatrix carries the angle over, so a new figure has to clear it separately.
  shape.matrix.angle = 0.0f;

  // Every record consumes at least its type byte, so the loop ends with the
  // data.
  for (;;) {
    // Charged before the type byte is read: a spent budget ends the figure between records, not
    // within one.
    if (!TakeWork(gdi::WorkCount{.records = 1})) break;
    recordOffset_ = cursor.Offset();
    uint8_t type = 0;
    if (!cursor.ReadByte(type) || type == kF1End) break;
    recordType_ = type;
    uint32_t length = 0;
    uint32_t size = 0;
    if (!cursor.ReadVarLength(length, size)) {
      Warn(WarningKind::kRecordCut, recordOffset_, type, {0, cursor.Available() + 1});
      break;
    }
    if (type == kF1GroupBreak && figureState.groupDepth != 0) {
      // The depth falls here because SkipGroupBreak consumes the matching group end itself, and
      // that record then never reaches PlayFormat1Record.
      --figureState.groupDepth;
      if (!SkipGroupBreak()) break;
      continue;
    }
    PlayFormat1Record(type, length);
    // Pixels and points belong to a single record; clearing them here keeps one shape from running
    // into the next, while the vectors hold their capacity for reuse.
    bitmapWork.pixels.clear();
    points.clear();
    pointCount = 0;
  }
}

void Format1Player::Warn1(WarningKind kind, std::array<int64_t, 4> values) {
  // Quiet during a shadow pass, so a loss is not reported for the shadow as well as for the record
  // itself. Offset and type are those the main loop noted, also for sub-records of a background.
  if (shadowActive) return;
  Warn(kind, recordOffset_, recordType_, values);
}

// Skips the records that follow a group break up to and including the group end
// that matches it. Nesting is counted, not recursed into. False when the data
// runs out.
bool Format1Player::SkipGroupBreak() {
  // Starts at 1 for the group already open. A nested begin, its end and then the outer end take it
  // through 2, 1 and 0.
  uint32_t depth = 1;
  while (depth != 0) {
    if (!TakeWork(gdi::WorkCount{.records = 1})) return false;
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t size = 0;
    if (!cursor.ReadByte(type) || !cursor.ReadVarLength(length, size) || !cursor.Skip(length))
      return false;
    if (type == kF1End) return true;
    if (type == kF1GroupBegin) ++depth;
    if (type == kF1GroupEnd) --depth;
  }
  return true;
}

void Format1Player::PlayFormat1Record(uint8_t type, uint32_t length) {
  RecordReader in(cursor, length);
  // Comes before the dispatch so that the shape itself is painted over its shadow.
  if (shape.shadowOn) DrawShadowCopy(type, in);

  switch (type) {
    case kF1FillAttributes:
      PlayFillAttributes(in);
      break;
    case kF1LineAttributes:
      PlayLineAttributes(in);
      break;
    case kF1Line: {
      uint8_t values[8];
      // At most eight bytes are read and dropped; nothing is drawn and no attribute changes.
      in.ReadBytes(values, std::min<uint32_t>(sizeof values, in.Available()));
      break;
    }
    case kF1Polyline:
    case kF1Polygon:
      PlayFormat1Poly(type, in);
      break;
    case kF1Rectangle:
      PlayFormat1Rectangle(in);
      break;
    case kF1Ellipse:
      PlayFormat1Ellipse(in);
      break;
    case kF1ColorMap:
      ReadColorMap(in);
      break;
    case kF1FigureExtent:
      PlayFigureExtent(in);
      break;
    case kF1OpenCurve:
      PlayFormat1OpenCurve(in);
      break;
    case kF1Bitmap:
      PlayFormat1Bitmap(in);
      break;
    case kF1TwoPoint:
      PlayFormat1TwoPoint(in);
      break;
    case kF1Text:
      PlayFormat1TextRecord(in);
      break;
    case kF1Background:
      PlayBackgroundRecord(in);
      break;
    case kF1ClosedCurve:
      PlayFormat1ClosedCurve(in);
      break;
    case kF1RoundRect:
      PlayFormat1RoundRect(in);
      break;
    case kF1ExtendedAttributes:
      PlayExtendedAttributes(in);
      break;
    case kF1MatrixReset:
      PlayMatrixReset(in);
      break;
    case kF1ShadowSettings:
      PlayShadowSettings(in);
      break;
    case kF1ObjectMatrix:
      ReadObjectMatrix(in, shape.matrix);
      break;
    case kF1GroupBegin:
      ++figureState.groupDepth;
      // The group's records follow right after the length.
      return;
    case kF1GroupBreak:  // at depth 0: only its own data goes
      break;
    case kF1GroupEnd:
      --figureState.groupDepth;
      break;
    case kF1Level:
      PlayLevel(in);
      break;
    default:
      break;
  }
  // Brings the cursor to the next type byte when a handler read only part of its record or the
  // type is unknown. Nothing is skipped when a handler read up to the length or beyond it, as the
  // rows of a bitmap may.
  const int64_t left = in.Left();
  if (left > 0) in.Skip(left);
}

gdi::ColorRef Format1Player::PaletteColor(uint32_t index) const {
  const auto entries = dc.PaletteEntries();
  // An index the selected palette does not have gives black.
  if (index >= entries.size()) return 0;
  const gdi::PaletteEntry& e = entries[index];
  // Red sits in the low byte: red 0x10, green 0x20 and blue 0x30 make 0x302010.
  return gdi::ColorRef{e.red} | gdi::ColorRef{e.green} << 8 | gdi::ColorRef{e.blue} << 16;
}

void Format1Player::PlayFillAttributes(RecordReader& in) {
  uint8_t style = 0;
  uint8_t index = 0;
  in.ReadByte(style);
  in.ReadByte(index);
  shape.fillColor2 = 0;
  // The no-fill style changes only the colour kept in shape; attributes.fill sees that white when
  // PlayExtendedAttributes next copies it over. Other styles set both at once.
  if (style == kFillStyleNone) {
    shape.fillColor1 = 0xFFFFFF;
  } else {
    const gdi::ColorRef c = PaletteColor(index);
    attributes.fill.gradientColor1 = c;
    shape.fillColor1 = c;
  }
}

void Format1Player::PlayLineAttributes(RecordReader& in) {
  uint8_t style = 0;
  uint8_t index = 0;
  uint16_t width = 0;
  in.ReadByte(style);
  in.ReadByte(index);
  // Only the colour takes effect. Style and width are read to move past them.
  attributes.penColor = PaletteColor(index);
  in.ReadWord(width);
}

void Format1Player::PlayFigureExtent(RecordReader& in) {
  uint16_t unused = 0;
  uint16_t w = 0;
  uint16_t h = 0;
  in.ReadWord(unused);
  in.ReadWord(w);
  in.ReadWord(h);
  figureBox = gdi::Rect{0, 0, w, h};
  const int64_t targetWidth = int64_t{target.right} - target.left;
  const int64_t targetHeight = int64_t{target.bottom} - target.top;
  // An empty target has nothing to fit into: the scale stays as it was.
  if (targetWidth == 0 || targetHeight == 0) return;
  // The axis needing the larger reduction decides, compared in whole quotients, with a tie going
  // to the width. A 5760 x 4000 figure in a 640 x 480 target compares 8 with 9 and gets 5760 * 1.1
  // / 640 = 9.9. The factor 1.1 leaves a margin: that width then covers about 582 of the 640
  // units.
  if (h / targetHeight > w / targetWidth) {
    scale = static_cast<float>(h * 1.1 / static_cast<double>(targetHeight));
  } else {
    scale = static_cast<float>(w * 1.1 / static_cast<double>(targetWidth));
  }
}

void Format1Player::PlayExtendedAttributes(RecordReader& in) {
  Format1FigureState& figure = figureState;
  uint16_t flags = 0;
  in.ReadWord(flags);
  uint16_t word = 0;
  uint32_t dword = 0;
  // Fields are present only when their flag is set and follow one another without markers, so even
  // unused ones must be consumed, in this order, or the later ones would be misread.
  if (flags & kExtPair) in.Skip(2);
  if (flags & kExtLineStyle) in.ReadWord(word);
  if (flags & kExtWord) in.ReadWord(word);
  if (flags & kExtLineWidth) in.Skip(4);
  if (flags & kExtLineColor) in.ReadDword(dword);
  if (flags & kExtDword) in.ReadDword(dword);
  if (flags & kExtFillStyle) in.ReadWord(shape.keptStyle);
  // The level is stored one higher than its byte, so byte 0 gives 1 and zero stays free to mean no
  // gradient.
  if (flags & kExtLevel) {
    uint8_t level = 0;
    uint8_t second = 0;
    in.ReadByte(level);
    in.ReadByte(second);
    // Shadowed figures keep the gradient level they had.
    if (!shape.shadowOn) figure.gradientLevel = static_cast<uint8_t>(level + 1);
    // A gradient already on follows the new level; one that is off stays off.
    if (shape.gradientSet != 0) shape.gradientSet = figure.gradientLevel;
  }
  if (flags & kExtFillValue) in.ReadDword(shape.keptValue);
  if (flags & kExtWordPair) in.Skip(4);
  if (flags & kExtGradient) {
    uint16_t raw = 0;
    in.ReadWord(raw);
    const int16_t n = static_cast<int16_t>(raw);
    // The layout depends on levelMajor: at 0 a single word stands before the colours, otherwise n
    // - 1 words come after them.
    if (figure.levelMajor == 0 && n > 1) in.ReadWord(word);
    if (n != 0) in.ReadDword(shape.fillColor1);
    // Only two colours are kept, the first and the last one read. With n = 4 the second and third
    // are overwritten by the fourth. The loop ends at the first failed read, so a huge count costs
    // nothing more.
    if (n > 1) {
      in.ReadDword(shape.fillColor2);
      for (int i = 2; i < n; ++i) {
        if (!in.ReadDword(shape.fillColor2)) break;
      }
    }
    if (figure.levelMajor != 0 && n > 1) {
      in.ReadWord(word);
      for (int i = 2; i < n; ++i) {
        if (!in.ReadWord(word)) break;
      }
    }
    // Several colours switch the gradient on at the stored level, and with no level stored it
    // remains off. One colour or none switches it off and forgets the level, so a later gradient
    // needs a new one.
    if (n > 1 && shape.gradientSet == 0) {
      shape.gradientSet = figure.gradientLevel;
    } else if (n <= 1 && shape.gradientSet != 0) {
      shape.gradientSet = 0;
      figure.gradientLevel = 0;
    }
  }
  if (flags & kExtKeptColor) in.ReadDword(shape.keptColor);

  // The whole fill is rebuilt from the values kept in shape, so fields absent from this record
  // keep what earlier records gave them.
  FillState& fill = attributes.fill;
  fill.color = 0;
  fill.color2 = shape.keptColor;
  fill.style = shape.keptStyle;
  fill.gradient = shape.gradientSet;
  fill.fillValue = shape.keptValue;
  fill.gradientColor1 = shape.fillColor1;
  fill.gradientColor2 = shape.fillColor2;
  ResetObjectMatrix(shape.matrix);
}

void Format1Player::PlayMatrixReset(RecordReader& in) {
  uint16_t word = 0;
  uint32_t dword = 0;
  // The payload has no effect; the reset happens whatever the length is.
  if (in.Length() == 2) in.ReadWord(word);
  if (in.Length() == 4) in.ReadDword(dword);
  ResetObjectMatrix(shape.matrix);
}

void Format1Player::PlayShadowSettings(RecordReader& in) {
  uint16_t word = 0;
  uint32_t dx = 0;
  uint32_t dy = 0;
  in.ReadWord(word);
  // Only the low 16 bits count, as a signed offset: 0x0000FFFE is -2. If the value is missing, the
  // earlier offset stays.
  if (in.ReadDword(dx)) shape.shadowDx = static_cast<int16_t>(dx & 0xFFFF);
  in.ReadWord(word);
  if (in.ReadDword(dy)) shape.shadowDy = static_cast<int16_t>(dy & 0xFFFF);
  in.ReadDword(shape.shadowColor);
  // PlayFormat1Record tested this flag before coming here, so a shadow switched on now begins with
  // the next record.
  shape.shadowOn = true;
}

void Format1Player::PlayLevel(RecordReader& in) {
  // PlayExtendedAttributes uses the major level to choose the layout of its gradient words.
  in.ReadByte(figureState.levelMajor);
  in.ReadByte(figureState.levelMinor);
}

void Format1Player::ResetObjectMatrix(ObjectMatrix& matrix) {
  // The angle outlives the reset because text records still use it as their object angle.
  const float angle = matrix.angle;
  matrix = ObjectMatrix{};
  matrix.angle = angle;
}

void Format1Player::ReadObjectMatrix(RecordReader& in, ObjectMatrix& matrix) {
  uint16_t flags = 0;
  uint16_t word = 0;
  uint32_t dword = 0;
  in.ReadWord(flags);
  if (flags & kObjectExtra) in.ReadDword(dword);
  if (flags & kObjectId) {
    // A first word with its top bit set, such as 0x8001, is followed by a second one.
    if (in.ReadWord(word) && (word & 0x8000)) in.ReadWord(word);
  }
  ResetObjectMatrix(matrix);
  // Unlike the other resets this one drops the angle too, since the record is to supply its own.
  matrix.angle = 0.0f;
  if ((flags & kObjectPlacement) == 0) return;
  if (flags & kObjectRotate) {
    uint16_t angle = 0;
    if (in.ReadWord(angle)) matrix.angle = angle;
  }
  uint32_t a = 0;
  uint32_t b = 0;
  // Rotation brings its angle and then both pairs, the diagonal here and the off-diagonal below;
  // scale or skew alone brings just its own pair. A value that cannot be read leaves the reset one
  // in place.
  if (flags & (kObjectRotate | kObjectScale)) {
    if (in.ReadDword(a)) matrix.m11 = FixedToFloat(a);
    if (in.ReadDword(b)) matrix.m22 = FixedToFloat(b);
  }
  if (flags & (kObjectRotate | kObjectSkew)) {
    // The order in the data is m21 first, then m12.
    if (in.ReadDword(a)) matrix.m21 = FixedToFloat(a);
    if (in.ReadDword(b)) matrix.m12 = FixedToFloat(b);
  }
  if (flags & kObjectTranslate) {
    uint16_t fracX = 0;
    uint16_t fracY = 0;
    uint32_t intX = 0;
    uint32_t intY = 0;
    // The fraction precedes its whole part and is added as a positive amount: -3 with 0x8000 gives
    // -2.5, cut to -2.
    in.ReadWord(fracX);
    in.ReadDword(intX);
    in.ReadWord(fracY);
    in.ReadDword(intY);
    matrix.dx = static_cast<int32_t>(std::trunc(static_cast<int32_t>(intX) + FixedToDouble(fracX)));
    matrix.dy = static_cast<int32_t>(std::trunc(static_cast<int32_t>(intY) + FixedToDouble(fracY)));
  }
  if (flags & kObjectBounds) {
    if (in.ReadDword(a)) matrix.extra1 = FixedToFloat(a);
    if (in.ReadDword(b)) matrix.extra2 = FixedToFloat(b);
  }
}

void Format1Player::PlayFormat1TextRecord(RecordReader& in) {
  std::array<uint8_t, text::kFormat1TextHeadSize> head{};
  if (!in.ReadBytes(head.data(), static_cast<uint32_t>(head.size()))) {
    // A head cut by the end of the data draws nothing.
    Warn1(WarningKind::kRecordCut, {in.Length(), in.Available()});
    in.Skip(in.Available());
    return;
  }
  const text::Format1TextHead h = text::ParseFormat1TextHead(head);
  gdi::Point a;
  gdi::Point b;
  text::Format1FrameCorners(h, figureState.groupDepth, scale, a, b);
  const gdi::Point pa = MapFormat1Point(a);
  const gdi::Point pb = MapFormat1Point(b);
  // Only top and bottom are put in order; left and right stay as the mapped corners give them.
  const gdi::Rect frame{pa.x, std::min(pa.y, pb.y), pb.x, std::max(pa.y, pb.y)};
  if (!h.HasText()) return;

  // The decoder sees the text as far as the figure's data holds it.
  const uint32_t available = std::min<uint32_t>(h.textLength, in.Available());
  // The charge is for the bytes at hand, not the length the head claims.
  if (!TakeWork(gdi::WorkCount{.textBytes = available})) return;
  text::TextContext context{&dc, scale, 0, kFormat1, textState, options.textSink};
  context.objectAngle = shape.matrix.angle;
  context.shadowPass = shadowActive;
  context.page = page;
  const size_t used = text::DrawFormat1Text(context, in.Unread().first(available), frame);
  // The decoder tells how much it consumed; PlayFormat1Record skips what the record has beyond
  // that.
  in.Skip(static_cast<int64_t>(used));
}

}  // namespace qsx::player
