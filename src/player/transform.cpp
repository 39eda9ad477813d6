/*
 * Reads, combines and applies the 16.16 transforms of figure objects. ReadObjectHeader fills a
 * Transform from a record, ComposeTransform joins two of them in double precision and stores the
 * result back as clamped fixed point, and MapPoint takes a point through one into the slide.
 */
#include "player/transform.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "player/figure_play.h"

namespace qsx::player {

namespace {

// The fraction always adds: -1.25 is held as whole -2 and frac 0xC000 (0.75).
double Translation(int32_t whole, uint16_t frac) { return whole + FixedToDouble(frac); }

// Stored values of a composed transform; a file may ask for a product that
// 32 bits do not hold, and the conversion must stay defined.
int32_t ClampToInt32(double v) {
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  // Written as a negation so that NaN also ends here instead of reaching the cast, which would be
  // undefined for it.
  if (!(v > kMin)) return std::numeric_limits<int32_t>::min();
  if (v >= kMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t StoreFactor(double value) { return ClampToInt32(std::trunc(value * kFixedOne + 0.5)); }

// Integer part rounded down and the unsigned remainder, the form object
// headers carry.
void StoreTranslation(double value, int32_t& whole, uint16_t& frac) {
  const double floor = std::floor(value);
  whole = ClampToInt32(floor);
  // The whole part was clamped, so a remainder would no longer belong to it.
  if (floor != static_cast<double>(whole)) {
    frac = 0;
    return;
  }
  const double rest = std::trunc((value - floor) * kFixedOne);
  // A tiny negative value such as -1e-20 has floor -1, and the difference rounds to 1.0; that
  // gives 65536, which would wrap to 0 without the upper limit.
  frac = static_cast<uint16_t>(rest < 0 ? 0 : rest > 65535 ? 65535 : rest);
}

}  // namespace

void ResetTransform(Transform& t) { t = Transform{}; }

void ComposeTransform(Transform& out, const Transform& first, const Transform& then) {
  const double a11 = FixedToDouble(first.m11), a12 = FixedToDouble(first.m12);
  const double a21 = FixedToDouble(first.m21), a22 = FixedToDouble(first.m22);
  const double b11 = FixedToDouble(then.m11), b12 = FixedToDouble(then.m12);
  const double b21 = FixedToDouble(then.m21), b22 = FixedToDouble(then.m22);
  const double adx = Translation(first.dxInt, first.dxFrac);
  const double ady = Translation(first.dyInt, first.dyFrac);
  const double bdx = Translation(then.dxInt, then.dxFrac);
  const double bdy = Translation(then.dyInt, then.dyFrac);

  // Built apart from `out`, which may be one of the inputs.
  Transform r;
  r.m11 = StoreFactor(a11 * b11 + a12 * b21);
  r.m21 = StoreFactor(a21 * b11 + a22 * b21);
  r.m12 = StoreFactor(a11 * b12 + a12 * b22);
  r.m22 = StoreFactor(a21 * b12 + a22 * b22);
  // The first translation passes through the second matrix before the second translation is added,
  // so swapping the arguments changes the result.
  StoreTranslation(adx * b11 + ady * b21 + bdx, r.dxInt, r.dxFrac);
  StoreTranslation(adx * b12 + ady * b22 + bdy, r.dyInt, r.dyFrac);
  // Angles add up without being reduced to one turn; only the 32-bit range limits them.
  r.angle = ClampToInt32(static_cast<double>(first.angle) + then.angle);
  out = r;
}

// The fields have no tags, so the order of the tests below is the layout of the header. On failure
// the fields already read stay consumed and stored, and the caller must not use them.
int32_t ReadObjectHeader(RecordCursor& in, uint16_t& flags, uint32_t& id, Transform& t) {
  id = 0;
  ResetTransform(t);
  int32_t used = 0;
  auto word = [&](uint16_t& v) {
    if (!in.ReadWord(v)) return false;
    used += 2;
    return true;
  };
  auto dword = [&](uint32_t& v) {
    if (!in.ReadDword(v)) return false;
    used += 4;
    return true;
  };
  auto fixed = [&](int32_t& v) {
    uint32_t raw = 0;
    if (!dword(raw)) return false;
    v = static_cast<int32_t>(raw);
    return true;
  };

  if (!word(flags)) return -1;
  if (flags & kObjectExtra) {
    uint32_t unused = 0;
    if (!dword(unused)) return -1;
  }
  if (flags & kObjectId) {
    uint16_t w = 0;
    if (!word(w)) return -1;
    if (w & 0x8000) {
      uint16_t w2 = 0;
      if (!word(w2)) return -1;
      id = (static_cast<uint32_t>(w & 0x7FFF) << 16) | w2;
    } else {
      id = w;
    }
  }
  if ((flags & kObjectRotate) && !fixed(t.angle)) return -1;
  // Rotation brings the whole matrix with it, whether or not the scale and skew flags are set. A
  // header with only rotate and translate takes 2 + 4 + 8 + 8 + 12 = 34 bytes.
  if ((flags & (kObjectScale | kObjectRotate)) && (!fixed(t.m11) || !fixed(t.m22))) return -1;
  if ((flags & (kObjectSkew | kObjectRotate)) && (!fixed(t.m21) || !fixed(t.m12))) return -1;
  if (flags & kObjectTranslate) {
    // Each fraction is stored ahead of its whole part.
    if (!word(t.dxFrac) || !fixed(t.dxInt) || !word(t.dyFrac) || !fixed(t.dyInt)) return -1;
  }
  if (flags & kObjectBounds) {
    uint32_t unused = 0;
    if (!dword(unused) || !dword(unused)) return -1;
  }
  return used;
}

// Only the whole parts of the translation count here, and fit.scale must not be 0. With the
// identity, scale 2, height 1000 and origin (0, 0), the point (100, 200) lands at x = 100 and y =
// 1100 / 2 - 200 = 350.
gdi::Point MapPoint(const Transform& t, gdi::Point p, const FigureFit& fit) {
  // Each product is divided on its own before the two are added; 64 bits hold
  // every product.
  const int64_t x = (int64_t{p.x} * t.m11) / kFixedOne + (int64_t{p.y} * t.m21) / kFixedOne;
  const int64_t y = (int64_t{p.x} * t.m12) / kFixedOne + (int64_t{p.y} * t.m22) / kFixedOne;
  const double s = fit.scale;
  const double x1 = std::trunc(static_cast<double>(x) + t.dxInt / s);
  const double y1 = std::trunc(static_cast<double>(y) + t.dyInt / s);
  // The figure's y axis points up; its bottom line lands 1.1 heights below the
  // top of the target.
  const double y2 = std::trunc(fit.height * 1.1 / s - y1);
  return gdi::Point{ClampCoordinate(fit.origin.x + x1), ClampCoordinate(fit.origin.y + y2)};
}

}  // namespace qsx::player
