// The transform of format-2 objects: a 2x2 matrix of 16.16 factors, a
// translation with a separate unsigned fraction, and the accumulated angle.
#pragma once

#include <cstdint>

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

// The transform that applies `first` and then `then`. `out` may be either
// input. Computed in double precision; results beyond 32 bits are clamped.
void ComposeTransform(Transform& out, const Transform& first, const Transform& then);

}  // namespace qsx::player
