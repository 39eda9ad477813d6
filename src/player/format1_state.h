// Work state of a format-1 figure: made fresh for every figure (it lives in the
// figure's Format1Player), so that no attribute reaches from one figure into
// the next.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/types.h"

namespace qsx::player {

// Format-1 record types.
enum Format1Record : uint8_t {
  kF1FillAttributes = 1,
  kF1LineAttributes = 2,
  kF1Line = 5,
  kF1Polyline = 6,
  kF1Rectangle = 7,
  kF1Polygon = 8,
  kF1Ellipse = 9,
  kF1ColorMap = 14,
  kF1FigureExtent = 15,
  kF1End = 16,
  kF1OpenCurve = 19,
  kF1Bitmap = 20,
  kF1TwoPoint = 21,
  kF1Text = 24,
  kF1Background = 25,
  kF1ClosedCurve = 31,
  kF1RoundRect = 32,
  kF1ExtendedAttributes = 36,
  kF1MatrixReset = 40,
  kF1ShadowSettings = 44,
  kF1ObjectMatrix = 46,
  kF1GroupBegin = 47,
  kF1GroupBreak = 48,
  kF1GroupEnd = 49,
  kF1Level = 51,
};

// Placement of the following shapes: x' = m11 x + m21 y + dx, y' = m12 x + m22 y
// + dy; dx and dy in whole figure units. `angle` (degrees) turns text.
struct ObjectMatrix {
  float m11 = 1.0f;
  float m12 = 0.0f;
  float extra1 = 0.0f;  // kept
  float m21 = 0.0f;
  float m22 = 1.0f;
  float extra2 = 0.0f;  // kept
  int32_t dx = 0;
  int32_t dy = 0;
  float angle = 0.0f;
};

// The working values of one bitmap record.
struct Format1BitmapWork {
  gdi::Rect deviceRect;  // left/top may exceed right/bottom: the picture mirrors
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t rowBytes = 0;
  std::vector<uint8_t> pixels;  // height rows of rowBytes, first decoded row first
};

struct Format1FigureState {
  uint8_t gradientLevel = 0;  // nonzero: closed shapes get a gradient
  uint16_t groupDepth = 0;
  uint8_t levelMajor = 0;  // nonzero: record 36's gradient block puts its angle last
  uint8_t levelMinor = 0;  // kept
};

struct Format1ShapeState {
  bool shadowOn = false;
  uint16_t keptStyle = 0;
  uint8_t gradientSet = 0;
  uint32_t keptValue = 0;
  gdi::ColorRef fillColor1 = 0;  // bottom colour of a shape's gradient
  gdi::ColorRef fillColor2 = 0;  // top colour
  gdi::ColorRef keptColor = 0;
  ObjectMatrix matrix;
  int16_t shadowDx = 0;
  int16_t shadowDy = 0;  // positive: up for most shapes, down for rectangles and bitmaps
  uint32_t shadowColor = 0;
};

// Point of an ellipse with centre c and radii r at a whole-degree angle,
// counterclockwise from the figure's positive x axis (y up).
gdi::Point EllipsePoint(gdi::Point c, int16_t angle, gdi::Point r);

}  // namespace qsx::player
