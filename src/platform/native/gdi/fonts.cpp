// Fonts of the native backend (sized_font.h): face names resolved through
// fontconfig, faces loaded once per file and kept for the life of the process,
// metrics from the files' tables through FreeType, advances from FreeType
// through cairo.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "platform/gdi/cp1252.h"
#include "platform/gdi/leak_checks.h"
#include "platform/gdi/sized_font.h"
#include "platform/native/gdi/font_face.h"

namespace qsx::gdi {

namespace {

// A loaded file face with what the layer reads from it once.
struct LoadedFace {
  FaceSource source;
  FaceMetrics metrics;
};

// Used under the layer's font lock (FindFace and MeasureFace are called under
// it).
struct Caches {
  FT_Library library = nullptr;
  // The layer's own fontconfig configuration, never the process's current one,
  // which a toolkit in the same process (GTK in qsx view, a browser around the
  // plug-in) holds as long as it runs: the layer destroys only its own.
  FcConfig* fontconfig = nullptr;
  bool fontconfigReady = false;
  // (file, index, synthesis flags) -> face.
  std::map<std::tuple<std::string, int, unsigned>, LoadedFace> faces;
};

// Never destroyed: cairo keeps references to the faces in its own caches until
// exit, and the memory stays reachable from here (KeptUntilExit: also once the
// plug-in holding "here" is unloaded).
Caches& GetCaches() {
  static Caches* caches = KeptUntilExit(new Caches());
  return *caches;
}

void DestroyFtFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

const cairo_user_data_key_t kFtFaceKey{};

// The face of (file, index) with the given synthesis; null when it cannot be
// loaded. Called with the cache lock held.
const LoadedFace* LoadFace(Caches& c, const std::string& file, int index, unsigned synth) {
  const auto key = std::make_tuple(file, index, synth);
  if (auto it = c.faces.find(key); it != c.faces.end()) return &it->second;
  if (c.library == nullptr && FT_Init_FreeType(&c.library) != 0) {
    c.library = nullptr;
    return nullptr;
  }
  FT_Face ft = nullptr;
  if (FT_New_Face(c.library, file.c_str(), index, &ft) != 0 || ft == nullptr) return nullptr;
  if (!FT_IS_SCALABLE(ft)) {
    FT_Done_Face(ft);
    return nullptr;
  }
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);

  LoadedFace loaded;
  FaceMetrics& m = loaded.metrics;
  m.unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    m.ascent = os2->usWinAscent;
    m.descent = os2->usWinDescent;
    m.avgCharWidth = std::max<double>(0, os2->xAvgCharWidth);
    if (os2->yStrikeoutSize > 0) {
      m.strikeoutPosition = os2->yStrikeoutPosition;
      m.strikeoutSize = os2->yStrikeoutSize;
    }
  } else if (ft->ascender - ft->descender > 0) {
    m.ascent = ft->ascender;
    m.descent = -ft->descender;
  } else {
    m.ascent = 0.8 * m.unitsPerEm;
    m.descent = 0.2 * m.unitsPerEm;
  }
  if (os2 == nullptr || os2->yStrikeoutSize <= 0) {
    m.strikeoutPosition = 0.25 * m.unitsPerEm;
    m.strikeoutSize = 0.05 * m.unitsPerEm;
  }
  if (ft->underline_thickness > 0) {
    m.underlinePosition = ft->underline_position;
    m.underlineThickness = ft->underline_thickness;
  } else {
    m.underlinePosition = -0.1 * m.unitsPerEm;
    m.underlineThickness = 0.05 * m.unitsPerEm;
  }
  for (unsigned b = 0; b < 256; ++b)
    loaded.source.glyphs[b] = FT_Get_Char_Index(ft, Cp1252ToUnicode(static_cast<uint8_t>(b)));

  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFtFaceKey, ft, DestroyFtFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    FT_Done_Face(ft);
    return nullptr;
  }
  if (synth != 0) cairo_ft_font_face_set_synthesize(face, synth);
  loaded.source.face = face;
  return &c.faces.emplace(key, std::move(loaded)).first->second;
}

bool SameName(const FcChar8* a, const FcChar8* b) { return FcStrCmpIgnoreCase(a, b) == 0; }

struct Match {
  std::string file;
  int index = 0;
  std::string family;
  unsigned synth = 0;
  bool borne = false;  // the font bears the name asked for (or a metric alias of it)
};

// Asks fontconfig for `family` (empty: no family) at the weight and slant.
bool MatchFamily(const std::string& family, bool bold, bool italic, Match& out) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(GetCaches().fontconfig, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  // The name asked for and its metric aliases are bound strongly; the generic
  // fallbacks that fontconfig appends are weak.
  std::vector<const FcChar8*> strong;
  for (int i = 0;; ++i) {
    FcValue v;
    FcValueBinding binding;
    if (FcPatternGetWithBinding(pattern, FC_FAMILY, i, &v, &binding) != FcResultMatch) break;
    if (binding == FcValueBindingWeak) break;
    if (v.type == FcTypeString) strong.push_back(v.u.s);
  }

  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(GetCaches().fontconfig, pattern, &result);
  bool ok = false;
  if (match != nullptr) {
    FcChar8* file = nullptr;
    int index = 0;
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      out.file = reinterpret_cast<const char*>(file);
      out.index = index;
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
        out.family = reinterpret_cast<const char*>(name);
      out.borne = false;
      for (int i = 0; !out.borne && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch;
           ++i)
        for (const FcChar8* s : strong)
          if (SameName(name, s)) out.borne = true;
      int weight = FC_WEIGHT_REGULAR;
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      out.synth = 0;
      if (bold && weight < FC_WEIGHT_DEMIBOLD) out.synth |= CAIRO_FT_SYNTHESIZE_BOLD;
      if (italic && slant == FC_SLANT_ROMAN) out.synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
      ok = true;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return ok;
}

// fontconfig's configuration, loaded once.
bool FontconfigReady(Caches& c) {
  if (!c.fontconfigReady) {
    {
#if QSX_LEAK_CHECKS
      // The configuration lives until the exit, and some of it cannot be
      // seen to be reachable: fontconfig keeps the elements of a pattern (the
      // <rejectfont> pattern of 70-no-bitmaps.conf, or those of fonts it had to
      // scan) at an offset from the pattern, not by pointer. A leak check made
      // while the process runs (libFuzzer's, after an input) would report every
      // such element array, so what the configuration allocates is not checked.
      __lsan::ScopedDisabler configurationLivesUntilExit;
#endif
      c.fontconfig = FcInitLoadConfigAndFonts();
      c.fontconfigReady = c.fontconfig != nullptr;
    }
    // Apart from the configuration, only the layer holds fontconfig objects,
    // and none outlive a look-up; destroying the configuration at exit (or
    // when the plug-in library is unloaded) keeps the leak check quiet.
    // FcFini would end fontconfig for every user in the process.
    if (c.fontconfigReady) std::atexit([] { FcConfigDestroy(GetCaches().fontconfig); });
  }
  return c.fontconfigReady;
}

// Measures with a cairo font at the size: whole-pixel advances, as the
// platform's text metrics give, and no hinting of outlines so that the layout
// does not depend on the FreeType build.
class ScaledFontMeasure final : public GlyphMeasure {
 public:
  ScaledFontMeasure(const FaceSource& source, cairo_scaled_font_t* scaled)
      : source_(source), scaled_(scaled) {}
  ~ScaledFontMeasure() override { cairo_scaled_font_destroy(scaled_); }
  ScaledFontMeasure(const ScaledFontMeasure&) = delete;
  ScaledFontMeasure& operator=(const ScaledFontMeasure&) = delete;

  bool Advance(uint8_t byte, double& pixels) override {
    cairo_glyph_t glyph{source_.glyphs[byte], 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaled_, &glyph, 1, &extents);
    if (cairo_scaled_font_status(scaled_) != CAIRO_STATUS_SUCCESS) return false;
    pixels = extents.x_advance;
    return true;
  }

 private:
  const FaceSource& source_;
  cairo_scaled_font_t* scaled_;
};

cairo_matrix_t FontMatrixAt(double em, double xScale) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, em * xScale, em);
  return m;
}

}  // namespace

bool FindFace(const std::string& name, bool bold, bool italic, Font::Resolved& face) {
  Caches& c = GetCaches();
  const bool ready = FontconfigReady(c);
  Match m;
  bool found = ready && !name.empty() && MatchFamily(name, bold, italic, m) && m.borne;
  // No installed font bears the name: a serif face, as the shows' own text face
  // is a serif one.
  if (!found) found = ready && MatchFamily("serif", bold, italic, m);
  const LoadedFace* loaded = found ? LoadFace(c, m.file, m.index, m.synth) : nullptr;
  if (loaded == nullptr) return false;
  face.family = m.family;
  face.metrics = loaded->metrics;
  face.source = &loaded->source;
  return true;
}

std::unique_ptr<GlyphMeasure> MeasureFace(const Font::Resolved& face, double em, double xScale) {
  const cairo_matrix_t matrix = FontMatrixAt(em, xScale);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* scaled =
      cairo_scaled_font_create(face.source->face, &matrix, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled);
    return nullptr;
  }
  try {
    return std::make_unique<ScaledFontMeasure>(*face.source, scaled);
  } catch (const std::bad_alloc&) {
    cairo_scaled_font_destroy(scaled);
    throw;
  }
}

cairo_matrix_t FontMatrix(const SizedFont& font) { return FontMatrixAt(font.Em(), font.XScale()); }

}  // namespace qsx::gdi
