// The player of the older record generation, for one figure: a flat list of
// records, each its type, its length and its data. A failing record ends only
// itself; the figure goes on with the next (and what it lost is said,
// PlayWarning).
//   format1_player.cpp   the figure, the dispatch, attributes, the object
//                        matrix, shadow settings, groups and the text record
//   format1_shapes.cpp   lines, polygons, rectangles, ellipses, curves and
//                        their shadows
//   format1_bitmaps.cpp  colour maps, bitmaps and backgrounds
#pragma once

#include <cstdint>

#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"
#include "player/figure_play.h"
#include "player/format1_state.h"
#include "player/record_cursor.h"

namespace qsx::player {

class Format1Player final : public FigurePlay {
 public:
  explicit Format1Player(const PlaySetup& setup) : FigurePlay(setup) {}

  void Play() {
    Guarded([this] { PlayFormat1(); });
  }

 private:
  void PlayFormat1();
  // One record whose type and length have been read; its data follows. What
  // the record read is counted by its reader, so that a record shorter than
  // its fields reads on (within the figure's data) and leaves nothing to skip.
  void PlayFormat1Record(uint8_t type, uint32_t length);
  bool SkipGroupBreak();
  // Says `kind` of the record `in` reads (none during a shadow copy: the
  // record says it once).
  void Warn1(WarningKind kind, std::array<int64_t, 4> values = {});
  // Entry `index` of the palette selected in dc; black when there is no such
  // entry.
  gdi::ColorRef PaletteColor(uint32_t index) const;
  void PlayFillAttributes(RecordReader& in);
  void PlayLineAttributes(RecordReader& in);
  void PlayFigureExtent(RecordReader& in);
  void PlayExtendedAttributes(RecordReader& in);
  void PlayMatrixReset(RecordReader& in);
  void PlayShadowSettings(RecordReader& in);
  void PlayLevel(RecordReader& in);
  static void ResetObjectMatrix(ObjectMatrix& matrix);
  void ReadObjectMatrix(RecordReader& in, ObjectMatrix& matrix);
  void PlayFormat1TextRecord(RecordReader& in);

  // --- shapes (format1_shapes.cpp) -----------------------------------------
  // A point read by ReadPoint through the object matrix, flipped and placed in
  // the target. Rectangles and bitmaps flip and place first (FlipFormat1Point)
  // and then apply the matrix to the device point (ApplyObjectMatrix).
  gdi::Point MapFormat1Point(gdi::Point p) const;
  gdi::Point FlipFormat1Point(gdi::Point p) const;
  gdi::Point ApplyObjectMatrix(gdi::Point p) const;
  // The count and points of a curve record into points / pointCount.
  bool ReadFormat1PointList(RecordReader& in);
  // Draws a shape, bitmap or text record once more, shifted and in the shadow
  // colour, and rewinds to the record's data.
  void DrawShadowCopy(uint8_t type, RecordReader& in);
  void PlayFormat1Poly(uint8_t type, RecordReader& in);
  void PlayFormat1Rectangle(RecordReader& in);
  void PlayFormat1RoundRect(RecordReader& in);
  void PlayFormat1Ellipse(RecordReader& in);
  bool PlayFormat1OpenCurve(RecordReader& in);
  bool PlayFormat1ClosedCurve(RecordReader& in);
  void PlayFormat1TwoPoint(RecordReader& in);
  void Format1GradientFill(const gdi::Region* region);

  // --- bitmaps and backgrounds (format1_bitmaps.cpp) -----------------------
  void ReadColorMap(RecordReader& in);
  bool DecodeFormat1Bitmap(RecordReader& in);
  void PlayFormat1Bitmap(RecordReader& in);
  void PlayBackgroundRecord(RecordReader& in);

  Format1FigureState figureState;
  Format1BitmapWork bitmapWork;
  Format1ShapeState shape;
  bool shadowActive = false;
  // The record being played: its type and where it starts.
  uint8_t recordType_ = 0;
  uint32_t recordOffset_ = 0;
};

}  // namespace qsx::player
