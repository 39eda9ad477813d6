// FigurePlayer: the interpreter of a figure's drawing records. One player serves
// every figure of a loaded show: the slide driver calls Play with a device
// context, the slide rectangle, the figure's records with their generation and
// what it decides for the figure (PlayOptions). Play is the player's one entry;
// its state is private and grouped by purpose below, and the operations live in
// one source file per group:
//   record_cursor.cpp   the read primitives, colours and points
//   transform.cpp       transforms, object headers, mapping to the device
//   format2_player.cpp  the format-2 figure, its dispatch, attributes, groups,
//                       alternatives, text objects and the image state
//   format2_shapes.cpp  format-2 shapes (records 21, 23, 24, 25)
//   format2_bitmaps.cpp format-2 bitmaps and image boxes (records 14, 27)
//   region_fills.cpp    gradients and the background cache
//   format1_player.cpp  the format-1 figure, its dispatch, attributes, groups
//                       and text records
//   format1_shapes.cpp  format-1 shapes and their shadows
//   format1_bitmaps.cpp format-1 colour maps, bitmaps and backgrounds
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"
#include "platform/gdi/work_budget.h"
#include "player/dib.h"
#include "player/format1_state.h"
#include "player/record_cursor.h"
#include "player/region_fills.h"
#include "player/transform.h"
#include "text/draw_element.h"
#include "text/text_sink.h"
#include "text/text_state.h"

namespace qsx::player {

// Reason of the last failure of a figure; nothing reads it but tests. Some
// failures share a code: 1 is the first record that is no figure header, the
// point list that cannot be read and the text object whose children fail, so
// three names stand for one value.
enum class PlayError : int32_t {
  kNone = 0,
  kNotAFigureHeader = 1,  // the first record is not a figure header
  kPointList = 1,         // a shape's point list cannot be read
  kTextChildren = 1,      // the children of a text object failed
  kShortHeader = 2,       // figure header data too short
  kHeaderChild = 4,       // a child of the figure header failed
  kShortColorTable = 5,
  kColorTableRange = 6,
  kShortBitmap = 7,
  kBitmapData = 8,
  kTextRecord = 9,
  kTooManyPoints = 10,
  kImageBoxChild = 20,
  kShortPenColor = 21,
  kShortLineColor2 = 22,
  kShortPenStyle = 23,
  kShortLineWord = 24,
  kShortLineSize = 25,
  kShortLineBytes = 26,
  kNoScale = 30,    // empty target or figure box: nothing can be fitted
  kTooDeep = 31,    // records nested beyond kMaxNesting
  kOutOfWork = 32,  // the slide's work budget is spent
};

// Status of Play.
enum PlayStatus : uint16_t { kPlayed = 0, kUnknownGeneration = 2 };

// Record generations, the major version of a figure's prefix.
enum FigureGeneration : int32_t { kFormat1 = 1, kFormat2 = 2 };

// Bits of imageFlags (record 57).
enum ImageFlagBits : uint32_t { kImageRowsBottomFirst = 0x1 };

// Bits of playFlags.
enum PlayFlagBits : int32_t { kPlayNoText = 0x100 };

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

// Device coordinates are kept within what every device takes.
constexpr int32_t kMaxDeviceCoordinate = 1 << 27;
int32_t ClampCoordinate(double v);

// Header of a format-2 record. `length` counts the data bytes not yet read by
// the record's operation; it goes negative when a record reads beyond it.
struct RecordHeader {
  uint8_t recordClass = 0;
  uint8_t type = 0;
  uint32_t childCount = 0;
  int64_t length = 0;
};

// The fill of shapes of both generations (and, separately, of the background).
struct FillState {
  gdi::ColorRef color2 = 0;  // kept
  gdi::ColorRef color = 0;   // solid brush of format-2 shapes
  uint8_t gradient = 0;      // nonzero: fill with a gradient
  gdi::ColorRef gradientColor1 = 0;
  gdi::ColorRef gradientColor2 = 0;
  uint32_t fillValue = 0;  // kept
  uint16_t style = 0;      // kept
  uint8_t spare = 0;
  friend bool operator==(const FillState&, const FillState&) = default;
};

// Fill and line attributes: the one value a group of type 26 saves and
// restores.
struct DrawingAttributes {
  FillState fill;
  gdi::ColorRef lineColor2 = 0;
  gdi::ColorRef penColor = 0;
  uint16_t penStyle = 0;
  uint16_t lineWord = 0;
  std::array<int16_t, 2> lineSize{};
  std::array<uint8_t, 2> lineBytes{};
  friend bool operator==(const DrawingAttributes&, const DrawingAttributes&) = default;
};

// The bitmap record's fields and the colour table; cleared by every Play.
struct BitmapRecordState {
  uint16_t bitmapWidth = 0;
  uint16_t bitmapHeight = 0;
  uint8_t bitmapKind = 0;
  uint8_t bitmapPacked = 0;
  std::array<gdi::RgbQuad, 256> colorTable{};
  std::optional<Dib> dibMemory;  // the bitmap being built, with its row stepping
};

// The older generation's palette, built by its colour-map records.
struct PaletteState {
  std::vector<gdi::PaletteEntry> paletteMemory;
  std::unique_ptr<gdi::Palette> palette;
  const gdi::Palette* previousPalette = nullptr;
};

// Work state of format-1 figures; the format-1 interpreter owns what these
// point to for the length of one figure.
struct Format1FigureState;
struct Format1ShapeState;
struct Format1WorkState {
  Format1FigureState* figure = nullptr;
  Format1ShapeState* shape = nullptr;
  int32_t shadowActive = 0;
};

// The pixels that the bitmaps of one slide may take together, so that a slide
// costs no more than one bitmap of the largest size however many small records
// ask for large ones. The slide driver makes one for each slide and hands it to
// every figure of the slide; a bitmap larger than what is left is passed over
// and not drawn.
class BitmapBudget {
 public:
  explicit BitmapBudget(int64_t pixels = gdi::kPixelBudget) : left_(pixels) {}
  bool Allows(int64_t pixels) const { return pixels <= left_; }
  // Takes what a bitmap that was made costs.
  void Take(int64_t pixels) { left_ -= pixels; }
  int64_t Left() const { return left_; }

 private:
  int64_t left_;
};

// What the slide driver decides for one figure.
struct PlayOptions {
  // Record 57 draws no background: a figure before this one on the slide did.
  bool skipBackground = false;
  int32_t playFlags = 0;  // PlayFlagBits
  // When set, the text of text records goes here instead of to the device.
  text::TextSink* textSink = nullptr;
  // The budget of the figure's slide; null: the figure has a whole one of its
  // own.
  BitmapBudget* bitmapBudget = nullptr;
  // The work budget of the figure's slide, charged for every record and,
  // through the device context, every drawing call; once it is spent the
  // figure ends. Null: the device context's own budget, if it has one.
  gdi::WorkBudget* workBudget = nullptr;
  // The device draws nothing (text is being collected): bitmap records are
  // read past as the drawing would read them, with their budget, but their
  // pixels are neither kept nor decoded.
  bool skipBitmapPixels = false;
};

class FigurePlayer : public text::DrawElement {
 public:
  FigurePlayer();
  ~FigurePlayer() override;
  FigurePlayer(const FigurePlayer&) = delete;
  FigurePlayer& operator=(const FigurePlayer&) = delete;

  // Plays the figure whose records are `records` (what follows the figure's
  // prefix; they must lie inside the show data) into `rect` of `dc`, as
  // records of `generation`, the major version of the figure's prefix.
  // kPlayed for generations 1 and 2 whatever happened while playing;
  // kUnknownGeneration otherwise, with nothing drawn. Nothing of `options` is
  // kept once it returns. Virtual so that a test can watch what the slide
  // driver asks for.
  virtual uint16_t Play(gdi::DeviceContext& dc, const gdi::Rect& rect,
                        std::span<const uint8_t> records, int32_t generation,
                        const PlayOptions& options);

  // DrawElement: the figure of the last Play once more (its records must still
  // be there), with the generation as its format and no options; `extent` is
  // not used.
  uint16_t Draw(gdi::DeviceContext* dc, const gdi::Rect& rect, uint32_t format,
                gdi::Size* extent) override;
  void GetExtent(gdi::DeviceContext* dc, gdi::Size* size) override;

  // The state and the record operations, for tests that check them one by
  // one; whoever looks inside defines it.
  class Probe;

 private:
  // --- read primitives (record_cursor.cpp) ----------------------------------
  bool ReadByte(uint8_t& out) { return cursor.ReadByte(out); }
  bool ReadWord(uint16_t& out) { return cursor.ReadWord(out); }
  bool ReadDword(uint32_t& out) { return cursor.ReadDword(out); }
  bool ReadBytes(uint8_t* dst, uint32_t n) { return cursor.ReadBytes(dst, n); }
  bool Skip(int64_t n) { return cursor.Skip(n); }
  bool ReadVarLength(uint32_t& value, uint32_t& size) { return cursor.ReadVarLength(value, size); }
  uint32_t ReadColor(gdi::ColorRef& color, bool wide) { return cursor.ReadColor(color, wide); }
  // Colours into colorTable from entry `first`; answers the bytes read, 0 when
  // first + count > 256 or count is 0 (nothing read).
  uint32_t ReadColorTable(uint32_t first, uint32_t count, bool wide);
  // A point in device units, scaled but not yet transformed or flipped: two
  // 16.16 values with wideCoordinates, else two 16-bit values. Answers 8 or 4;
  // a coordinate whose bytes are missing reads as 0.
  uint32_t ReadPoint(gdi::Point& point);

  // --- transforms (transform.cpp) -------------------------------------------
  // Reads an object header; answers the bytes read or -1.
  int32_t ReadObjectHeader(uint16_t& flags, uint32_t& id, Transform& t);
  // A point read by ReadPoint through `t`, flipped and placed in the target.
  gdi::Point MapPoint(const Transform& t, gdi::Point p) const;

  // Start of a figure of either generation.
  void ResetDrawingState();
  // Charges the work budget (if any); false once it is spent, with errorCode
  // set.
  bool TakeWork(const gdi::WorkCount& count);
  static int32_t TextFrameRight(int32_t x) { return x + 20000; }

  // --- format 2 (format2_player.cpp) ----------------------------------------
  void PlayFormat2();
  bool PlayFormat2Record();
  bool PlayRecords(uint32_t count);
  bool PlayRecordsWithin(int64_t length);
  // Class, type, child count and data length of the next record; false when
  // the data runs out inside them.
  bool ReadRecordHeader(RecordHeader& rec);
  // Records of the figure header, by their type.
  bool FinishRecord(const RecordHeader& rec);  // skip the rest, play the children
  bool PlayColorTable(RecordHeader& rec);
  bool PlayLineAttribute(RecordHeader& rec);
  bool PlayFillAttribute(RecordHeader& rec);
  bool PlayGroup(RecordHeader& rec);
  bool PlayTextObject(RecordHeader& rec);
  bool PlayTextDataRecord(RecordHeader& rec);
  bool PlayAlternatives(RecordHeader& rec);
  bool PlayImageState(RecordHeader& rec);
  // The text of one text data record, `length` bytes at `data`, decoded by the
  // text layer and laid into textState.textFrame (or handed to the sink).
  bool PlayTextData(uint32_t length, const uint8_t* data);

  // --- format-2 shapes (format2_shapes.cpp) ---------------------------------
  // Reads the object header and the point list of a polyline (curve false)
  // or a curve into points and pointCount, lowering `length` by what it read.
  bool ReadPointList(bool curve, int64_t& length, uint16_t& flags, uint32_t& id, Transform& t);
  bool PlayPolyline(RecordHeader& rec);
  bool PlayCurve(RecordHeader& rec);
  bool PlayRoundRect(RecordHeader& rec);
  bool PlayEllipse(RecordHeader& rec);
  struct ShapeObjects;
  void FillShapeGradient(std::unique_ptr<gdi::Region> region);
  void DrawClosedCurve(std::span<const gdi::Point> shape, uint16_t flags);
  gdi::Point MapEllipsePoint(const Transform& t, int32_t x, int32_t y) const;
  void ReleasePoints();

  // --- format-2 bitmaps (format2_bitmaps.cpp) -------------------------------
  bool PlayImageBox(RecordHeader& rec);
  bool PlayBitmap(RecordHeader& rec);
  // Decodes the pixel rows that follow a bitmap record's head into
  // image.dibMemory (left empty for a kind that is not drawn or a bitmap that
  // cannot be made) and passes over `length` bytes; false when they are not
  // there.
  bool DecodeBitmap(int64_t length);

  // --- format 1 (format1_player.cpp) ----------------------------------------
  // Each record operation gets the record's data length; what it read is
  // measured from recordStart_, so a record shorter than its fields reads on
  // (within the figure's data) and leaves nothing to skip.
  void PlayFormat1();
  // One record whose type and length have been read.
  void PlayFormat1Record(uint8_t type, int64_t length);
  bool SkipGroupBreak();
  int64_t RecordLeft(int64_t length) const;
  // Entry `index` of the palette selected in dc; black when there is no such
  // entry.
  gdi::ColorRef PaletteColor(uint32_t index) const;
  void PlayFillAttributes();
  void PlayLineAttributes();
  void PlayFigureExtent();
  void PlayExtendedAttributes();
  void PlayMatrixReset(int64_t length);
  void PlayShadowSettings();
  void PlayLevel();
  static void ResetObjectMatrix(ObjectMatrix& matrix);
  void ReadObjectMatrix(ObjectMatrix& matrix);
  void PlayFormat1TextRecord(int64_t length);

  // --- format-1 shapes (format1_shapes.cpp) ---------------------------------
  // A point read by ReadPoint through the object matrix, flipped and placed in
  // the target. Rectangles and bitmaps flip and place first (FlipFormat1Point)
  // and then apply the matrix to the device point (ApplyObjectMatrix).
  gdi::Point MapFormat1Point(gdi::Point p) const;
  gdi::Point FlipFormat1Point(gdi::Point p) const;
  gdi::Point ApplyObjectMatrix(gdi::Point p) const;
  // The count and points of a curve record into points / pointCount.
  bool ReadFormat1PointList(int64_t length);
  // Draws a shape, bitmap or text record once more, shifted and in the shadow
  // colour, and rewinds to the record's data.
  void DrawShadowCopy(uint8_t type, int64_t length);
  void PlayFormat1Poly(uint8_t type, int64_t length);
  void PlayFormat1Rectangle();
  void PlayFormat1RoundRect();
  void PlayFormat1Ellipse();
  bool PlayFormat1OpenCurve(int64_t length);
  bool PlayFormat1ClosedCurve(int64_t length);
  void PlayFormat1TwoPoint();
  void Format1GradientFill(const gdi::Region* region);

  // --- format-1 bitmaps and backgrounds (format1_bitmaps.cpp) ---------------
  void ReadColorMap();
  bool DecodeFormat1Bitmap(int64_t length);
  void PlayFormat1Bitmap(int64_t length);
  void PlayBackgroundRecord(int64_t length);

  // --- state ------------------------------------------------------------------
  RecordCursor cursor;
  gdi::Size extent;
  gdi::DeviceContext* dc = nullptr;  // only while playing
  gdi::Rect target;
  GradientCache backgroundCache;
  // What the driver asked for the figure being played, and the bitmap budget
  // it plays with (the slide's, or one of its own); only while playing.
  PlayOptions options;
  BitmapBudget* bitmapBudget = nullptr;
  gdi::WorkBudget* workBudget = nullptr;
  int32_t generation = 0;
  float scale = 1.0f;  // figure units per device unit

  uint32_t imageFlags = 0;  // ImageFlagBits
  gdi::Rect imageRect;
  int32_t textAngle = 0;

  PlayError errorCode = PlayError::kNone;
  uint8_t wideCoordinates = 0;  // 1: coordinates are 16.16
  gdi::Rect figureBox;          // right is the width, bottom the height
  gdi::Rect figureBox2;
  Transform transform;

  uint16_t pointCount = 0;
  std::vector<gdi::Point> points;  // device points of the shape being drawn

  BitmapRecordState image;
  text::TextState textState;
  DrawingAttributes attributes;
  FillState backgroundFill;  // class-3 fill records; used by record 57
  PaletteState paletteState;
  Format1WorkState format1;

  const uint8_t* recordStart_ = nullptr;
  int nestingDepth_ = 0;
};

}  // namespace qsx::player
