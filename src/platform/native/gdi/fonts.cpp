// Fonts: face names resolved through fontconfig, faces loaded once per file
// and kept for the life of the process, metrics and advances from FreeType
// through cairo. Fonts themselves are made and deleted per drawing step; only
// what they resolve to is cached.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

// GCC defines __SANITIZE_ADDRESS__; clang (before 15) only answers
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define QSX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QSX_LEAK_CHECKS 1
#endif
#endif
#ifndef QSX_LEAK_CHECKS
#define QSX_LEAK_CHECKS 0
#endif
#if QSX_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "platform/gdi/cp1252.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/font_sizes.h"
#include "platform/native/gdi/font_face.h"

namespace qsx::gdi {

namespace {

constexpr size_t kMaxFaceName = 31;
constexpr int32_t kBoldWeight = 600;
// Face names looked up through fontconfig; names beyond this many (only a
// hostile file has them) get the fallback face without a look-up.
constexpr size_t kMaxResolvedNames = 1024;
// Sized fonts kept at once; text sizes in a show are few, a hostile file may
// ask for thousands.
constexpr size_t kMaxSizedFonts = 256;

// A loaded file face with what the layer reads from it once.
struct LoadedFace {
  cairo_font_face_t* face = nullptr;
  Font::Resolved metrics;  // face, metrics and glyphs filled; names left empty
};

struct Caches {
  std::mutex mutex;
  FT_Library library = nullptr;
  // The layer's own fontconfig configuration, never the process's current one,
  // which a toolkit in the same process (GTK in qsx view, a browser around the
  // plug-in) holds as long as it runs: the layer destroys only its own.
  FcConfig* fontconfig = nullptr;
  bool fontconfigReady = false;
  // (file, index, synthesis flags) -> face.
  std::map<std::tuple<std::string, int, unsigned>, LoadedFace> faces;
  // (face name as asked, bold, italic) -> resolution.
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Font::Resolved>> resolved;
  // (resolution, em, stretch, em on the view (0: none), view pixel) -> sized font.
  std::map<std::tuple<const Font::Resolved*, double, double, double, double, double>,
           std::shared_ptr<SizedFont>>
      sized;
};

// Never destroyed: cairo keeps references to the faces in its own caches until
// exit, and the memory stays reachable from here. In a library that is unloaded
// before exit (the plug-in) "here" goes with it, so the leak checker is told
// that the caches are meant to live on.
Caches& GetCaches() {
  static Caches* caches = [] {
    auto* c = new Caches();
#if QSX_LEAK_CHECKS
    __lsan_ignore_object(c);
#endif
    return c;
  }();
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
  Font::Resolved& m = loaded.metrics;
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
    m.glyphs[b] = FT_Get_Char_Index(ft, Cp1252ToUnicode(static_cast<uint8_t>(b)));

  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFtFaceKey, ft, DestroyFtFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    FT_Done_Face(ft);
    return nullptr;
  }
  if (synth != 0) cairo_ft_font_face_set_synthesize(face, synth);
  loaded.face = face;
  m.face = face;
  m.file = file;
  m.index = index;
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

// A resolution that always exists: used when fontconfig finds nothing at all,
// so that text still measures (and draws nothing).
Font::Resolved& NoFace() {
  static Font::Resolved none = [] {
    Font::Resolved r;
    r.family = "(none)";
    return r;
  }();
  return none;
}

const Font::Resolved& ResolveLocked(Caches& c, std::string name, bool bold, bool italic) {
  auto key = std::make_tuple(name, bold, italic);
  if (auto it = c.resolved.find(key); it != c.resolved.end()) return *it->second;
  if (c.resolved.size() >= kMaxResolvedNames && !name.empty())
    return ResolveLocked(c, std::string(), bold, italic);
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

  Match m;
  bool found = c.fontconfigReady && !name.empty() && MatchFamily(name, bold, italic, m) && m.borne;
  // No installed font bears the name: a serif face, as the shows' own text face
  // is a serif one.
  if (!found) found = c.fontconfigReady && MatchFamily("serif", bold, italic, m);
  const LoadedFace* face = found ? LoadFace(c, m.file, m.index, m.synth) : nullptr;
  if (face == nullptr) return NoFace();
  auto resolved = std::make_unique<Font::Resolved>(face->metrics);
  resolved->family = m.family;
  return *c.resolved.emplace(std::move(key), std::move(resolved)).first->second;
}

const Font::Resolved& Resolve(std::string name, bool bold, bool italic) {
  if (name.size() > kMaxFaceName) name.resize(kMaxFaceName);
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  try {
    return ResolveLocked(c, std::move(name), bold, italic);
  } catch (const std::bad_alloc&) {
    return NoFace();
  }
}

const Font::Resolved& Resolve(const LogFont& logFont) {
  return Resolve(logFont.faceName, logFont.weight >= kBoldWeight, logFont.italic != 0);
}

FaceMetrics MetricsOf(const Font::Resolved& face) {
  return FaceMetrics{face.unitsPerEm, face.ascent, face.descent, face.avgCharWidth};
}

}  // namespace

// --- Font ------------------------------------------------------------------------

Font::Font(LogFont logFont, ViewLayout layout) : params_(std::move(logFont)), layout_(layout) {
  if (params_.faceName.size() > kMaxFaceName) params_.faceName.resize(kMaxFaceName);
}

Font::~Font() = default;

const Font::Resolved& Font::Face() const {
  if (resolved_ == nullptr) resolved_ = &Resolve(params_);
  return *resolved_;
}

const std::string& Font::ResolvedFamily() const { return Face().family; }

const Font& DefaultFont() {
  static const Font font{LogFont{}};
  return font;
}

// --- SizedFont -------------------------------------------------------------------

SizedFont::SizedFont(const Font::Resolved& face, double em, double xScale,
                     std::shared_ptr<SizedFont> view, double unitsPerPixelX, double unitsPerPixelY)
    : face_(face),
      em_(em),
      xScale_(xScale),
      view_(std::move(view)),
      unitsPerPixelX_(unitsPerPixelX),
      unitsPerPixelY_(unitsPerPixelY) {
  const CellMetrics cell = CellFor(MetricsOf(face), em);
  ascent_ = cell.ascent;
  descent_ = cell.descent;
  if (face.face == nullptr) return;
  const cairo_matrix_t matrix = FontMatrix();
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  // Whole-pixel advances, as the platform's text metrics give, and no hinting
  // of outlines so that the layout does not depend on the FreeType build.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  scaled_ = cairo_scaled_font_create(face.face, &matrix, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled_) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled_);
    scaled_ = nullptr;
  }
}

SizedFont::~SizedFont() {
  if (scaled_ != nullptr) cairo_scaled_font_destroy(scaled_);
}

cairo_matrix_t SizedFont::FontMatrix() const {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, em_ * xScale_, em_);
  return m;
}

int32_t SizedFont::LineHeight() const {
  if (view_) {
    return static_cast<int32_t>(
        std::lround((view_->Ascent() + view_->Descent()) * unitsPerPixelY_));
  }
  return ascent_ + descent_;
}

double SizedFont::LayoutAscent() const {
  return view_ ? view_->Ascent() * unitsPerPixelY_ : ascent_;
}

double SizedFont::LayoutDescent() const {
  return view_ ? view_->Descent() * unitsPerPixelY_ : descent_;
}

double SizedFont::Advance(uint8_t byte) {
  // Laid out as on the view: the view's whole pixels, enlarged.
  if (view_) return view_->Advance(byte) * unitsPerPixelX_;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!known_[byte]) {
    double advance = std::round(em_ * xScale_ / 2);
    if (scaled_ != nullptr) {
      cairo_glyph_t glyph{face_.glyphs[byte], 0, 0};
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(scaled_, &glyph, 1, &extents);
      if (cairo_scaled_font_status(scaled_) == CAIRO_STATUS_SUCCESS)
        advance = std::round(extents.x_advance);
    }
    advances_[byte] = advance;
    known_[byte] = true;
  }
  return advances_[byte];
}

double SizedFont::Layout(std::string_view text, std::vector<cairo_glyph_t>* glyphs) {
  if (glyphs != nullptr) {
    glyphs->clear();
    glyphs->reserve(text.size());
  }
  double x = 0;
  for (unsigned char b : text) {
    if (glyphs != nullptr) glyphs->push_back(cairo_glyph_t{face_.glyphs[b], x, 0});
    x += Advance(b);
  }
  return x;
}

namespace {

// The sized font of `face` at `em` and `xScale`, laid out by `view` enlarged
// (none: by its own metrics), from the cache.
std::shared_ptr<SizedFont> Sized(const Font::Resolved& face, double em, double xScale,
                                 std::shared_ptr<SizedFont> view, double unitsPerPixelX,
                                 double unitsPerPixelY) {
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  const auto key = std::make_tuple(&face, em, xScale, view ? view->Em() : 0.0,
                                   view ? unitsPerPixelX : 1.0, view ? unitsPerPixelY : 1.0);
  if (auto it = c.sized.find(key); it != c.sized.end()) return it->second;
  auto sized = std::make_shared<SizedFont>(face, em, xScale, std::move(view), unitsPerPixelX,
                                           unitsPerPixelY);
  if (c.sized.size() >= kMaxSizedFonts) c.sized.clear();
  c.sized.emplace(key, sized);
  return sized;
}

}  // namespace

std::shared_ptr<SizedFont> SizeFont(const Font* font) {
  if (font == nullptr) font = &DefaultFont();
  const Font::Resolved& face = font->Face();
  const double em = EmFor(font->Params(), MetricsOf(face));
  const double xScale = XScaleFor(font->Params(), MetricsOf(face), em);
  std::shared_ptr<SizedFont> view;
  const ViewLayout& layout = font->Layout();
  if (layout.Active() && std::isfinite(layout.unitsPerPixelX) && layout.unitsPerPixelX > 0 &&
      std::isfinite(layout.unitsPerPixelY) && layout.unitsPerPixelY > 0) {
    LogFont onView = font->Params();
    onView.height = layout.height;
    const double viewEm = EmFor(onView, MetricsOf(face));
    // The same stretch on the view: the width asked for is the device's.
    view = Sized(face, viewEm, xScale, nullptr, 1.0, 1.0);
  }
  return Sized(face, em, xScale, std::move(view), layout.unitsPerPixelX, layout.unitsPerPixelY);
}

// --- font_engine.h -----------------------------------------------------------------

Size MeasureText(const Font* font, std::string_view text) {
  try {
    auto sized = SizeFont(font);
    const double width = sized->Layout(text, nullptr);
    return Size{static_cast<int32_t>(std::min<double>(std::round(width), INT32_MAX)),
                sized->LineHeight()};
  } catch (const std::bad_alloc&) {
    return Size{};
  }
}

int32_t FontAscent(const Font* font) {
  try {
    return SizeFont(font)->Ascent();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

double EmPixels(const LogFont& logFont) {
  LogFont cut = logFont;
  if (cut.faceName.size() > kMaxFaceName) cut.faceName.resize(kMaxFaceName);
  return EmFor(cut, MetricsOf(Resolve(cut)));
}

}  // namespace qsx::gdi
