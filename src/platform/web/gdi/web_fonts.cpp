// Fonts in the page: the files the page registered, the native face table, and
// measurement from the files' tables. The arithmetic of sizes (em from a cell
// height, the stretch of a width, the rounded cell) is the native layer's.
#include "platform/web/gdi/web_fonts.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <tuple>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/font_sizes.h"
#include "platform/web/gdi/face_table.h"

// clang-format off
// The page's file of (family, weight, slant), fetched when a face is first
// asked for (web/src/worker.js): its bytes in a block the caller frees, and
// the family the canvas knows it by. 0 when the page ships no such file.
EM_JS(int, qsx_fetch_font, (const char* family, int bold, int italic, uint8_t** bytes,
                            char* cssFamily, int cssCapacity), {
  return Module.qsxFonts.fetch(UTF8ToString(family), bold, italic, bytes, cssFamily, cssCapacity);
});
// clang-format on

namespace qsx::gdi {

namespace {

constexpr size_t kMaxFaceName = 31;
constexpr int32_t kBoldWeight = 600;
constexpr size_t kMaxSizedFonts = 256;

struct Registered {
  std::string cssFamily;
  FontTables tables;
};

struct Caches {
  // (family, bold, italic) -> file.
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Registered>> files;
  // Faces already asked of the page, found or not.
  std::set<std::tuple<std::string, bool, bool>> fetched;
  // (family, bold, italic) -> resolution, made once per face.
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Font::Resolved>> resolved;
  // (resolution, em, stretch, em on the view (0: none), view pixel) -> sized font.
  std::map<std::tuple<const Font::Resolved*, double, double, double, double, double>,
           std::shared_ptr<SizedFont>>
      sized;
};

Caches& GetCaches() {
  static Caches* caches = new Caches();
  return *caches;
}

Font::Resolved& NoFace() {
  static Font::Resolved none = [] {
    Font::Resolved r;
    r.family = "(none)";
    return r;
  }();
  return none;
}

// Fetches the file of a face from the page, once.
void FetchFace(Caches& c, const std::string& family, bool bold, bool italic) {
  const auto key = std::make_tuple(family, bold, italic);
  if (c.files.count(key) != 0 || !c.fetched.insert(key).second) return;
  uint8_t* bytes = nullptr;
  char cssFamily[128] = {};
  const int length = qsx_fetch_font(family.c_str(), bold ? 1 : 0, italic ? 1 : 0, &bytes, cssFamily,
                                    sizeof cssFamily);
  if (length > 0 && bytes != nullptr)
    RegisterFontFile(family, bold, italic, cssFamily,
                     std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
  std::free(bytes);
}

const Font::Resolved& ResolveFace(const std::string& family, bool bold, bool italic) {
  Caches& c = GetCaches();
  const auto key = std::make_tuple(family, bold, italic);
  if (auto it = c.resolved.find(key); it != c.resolved.end()) return *it->second;
  FetchFace(c, family, bold, italic);
  const auto file = c.files.find(key);
  if (file == c.files.end()) return NoFace();
  auto r = std::make_unique<Font::Resolved>();
  const FontTables& t = file->second->tables;
  r->family = family;
  r->cssFamily = file->second->cssFamily;
  r->tables = &t;
  r->unitsPerEm = t.unitsPerEm;
  r->ascent = t.ascent;
  r->descent = t.descent;
  r->avgCharWidth = t.avgCharWidth;
  r->underlinePosition = t.underlinePosition;
  r->underlineThickness = t.underlineThickness;
  r->strikeoutPosition = t.strikeoutPosition;
  r->strikeoutSize = t.strikeoutSize;
  return *c.resolved.emplace(key, std::move(r)).first->second;
}

const Font::Resolved& Resolve(const LogFont& logFont) {
  const bool bold = logFont.weight >= kBoldWeight;
  const bool italic = logFont.italic != 0;
  try {
    const Font::Resolved& face =
        ResolveFace(std::string(ResolveFamily(logFont.faceName)), bold, italic);
    if (face.tables != nullptr) return face;
    return ResolveFace(std::string(kFallbackFamily), bold, italic);
  } catch (const std::bad_alloc&) {
    return NoFace();
  }
}

FaceMetrics MetricsOf(const Font::Resolved& face) {
  return FaceMetrics{face.unitsPerEm, face.ascent, face.descent, face.avgCharWidth};
}

}  // namespace

bool RegisterFontFile(std::string_view family, bool bold, bool italic, std::string_view cssFamily,
                      std::span<const uint8_t> file) {
  try {
    auto tables = FontTables::Read(file);
    if (!tables) return false;
    auto entry = std::make_unique<Registered>();
    entry->cssFamily = std::string(cssFamily);
    entry->tables = *tables;
    Caches& c = GetCaches();
    const auto key = std::make_tuple(std::string(family), bold, italic);
    // Resolutions made before point at the file they found; a file given
    // twice keeps the first.
    c.files.emplace(key, std::move(entry));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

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

double SizedFont::Advance(uint8_t byte) const {
  // Laid out as on the view: the view's whole pixels, enlarged.
  if (view_) return view_->Advance(byte) * unitsPerPixelX_;
  if (face_.tables == nullptr) return std::round(em_ * xScale_ / 2);
  return GlyphAdvancePixels(*face_.tables, byte, em_, xScale_);
}

double SizedFont::Layout(std::string_view text, std::vector<double>* positions) const {
  if (positions != nullptr) {
    positions->clear();
    positions->reserve(text.size());
  }
  double x = 0;
  for (unsigned char b : text) {
    if (positions != nullptr) positions->push_back(x);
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
    // The same stretch on the view: the width asked for is the device's.
    view = Sized(face, EmFor(onView, MetricsOf(face)), xScale, nullptr, 1.0, 1.0);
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
