// The transform of format-2 objects: a 2x2 matrix of 16.16 factors, a
// translation with a separate unsigned fraction, and the accumulated angle.
#pragma once

#include <cstdint>

#include "platform/gdi/types.h"
#include "player/record_cursor.h"

namespace qsx::player {

// 1.0 in the 16.16 fixed-point form of factors, angles and translations.
constexpr int32_t kFixedOne = 0x10000;

// A 16.16 value as a number.
constexpr double FixedToDouble(int32_t v) { return v / static_cast<double>(kFixedOne); }

struct Transform {
  int32_t angle = 0;  // 16.16 degrees
  int32_t m11 = kFixedOne;
  int32_t m22 = kFixedOne;
  int32_t m21 = 0;
  int32_t m12 = 0;
  int32_t dxInt = 0;
  uint16_t dxFrac = 0;
  int32_t dyInt = 0;
  uint16_t dyFrac = 0;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// Flags of the object header that opens every format-2 object record and the
// format-1 object matrix (record 46). The low bits say which parts of the
// header follow; the high bits belong to the kind of record.
enum ObjectFlags : uint16_t {
  kObjectBounds = 0x0001,     // two 32-bit values, not used
  kObjectTranslate = 0x0002,  // dx, dy
  kObjectSkew = 0x0004,       // m21, m12
  kObjectScale = 0x0008,      // m11, m22
  kObjectRotate = 0x0010,     // angle, m11, m22, m21, m12
  kObjectId = 0x0020,         // identifier of 2 or 4 bytes
  kObjectExtra = 0x0080,      // a 32-bit value, not used
  kObjectPie = 0x2000,
  kObjectClosed = 0x4000,
  kObjectOutlined = 0x8000,
};

// The parts that place the object: all but the identifier and the extra value.
constexpr uint16_t kObjectPlacement =
    kObjectBounds | kObjectTranslate | kObjectSkew | kObjectScale | kObjectRotate;

// The identity.
void ResetTransform(Transform& t);

// Reads an object header into `flags`, `id` and `t` (the identity but for the
// parts the header holds); answers the bytes read, or -1 as soon as one read
// fails.
int32_t ReadObjectHeader(RecordCursor& in, uint16_t& flags, uint32_t& id, Transform& t);

// Where a figure's points land: the figure's scale (figure units per device
// unit), the height of its coordinate space (figureBox.bottom) and the slide
// rectangle's top-left corner.
struct FigureFit {
  float scale = 1.0f;
  int32_t height = 0;
  gdi::Point origin;
};

// A point read by ReadPoint through `t`, flipped (the figure's y axis points
// up; its bottom line lands 1.1 heights below the top of the slide) and placed
// in the slide.
gdi::Point MapPoint(const Transform& t, gdi::Point p, const FigureFit& fit);

// The transform that applies `first` and then `then`. `out` may be either
// input. Computed in double precision; results beyond 32 bits are clamped.
void ComposeTransform(Transform& out, const Transform& first, const Transform& then);

}  // namespace qsx::player
