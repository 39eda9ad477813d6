// Fonts that the layer sizes and measures itself (the native and the web
// backends; the Windows backend's fonts are the platform's own): the faces a
// backend finds for the names asked for, kept once per name, and each face at
// one size with the whole-pixel metrics and advances that measuring and
// drawing share, so that every device lays text out to the same pixels.
//
// The layer does all that is the same for every such backend: the caches, the
// sizes (font_sizes.h), the layout as on the view of a printed page's fonts,
// where the text calls place a line and its underline, and font_engine.h. A backend provides
// the two functions at the end of this header, which find a face and measure
// its glyphs, and defines `FaceSource`, what it draws and measures a face with.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_sizes.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shape_geometry.h"
#include "platform/gdi/text_placement.h"

namespace qsx::gdi {

// The backend's own part of a face (its font file, the name the page drew it
// under, ...); defined by the backend.
struct FaceSource;

// A face as the backend's font mapper chose it for a name, a weight and a
// slant. Made once per name and kept for the life of the process.
struct Font::Resolved {
  std::string family;  // as the backend names the face it chose; also what the trace shows
  FaceMetrics metrics;
  // Null: no face at all (text measures by the default metrics, draws nothing).
  const FaceSource* source = nullptr;
};

// What a backend measures a face at one em and stretch with.
class GlyphMeasure {
 public:
  virtual ~GlyphMeasure() = default;
  // The advance of the glyph of `byte` (Windows-1252) in pixels, as the face
  // draws it; false when the backend cannot say.
  virtual bool Advance(uint8_t byte, double& pixels) = 0;
};

// A rectangle of a line of text: whether it is drawn, where it starts along
// the baseline, its top, and its size.
struct TextBand {
  bool shown = false;
  double x = 0, y = 0, width = 0, height = 0;
};

// A face at one em size and horizontal stretch.
class SizedFont {
 public:
  // `view`, when given, is the same font at the view's size: text is laid out
  // by its advances and line height, times the device units of a view pixel.
  SizedFont(const Font::Resolved& face, double em, double xScale,
            std::shared_ptr<SizedFont> view = nullptr, double unitsPerPixelX = 1.0,
            double unitsPerPixelY = 1.0);
  SizedFont(const SizedFont&) = delete;
  SizedFont& operator=(const SizedFont&) = delete;

  const Font::Resolved& Face() const { return face_; }
  double Em() const { return em_; }
  double XScale() const { return xScale_; }
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return descent_; }
  // Ascent + descent, or the view's enlarged: the height of a line of text.
  int32_t LineHeight() const;
  // Where text is placed: the ascent and descent by which it lays out (the
  // view's enlarged, when the font is laid out as on the view).
  double LayoutAscent() const;
  double LayoutDescent() const;
  // Whole-pixel advance of one byte's glyph (the view's enlarged, when the
  // font is laid out as on the view).
  double Advance(uint8_t byte);
  // The pen position of each byte of `text` along the baseline from 0;
  // answers the total advance.
  double Layout(std::string_view text, std::vector<double>* positions);

  // The bands a line of `text` of `width` draws besides its glyphs, in the
  // frame of the line (its baseline at y = `baseline`, starting at x = `x`):
  // the opaque background of a call drawn in kOpaque mode, and the font's
  // underline and strikeout.
  struct Bands {
    TextBand background;
    TextBand underline;
    TextBand strikeout;
  };
  Bands BandsOf(const DrawState& s, const LogFont& logFont, double x, double baseline,
                double width) const;

 private:
  const Font::Resolved& face_;
  double em_;
  double xScale_;
  int32_t ascent_;
  int32_t descent_;
  std::shared_ptr<SizedFont> view_;
  double unitsPerPixelX_;
  double unitsPerPixelY_;
  std::unique_ptr<GlyphMeasure> measure_;
  std::mutex mutex_;
  std::array<double, 256> advances_{};
  std::array<bool, 256> known_{};
};

// The sized font a Font (null: the default font) asks for. Kept in a bounded
// process-wide cache.
std::shared_ptr<SizedFont> SizeFont(const Font* font);

// A line of text as a text call places it: laid out in the font in force
// (the pen position of each byte goes to the call's `positions`), the frame it
// is drawn in (moved to `origin` and turned by `turn` around it), where its
// baseline starts in that frame, and the bands it draws besides its glyphs.
struct PlacedLine {
  std::shared_ptr<SizedFont> font;
  double width = 0;
  TextOrigin origin;
  double turn = 0;
  double x = 0;
  double baseline = 0;
  SizedFont::Bands bands;
  Box box{};  // DrawText's rectangle, held in range, that clips the line
};
// TextOut's line at `at`, by the alignment flags of `s`.
PlacedLine PlaceTextOut(const DrawState& s, Point at, std::string_view text,
                        std::vector<double>& positions);
// DrawText's line in `r` by the format flags.
PlacedLine PlaceDrawText(const DrawState& s, Rect r, uint32_t format, std::string_view text,
                         std::vector<double>& positions);

// --- what the backend provides ------------------------------------------------
// Both are called under the layer's font lock, one call at a time, so a backend
// needs no lock of its own for what they keep.

// Fills `face` (its family, metrics and source) with the face the backend
// chooses for `name` (at most kMaxFaceName bytes; empty: no name) in bold or
// italic; false when it has no face at all. What it answers is kept for the
// name: the backend keeps each source for the life of the process.
bool FindFace(const std::string& name, bool bold, bool italic, Font::Resolved& face);

// What the backend measures `face` (which has a source) at `em` pixels with
// the stretch `xScale` by; null when it cannot (its advances are then half
// the em).
std::unique_ptr<GlyphMeasure> MeasureFace(const Font::Resolved& face, double em, double xScale);

}  // namespace qsx::gdi
