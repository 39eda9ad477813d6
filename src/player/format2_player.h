// The player of the newer record generation, for one figure: a tree of records
// with transforms. PlayFormat2 reads the figure header and fits the figure into
// the slide, then plays its records until they end, an end record comes or one
// fails; a failing record ends the figure (and says why, PlayWarning).
//   format2_player.cpp   the figure, the dispatch, attributes and colour
//                        tables, groups, alternatives, text objects and text,
//                        the image state with the slide background
//   format2_shapes.cpp   polylines, curves, rounded rectangles, ellipses
//   format2_bitmaps.cpp  image boxes and bitmaps
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"
#include "player/dib.h"
#include "player/figure_play.h"
#include "player/format2_records.h"
#include "player/record_cursor.h"
#include "player/transform.h"

namespace qsx::player {

// Colours into `table` from entry `first`; answers the bytes read, 0 when
// first + count > 256 or count is 0 (nothing read).
uint32_t ReadColorTable(RecordCursor& in, std::span<gdi::RgbQuad, 256> table, uint32_t first,
                        uint32_t count, bool wide);

class Format2Player final : public FigurePlay {
 public:
  explicit Format2Player(const PlaySetup& setup) : FigurePlay(setup) {}

  void Play() {
    Guarded([this] { PlayFormat2(); });
  }

 private:
  void PlayFormat2();
  // One record with its children; false ends the figure (an end record, or
  // one that failed and said why).
  bool PlayFormat2Record();
  // `count` records (the children of the record at `parent`); false at the
  // first that returns false, or when the data ends before them.
  bool PlayRecords(uint32_t count, const RecordHeader& parent);
  // The records in the next `length` bytes (a chosen alternative, within the
  // record at `parent`).
  bool PlayRecordsWithin(int64_t length, const RecordHeader& parent);
  // Class, type, child count and data length of the next record; false when
  // the data runs out inside them.
  bool ReadRecordHeader(RecordHeader& rec);
  // The common ending: skip the rest of the data, play the children.
  bool FinishRecord(const RecordHeader& rec, RecordReader& in);
  // Skips the rest of the record's data; false, with the reason said, when the
  // record read past its length or its data is not all there.
  bool SkipRest(const RecordHeader& rec, RecordReader& in);
  // Says why the rest of `rec` could not be skipped; false.
  bool SkipFailed(const RecordHeader& rec, const RecordReader& in);
  // Says that the data ended inside `rec` and answers false.
  bool Cut(const RecordHeader& rec, const RecordReader& in);
  // Says `kind` of `rec` and answers false.
  bool Fail(const RecordHeader& rec, WarningKind kind, std::array<int64_t, 4> values = {});

  bool PlayColorTable(const RecordHeader& rec, RecordReader& in);
  bool PlayLineAttribute(const RecordHeader& rec, RecordReader& in);
  bool PlayFillAttribute(const RecordHeader& rec, RecordReader& in);
  bool PlayGroup(const RecordHeader& rec, RecordReader& in);
  bool PlayTextObject(const RecordHeader& rec, RecordReader& in);
  bool PlayTextDataRecord(const RecordHeader& rec, RecordReader& in);
  bool PlayAlternatives(const RecordHeader& rec, RecordReader& in);
  bool PlayImageState(const RecordHeader& rec, RecordReader& in);
  // The text of one text data record, decoded by the text layer and laid into
  // textState.textFrame (or handed to the sink).
  bool PlayTextData(std::span<const uint8_t> data);

  // --- shapes (format2_shapes.cpp) -----------------------------------------
  // Reads the object header and the point list of a polyline (curve false)
  // or a curve into points and pointCount.
  bool ReadPointList(const RecordHeader& rec, RecordReader& in, bool curve, uint16_t& flags,
                     Transform& t);
  bool PlayPolyline(const RecordHeader& rec, RecordReader& in);
  bool PlayCurve(const RecordHeader& rec, RecordReader& in);
  bool PlayRoundRect(const RecordHeader& rec, RecordReader& in);
  bool PlayEllipse(const RecordHeader& rec, RecordReader& in);
  struct ShapeObjects;
  void FillShapeGradient(std::unique_ptr<gdi::Region> region);
  void DrawClosedCurve(std::span<const gdi::Point> shape, uint16_t flags);
  gdi::Point MapPoint(const Transform& t, gdi::Point p) const {
    return player::MapPoint(t, p, FigureFit{scale, figureBox.bottom, {target.left, target.top}});
  }
  gdi::Point MapEllipsePoint(const Transform& t, int32_t x, int32_t y) const;

  // --- bitmaps (format2_bitmaps.cpp) ---------------------------------------
  bool PlayImageBox(const RecordHeader& rec, RecordReader& in);
  bool PlayBitmap(const RecordHeader& rec, RecordReader& in);
  // Decodes the pixel rows that follow a bitmap record's head into
  // image.dibMemory (left empty for a kind that is not drawn or a bitmap that
  // cannot be made) and passes over the rest of the record; false when its
  // data is not there.
  bool DecodeBitmap(const RecordHeader& rec, RecordReader& in);

  // The bitmap record's fields and the colour table.
  struct BitmapRecordState {
    uint16_t bitmapWidth = 0;
    uint16_t bitmapHeight = 0;
    uint8_t bitmapKind = 0;
    uint8_t bitmapPacked = 0;
    std::array<gdi::RgbQuad, 256> colorTable{};
    std::optional<Dib> dibMemory;  // the bitmap being built, with its row stepping
  };

  gdi::Rect figureBox2;
  Transform transform;
  BitmapRecordState image;
  int nestingDepth_ = 0;
  // The last record header could not be read because the data had ended: the
  // figure ends there, or (where children were claimed) was cut.
  bool dataEnded_ = false;
};

}  // namespace qsx::player
