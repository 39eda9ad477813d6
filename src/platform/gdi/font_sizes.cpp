/*
 * Turns the height and width asked for into an em, a horizontal stretch and a whole-pixel cell;
 * XScaleFor and CellFor take an em such as EmFor returns, since both scale font units by it.
 */
#include "platform/gdi/font_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qsx::gdi {

namespace {

constexpr double kMinEm = 1.0;
constexpr double kDefaultEm = 16.0;

}  // namespace

double EmFor(const LogFont& logFont, const FaceMetrics& face) {
  double em = kDefaultEm;
  if (logFont.height < 0) {
    em = -static_cast<double>(logFont.height);
  } else if (logFont.height > 0) {
    // A cell height: ascent plus descent.
    em = logFont.height * face.unitsPerEm / (face.ascent + face.descent);
  }
  return std::clamp(em, kMinEm, kMaxFontPixels);
}

double XScaleFor(const LogFont& logFont, const FaceMetrics& face, double em) {
  if (logFont.width == 0 || face.avgCharWidth <= 0) return 1.0;
  const double natural = face.avgCharWidth * em / face.unitsPerEm;
  // FreeType takes no more than 16-bit pixel sizes; cairo then fails the font.
  return std::clamp(std::abs(static_cast<double>(logFont.width)) / natural, 1.0 / 16,
                    std::min(16.0, kMaxFontPixels / em));
}

CellMetrics CellFor(const FaceMetrics& face, double em) {
  const double toPixels = em / face.unitsPerEm;
  const auto cell = static_cast<int32_t>(std::lround((face.ascent + face.descent) * toPixels));
  CellMetrics m;
  // With the default metrics a cell height of 20 gives an em of about 17.9 and a cell of 20; the
  // ascent of 16.2 rounds to 16, and the descent is the 4 left over.
  m.ascent = std::min(cell, static_cast<int32_t>(std::lround(face.ascent * toPixels)));
  m.descent = cell - m.ascent;
  return m;
}

}  // namespace qsx::gdi
