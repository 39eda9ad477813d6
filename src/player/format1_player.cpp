// Format-1 figures: the record loop and dispatch, the attribute records, the
// object matrix, shadow settings, groups and the text record's head.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "player/figure_player.h"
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

// The dword is taken as signed before the conversion, so a value with the top bit set goes in as a
// negative number, as mirrored or skewed matrices need.
float FixedToFloat(uint32_t raw) {
  return static_cast<float>(FixedToDouble(static_cast<int32_t>(raw)));
}

}  // namespace

// Bytes of the current record not yet read, measured from recordStart_: with a length of 20 and 12
// bytes read, 8 are left. The result is negative once a handler has read past its record, so
// callers test for more than 0 before they use it.
int64_t FigurePlayer::RecordLeft(int64_t length) const {
  return length - (cursor.readPos - recordStart_);
}

// Plays one figure from its first record to the end record or the end of the data. The working
// state belongs to this call; format1 holds plain pointers to it, so the record handlers can run
// only while the loop does.
void FigurePlayer::PlayFormat1() {
  cursor.remaining = static_cast<uint32_t>(cursor.dataLength);
  ResetDrawingState();
  wideCoordinates = 0;
  format1.shadowActive = 0;

  auto figure = std::unique_ptr<Format1FigureState>(new (std::nothrow) Format1FigureState);
  auto bitmapWork = std::unique_ptr<Format1BitmapWork>(new (std::nothrow) Format1BitmapWork);
  auto shape = std::unique_ptr<Format1ShapeState>(new (std::nothrow) Format1ShapeState);
  // Nothing has been stored in format1 yet, so a failed allocation can leave here without any
  // cleanup.
  if (!figure || !bitmapWork || !shape) return;
  figure->bitmapWork = bitmapWork.get();
  ResetObjectMatrix(shape->matrix);
  // ResetObjectMatrix keeps the angle it finds, so a new figure has to clear it separately.
  shape->matrix.angle = 0.0f;
  format1.figure = figure.get();
  format1.shape = shape.get();

  // Every record consumes at least its type byte, so the loop ends with the
  // data.
  for (;;) {
    uint8_t type = 0;
    // The end record is known by its type byte alone; the loop stops without reading a length for
    // it.
    if (!ReadByte(type) || type == kF1End) break;
    uint32_t length = 0;
    uint32_t size = 0;
    if (!ReadVarLength(length, size)) break;
    if (type == kF1GroupBreak && format1.figure->groupDepth != 0) {
      // SkipGroupBreak consumes the matching group end, which therefore never reaches
      // PlayFormat1Record; the depth has to come down here instead.
      --format1.figure->groupDepth;
      if (!SkipGroupBreak()) break;
      continue;
    }
    PlayFormat1Record(type, length);
    // Handlers that give up early, such as a curve whose pen cannot be made, leave their pixels or
    // points behind. Clearing them after each record keeps them from the next one.
    format1.figure->bitmapWork->pixels.clear();
    points.clear();
    pointCount = 0;
  }

  // All exits from the loop come through here: the pointers must be cleared before the objects
  // they refer to are destroyed at the end of the function.
  format1.figure = nullptr;
  format1.shape = nullptr;
  format1.shadowActive = 0;
}

// Skips the records that follow a group break up to and including the group end
// that matches it. Nesting is counted, not recursed into. False when the data
// runs out.
bool FigurePlayer::SkipGroupBreak() {
  // Starts at 1 because the group being left is already open.
  uint32_t depth = 1;
  while (depth != 0) {
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t size = 0;
    if (!ReadByte(type) || !ReadVarLength(length, size) || !Skip(length)) return false;
    if (type == kF1End) return true;
    if (type == kF1GroupBegin) ++depth;
    if (type == kF1GroupEnd) --depth;
  }
  return true;
}

// Plays one record whose type and length have been read. Handlers may stop anywhere inside the
// record, since the code after the switch moves on to its end.
void FigurePlayer::PlayFormat1Record(uint8_t type, int64_t length) {
  if (format1.figure == nullptr || format1.shape == nullptr) return;
  // Must be set before the shadow copy: that runs the same handlers, and some of them measure
  // their data with RecordLeft.
  recordStart_ = cursor.readPos;
  if (format1.shape->shadowOn) DrawShadowCopy(type, length);

  switch (type) {
    case kF1FillAttributes:
      PlayFillAttributes();
      break;
    case kF1LineAttributes:
      PlayLineAttributes();
      break;
    case kF1Line: {
      // The line record draws nothing; up to eight bytes are read and dropped.
      uint8_t values[8];
      ReadBytes(values, std::min<uint32_t>(sizeof values, cursor.Available()));
      break;
    }
    case kF1Polyline:
    case kF1Polygon:
      PlayFormat1Poly(type, length);
      break;
    case kF1Rectangle:
      PlayFormat1Rectangle();
      break;
    case kF1Ellipse:
      PlayFormat1Ellipse();
      break;
    case kF1ColorMap:
      ReadColorMap();
      break;
    case kF1FigureExtent:
      PlayFigureExtent();
      break;
    case kF1OpenCurve:
      PlayFormat1OpenCurve(length);
      break;
    case kF1Bitmap:
      PlayFormat1Bitmap(length);
      break;
    case kF1TwoPoint:
      PlayFormat1TwoPoint();
      break;
    case kF1Text:
      PlayFormat1TextRecord(length);
      break;
    case kF1Background:
      PlayBackgroundRecord(length);
      break;
    case kF1ClosedCurve:
      PlayFormat1ClosedCurve(length);
      break;
    case kF1RoundRect:
      PlayFormat1RoundRect();
      break;
    case kF1ExtendedAttributes:
      PlayExtendedAttributes();
      break;
    case kF1MatrixReset:
      PlayMatrixReset(length);
      break;
    case kF1ShadowSettings:
      PlayShadowSettings();
      break;
    case kF1ObjectMatrix:
      // The matrix stays in force for the following records until another record replaces or
      // resets it.
      ReadObjectMatrix(format1.shape->matrix);
      break;
    case kF1GroupBegin:
      ++format1.figure->groupDepth;
      // The group's records follow right after the length.
      return;
    case kF1GroupBreak:  // at depth 0: only its own data goes
      break;
    case kF1GroupEnd:
      --format1.figure->groupDepth;
      break;
    case kF1Level:
      PlayLevel();
      break;
    default:
      break;
  }
  // Puts the cursor on the next type byte. A fill record of length 6, for example, has 2 bytes
  // read by its handler and 4 skipped here. Nothing is moved back when a handler has read too far.
  const int64_t left = RecordLeft(length);
  if (left > 0) Skip(left);
}

// Looks an index up in the palette selected into the device context, so the result depends on the
// colour maps played so far. Without a context, or with an index past the end, the colour is
// black. Red is the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
gdi::ColorRef FigurePlayer::PaletteColor(uint32_t index) const {
  if (dc == nullptr) return 0;
  const auto entries = dc->PaletteEntries();
  if (index >= entries.size()) return 0;
  const gdi::PaletteEntry& e = entries[index];
  return gdi::ColorRef{e.red} | gdi::ColorRef{e.green} << 8 | gdi::ColorRef{e.blue} << 16;
}

void FigurePlayer::PlayFillAttributes() {
  uint8_t style = 0;
  uint8_t index = 0;
  ReadByte(style);
  ReadByte(index);
  Format1ShapeState& shape = *format1.shape;
  shape.fillColor2 = 0;
  if (style == kFillStyleNone) {
    // The brush colour in attributes is left alone, but this white reaches it with the next
    // extended attribute record that brings no first colour of its own.
    shape.fillColor1 = 0xFFFFFF;
  } else {
    const gdi::ColorRef c = PaletteColor(index);
    // The colour is kept twice: shapes make their solid brush from attributes, while gradients
    // take theirs from the shape state.
    attributes.fill.gradientColor1 = c;
    shape.fillColor1 = c;
  }
}

// Only the colour is kept. Style and width are read and dropped, and the shape handlers make their
// pens with a width of 1.
void FigurePlayer::PlayLineAttributes() {
  uint8_t style = 0;
  uint8_t index = 0;
  uint16_t width = 0;
  ReadByte(style);
  ReadByte(index);
  attributes.penColor = PaletteColor(index);
  ReadWord(width);
}

void FigurePlayer::PlayFigureExtent() {
  uint16_t unused = 0;
  uint16_t w = 0;
  uint16_t h = 0;
  ReadWord(unused);
  ReadWord(w);
  ReadWord(h);
  // The box is stored even for an empty target; FlipFormat1Point uses its height to turn the y
  // axis over.
  figureBox = gdi::Rect{0, 0, w, h};
  const int64_t targetWidth = int64_t{target.right} - target.left;
  const int64_t targetHeight = int64_t{target.bottom} - target.top;
  // An empty target has nothing to fit into: the scale stays as it was.
  if (targetWidth == 0 || targetHeight == 0) return;
  // The scale is figure units per target unit, with a tenth added as a margin, and the tighter
  // direction decides. A figure 2000 wide and 3000 high in a target of 1000 by 1000 compares 3
  // with 2, takes the height and gets 3.3.
  if (h / targetHeight > w / targetWidth) {
    scale = static_cast<float>(h * 1.1 / static_cast<double>(targetHeight));
  } else {
    scale = static_cast<float>(w * 1.1 / static_cast<double>(targetWidth));
  }
}

// Reads the fields that the flag word announces, then rebuilds the fill from the shape state. That
// state lasts from record to record, so a field that is absent keeps its earlier value.
void FigurePlayer::PlayExtendedAttributes() {
  Format1FigureState& figure = *format1.figure;
  Format1ShapeState& shape = *format1.shape;
  uint16_t flags = 0;
  ReadWord(flags);
  uint16_t word = 0;
  uint32_t dword = 0;
  // Fields of no interest must still be consumed, or every later field would be read from the
  // wrong place.
  if (flags & kExtPair) Skip(2);
  if (flags & kExtLineStyle) ReadWord(word);
  if (flags & kExtWord) ReadWord(word);
  if (flags & kExtLineWidth) Skip(4);
  if (flags & kExtLineColor) ReadDword(dword);
  if (flags & kExtDword) ReadDword(dword);
  if (flags & kExtFillStyle) ReadWord(shape.keptStyle);
  if (flags & kExtLevel) {
    uint8_t level = 0;
    uint8_t second = 0;
    ReadByte(level);
    ReadByte(second);
    // Shadowed figures keep the gradient level they had.
    if (!shape.shadowOn) figure.gradientLevel = static_cast<uint8_t>(level + 1);
    // A gradient already switched on follows the new level; one that is off is left to the colour
    // count below.
    if (shape.gradientSet != 0) shape.gradientSet = figure.gradientLevel;
  }
  if (flags & kExtFillValue) ReadDword(shape.keptValue);
  if (flags & kExtWordPair) Skip(4);
  if (flags & kExtGradient) {
    uint16_t raw = 0;
    ReadWord(raw);
    const int16_t n = static_cast<int16_t>(raw);
    // levelMajor decides where the words stand: at 0 a single word precedes the colours, otherwise
    // n - 1 words follow them. For three colours that makes 2 + 12 = 14 bytes or 12 + 4 = 16 bytes
    // after the count.
    if (figure.levelMajor == 0 && n > 1) ReadWord(word);
    if (n != 0) ReadDword(shape.fillColor1);
    if (n > 1) {
      ReadDword(shape.fillColor2);
      for (int i = 2; i < n; ++i) {
        // Each read overwrites the one before, so only the first and the last colour survive: of
        // four colours, the second and third are lost.
        if (!ReadDword(shape.fillColor2)) break;
      }
    }
    if (figure.levelMajor != 0 && n > 1) {
      ReadWord(word);
      for (int i = 2; i < n; ++i) {
        if (!ReadWord(word)) break;
      }
    }
    if (n > 1 && shape.gradientSet == 0) {
      shape.gradientSet = figure.gradientLevel;
    } else if (n <= 1 && shape.gradientSet != 0) {
      // With fewer than two colours there is nothing to blend. The figure's level is cleared too,
      // because that is what the shape handlers test.
      shape.gradientSet = 0;
      figure.gradientLevel = 0;
    }
  }
  if (flags & kExtKeptColor) ReadDword(shape.keptColor);

  FillState& fill = attributes.fill;
  fill.color = 0;
  fill.color2 = shape.keptColor;
  fill.style = shape.keptStyle;
  fill.gradient = shape.gradientSet;
  fill.fillValue = shape.keptValue;
  fill.gradientColor1 = shape.fillColor1;
  fill.gradientColor2 = shape.fillColor2;
  // An object matrix must therefore come after the attribute record it is to be used with; one
  // read earlier is lost here, apart from its angle.
  ResetObjectMatrix(shape.matrix);
}

// Lengths of 2 and 4 have their value read and dropped; any other data is skipped by the
// dispatcher. The angle survives the reset and still reaches the text records.
void FigurePlayer::PlayMatrixReset(int64_t length) {
  uint16_t word = 0;
  uint32_t dword = 0;
  if (length == 2) ReadWord(word);
  if (length == 4) ReadDword(dword);
  ResetObjectMatrix(format1.shape->matrix);
}

void FigurePlayer::PlayShadowSettings() {
  Format1ShapeState& shape = *format1.shape;
  uint16_t word = 0;
  uint32_t dx = 0;
  uint32_t dy = 0;
  ReadWord(word);
  // Only the low 16 bits count, as a signed number: 0xFFF6 is -10. If the read fails, the previous
  // offset stays.
  if (ReadDword(dx)) shape.shadowDx = static_cast<int16_t>(dx & 0xFFFF);
  ReadWord(word);
  if (ReadDword(dy)) shape.shadowDy = static_cast<int16_t>(dy & 0xFFFF);
  ReadDword(shape.shadowColor);
  // Holds for all following records of this figure; the next figure starts with a new shape state.
  shape.shadowOn = true;
}

void FigurePlayer::PlayLevel() {
  // The major level also selects the layout of the gradient colours in later extended attribute
  // records.
  ReadByte(format1.figure->levelMajor);
  ReadByte(format1.figure->levelMinor);
}

void FigurePlayer::ResetObjectMatrix(ObjectMatrix& matrix) {
  const float angle = matrix.angle;
  matrix = ObjectMatrix{};
  matrix.angle = angle;
}

void FigurePlayer::ReadObjectMatrix(ObjectMatrix& matrix) {
  uint16_t flags = 0;
  uint16_t word = 0;
  uint32_t dword = 0;
  ReadWord(flags);
  if (flags & kObjectExtra) ReadDword(dword);
  if (flags & kObjectId) {
    // The top bit of the first word announces a second one, which has to be consumed as well.
    if (ReadWord(word) && (word & 0x8000)) ReadWord(word);
  }
  ResetObjectMatrix(matrix);
  matrix.angle = 0.0f;
  // Without a placement the matrix stays at its defaults, with an angle of 0.
  if ((flags & kObjectPlacement) == 0) return;
  if (flags & kObjectRotate) {
    uint16_t angle = 0;
    if (ReadWord(angle)) matrix.angle = angle;
  }
  uint32_t a = 0;
  uint32_t b = 0;
  // A rotation brings all four factors whether or not the scale and skew flags are set: 2 bytes of
  // angle and 16 of factors. Note that m21 comes before m12.
  if (flags & (kObjectRotate | kObjectScale)) {
    if (ReadDword(a)) matrix.m11 = FixedToFloat(a);
    if (ReadDword(b)) matrix.m22 = FixedToFloat(b);
  }
  if (flags & (kObjectRotate | kObjectSkew)) {
    if (ReadDword(a)) matrix.m21 = FixedToFloat(a);
    if (ReadDword(b)) matrix.m12 = FixedToFloat(b);
  }
  if (flags & kObjectTranslate) {
    uint16_t fracX = 0;
    uint16_t fracY = 0;
    uint32_t intX = 0;
    uint32_t intY = 0;
    ReadWord(fracX);
    ReadDword(intX);
    ReadWord(fracY);
    ReadDword(intY);
    // In the record the fraction precedes its integer part. The sum is cut toward zero, so -3 with
    // a fraction of 0.5 is -2.5 and becomes -2.
    matrix.dx = static_cast<int32_t>(std::trunc(static_cast<int32_t>(intX) + FixedToDouble(fracX)));
    matrix.dy = static_cast<int32_t>(std::trunc(static_cast<int32_t>(intY) + FixedToDouble(fracY)));
  }
  if (flags & kObjectBounds) {
    if (ReadDword(a)) matrix.extra1 = FixedToFloat(a);
    if (ReadDword(b)) matrix.extra2 = FixedToFloat(b);
  }
}

void FigurePlayer::PlayFormat1TextRecord(int64_t length) {
  (void)length;
  std::array<uint8_t, text::kFormat1TextHeadSize> head{};
  if (!ReadBytes(head.data(), static_cast<uint32_t>(head.size()))) {
    // A head cut by the end of the data draws nothing.
    Skip(cursor.Available());
    return;
  }
  const text::Format1TextHead h = text::ParseFormat1TextHead(head);
  gdi::Point a;
  gdi::Point b;
  text::Format1FrameCorners(h, format1.figure->groupDepth, scale, a, b);
  const gdi::Point pa = MapFormat1Point(a);
  const gdi::Point pb = MapFormat1Point(b);
  // Mapping turns the y axis over, so the two y values are put in order; the x values stay as they
  // come.
  const gdi::Rect frame{pa.x, std::min(pa.y, pb.y), pb.x, std::max(pa.y, pb.y)};
  if (!h.HasText()) return;

  // The decoder sees the text as far as the figure's data holds it.
  const uint32_t available = std::min<uint32_t>(h.textLength, cursor.Available());
  text::TextContext context{dc, scale, 0, kFormat1, textState, options.textSink};
  // The frame is built from two mapped corners and cannot show a rotation, so the angle is handed
  // over separately.
  context.objectAngle = format1.shape->matrix.angle;
  context.shadowPass = format1.shadowActive != 0;
  context.printing = dc->IsPrinting();
  const size_t used =
      text::DrawFormat1Text(context, std::span<const uint8_t>(cursor.readPos, available), frame);
  // The decoder reports how much it used; whatever remains of the record is skipped by the
  // dispatcher.
  Skip(static_cast<int64_t>(used));
}

}  // namespace qsx::player
