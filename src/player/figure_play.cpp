/*
 * Prepares the state of one figure, turns its raw coordinates into device units, and passes on
 * work charges and warnings. The carried values are bound by reference, so a scale set while
 * playing is still there for the next figure. ReadPoint divides by that scale and sends both
 * results through ClampCoordinate.
 */
#include "player/figure_play.h"

#include <cmath>

namespace qsx::player {

int32_t ClampCoordinate(double v) {
  // The range is tested before the cast because converting an out-of-range double to int32_t is
  // undefined.
  if (!(v > -kMaxDeviceCoordinate)) return -kMaxDeviceCoordinate;  // also NaN
  if (v > kMaxDeviceCoordinate) return kMaxDeviceCoordinate;
  return static_cast<int32_t>(v);
}

uint32_t ReadPoint(RecordCursor& in, bool wide, float scale, gdi::Point& point) {
  if (wide) {
    uint32_t x = 0, y = 0;
    in.ReadDword(x);
    in.ReadDword(y);
    auto convert = [scale](uint32_t raw) {
      // Wide values gain half a unit before the division: 10.5 at scale 2 gives 5.5, cut to 5.
      // Narrow ones do not: -7 at scale 2 gives -3.5, cut to -3.
      const double v = FixedToDouble(static_cast<int32_t>(raw));
      return ClampCoordinate(std::trunc((v + 0.5) / scale));
    };
    point = gdi::Point{convert(x), convert(y)};
    return 8;
  }
  uint16_t x = 0, y = 0;
  in.ReadWord(x);
  in.ReadWord(y);
  auto convert = [scale](uint16_t raw) {
    return ClampCoordinate(std::trunc(static_cast<int16_t>(raw) / static_cast<double>(scale)));
  };
  point = gdi::Point{convert(x), convert(y)};
  return 4;
}

FigurePlay::FigurePlay(const PlaySetup& setup)
    : dc(setup.dc),
      target(setup.target),
      options(setup.options),
      bitmaps(setup.bitmaps),
      work(setup.work),
      backgrounds(setup.backgrounds),
      page(setup.page),
      generation(setup.generation),
      cursor(setup.records),
      scale(setup.carry.scale),
      figureBox(setup.carry.figureBox),
      imageFlags(setup.carry.imageFlags),
      imageRect(setup.carry.imageRect),
      textAngle(setup.carry.textAngle),
      paletteState(setup.carry.palette) {}

void FigurePlay::ResetDrawingState() {
  attributes.fill = FillState{};
  attributes.fill.color2 = 0xFFFFFF;
  attributes.fill.color = 0;
  attributes.fill.gradient = 0;
  attributes.fill.gradientColor1 = 0xFFFFFF;
  attributes.fill.gradientColor2 = 0xFFFFFF;
  // Copied once the fill is complete, so the background differs from it in the solid colour alone.
  backgroundFill = attributes.fill;
  backgroundFill.color = 0xFFFFFF;
  attributes.lineColor2 = 0xFFFFFF;
  attributes.penColor = 0;
  attributes.penStyle = 0;
  attributes.lineWord = 0;
  attributes.lineSize = {0, 0};
  attributes.lineBytes = {0, 0};
  textState.Reset();
}

bool FigurePlay::TakeWork(const gdi::WorkCount& count) {
  return work == nullptr || work->Take(count);
}

void FigurePlay::Warn(WarningKind kind, int64_t recordOffset, int64_t recordType,
                      std::array<int64_t, 4> values) const {
  if (options.warnings == nullptr) return;
  PlayWarning warning;
  warning.kind = kind;
  warning.generation = generation;
  warning.recordOffset = recordOffset;
  warning.recordType = recordType;
  warning.values = values;
  options.warnings->Warn(warning);
}

void FigurePlay::ReleasePoints() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<gdi::Point>().swap(points);
  pointCount = 0;
}

}  // namespace qsx::player
