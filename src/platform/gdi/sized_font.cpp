// Fonts the layer sizes itself: one resolution per face name asked for, one
// sized font per face, em, stretch and view layout, both in process-wide
// caches whose sizes a hostile file cannot grow without bound; the backend
// only finds faces and measures glyphs (FindFace, MeasureFace).
#include "platform/gdi/sized_font.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/leak_checks.h"

namespace qsx::gdi {

namespace {

constexpr int32_t kBoldWeight = 600;
// Face names resolved one by one; names beyond this many (only a hostile file
// has them) get the face of no name without a look-up.
constexpr size_t kMaxResolvedNames = 1024;
// Sized fonts kept at once; text sizes in a show are few, a hostile file may
// ask for thousands.
constexpr size_t kMaxSizedFonts = 256;

struct Caches {
  std::mutex mutex;
  // (face name as asked, bold, italic) -> resolution.
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Font::Resolved>> resolved;
  // (resolution, em, stretch, em on the view (0: none), view pixel) -> sized font.
  std::map<std::tuple<const Font::Resolved*, double, double, double, double, double>,
           std::shared_ptr<SizedFont>>
      sized;
};

// Never destroyed: fonts are measured until the process ends. In a library
// that is unloaded before exit (the plug-in) the pointer goes with it, so the
// leak checker is told that the caches are meant to live on.
Caches& GetCaches() {
  static Caches* caches = KeptUntilExit(new Caches());
  return *caches;
}

// A resolution that always exists: used when the backend finds no face at
// all, so that text still measures (and draws nothing).
const Font::Resolved& NoFace() {
  static const Font::Resolved none = [] {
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
  auto resolved = std::make_unique<Font::Resolved>();
  if (!FindFace(name, bold, italic, *resolved)) return NoFace();
  return *c.resolved.emplace(std::move(key), std::move(resolved)).first->second;
}

const Font::Resolved& Resolve(const LogFont& logFont) {
  std::string name = logFont.faceName;
  if (name.size() > kMaxFaceName) name.resize(kMaxFaceName);
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  try {
    return ResolveLocked(c, std::move(name), logFont.weight >= kBoldWeight, logFont.italic != 0);
  } catch (const std::bad_alloc&) {
    return NoFace();
  }
}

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

// --- Font ------------------------------------------------------------------------

const Font::Resolved& Font::Face() const {
  if (resolved_ == nullptr) resolved_ = &Resolve(params_);
  return *resolved_;
}

const std::string& Font::ResolvedFamily() const { return Face().family; }

// --- SizedFont -------------------------------------------------------------------

// Made under the cache lock (Sized), which MeasureFace is called under.
SizedFont::SizedFont(const Font::Resolved& face, double em, double xScale,
                     std::shared_ptr<SizedFont> view, double unitsPerPixelX, double unitsPerPixelY)
    : face_(face),
      em_(em),
      xScale_(xScale),
      view_(std::move(view)),
      unitsPerPixelX_(unitsPerPixelX),
      unitsPerPixelY_(unitsPerPixelY) {
  const CellMetrics cell = CellFor(face.metrics, em);
  ascent_ = cell.ascent;
  descent_ = cell.descent;
  // Laid out as on the view, the font's own advances are never asked for.
  if (face.source != nullptr && !view_) measure_ = MeasureFace(face, em, xScale);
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
    if (double measured = 0; measure_ != nullptr && measure_->Advance(byte, measured))
      advance = std::round(measured);
    advances_[byte] = advance;
    known_[byte] = true;
  }
  return advances_[byte];
}

double SizedFont::Layout(std::string_view text, std::vector<double>* positions) {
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

SizedFont::Bands SizedFont::BandsOf(const DrawState& s, const LogFont& logFont, double x,
                                    double baseline, double width) const {
  const FaceMetrics& m = face_.metrics;
  const double toUnits = em_ / m.unitsPerEm;
  Bands bands;
  if (s.bkMode == kOpaque && width > 0)
    bands.background =
        TextBand{true, x, baseline - ascent_, width, static_cast<double>(ascent_ + descent_)};
  if (logFont.underline != 0) {
    const double thickness = std::max(1.0, std::round(m.underlineThickness * toUnits));
    bands.underline =
        TextBand{true, x, std::round(baseline - m.underlinePosition * toUnits - thickness / 2),
                 width, thickness};
  }
  if (logFont.strikeOut != 0) {
    const double size = std::max(1.0, std::round(m.strikeoutSize * toUnits));
    bands.strikeout =
        TextBand{true, x, std::round(baseline - m.strikeoutPosition * toUnits), width, size};
  }
  return bands;
}

std::shared_ptr<SizedFont> SizeFont(const Font* font) {
  if (font == nullptr) font = &DefaultFont();
  const Font::Resolved& face = font->Face();
  const double em = EmFor(font->Params(), face.metrics);
  const double xScale = XScaleFor(font->Params(), face.metrics, em);
  std::shared_ptr<SizedFont> view;
  const ViewLayout& layout = font->Layout();
  if (layout.Active() && std::isfinite(layout.unitsPerPixelX) && layout.unitsPerPixelX > 0 &&
      std::isfinite(layout.unitsPerPixelY) && layout.unitsPerPixelY > 0) {
    LogFont onView = font->Params();
    onView.height = layout.height;
    // The same stretch on the view: the width asked for is the device's.
    view = Sized(face, EmFor(onView, face.metrics), xScale, nullptr, 1.0, 1.0);
  }
  return Sized(face, em, xScale, std::move(view), layout.unitsPerPixelX, layout.unitsPerPixelY);
}

namespace {

PlacedLine LaidOut(const DrawState& s, std::string_view text, std::vector<double>& positions) {
  PlacedLine line;
  line.font = SizeFont(s.font);
  line.width = line.font->Layout(text, &positions);
  return line;
}

void Frame(const DrawState& s, PlacedLine& line) {
  const LogFont& logFont = s.font != nullptr ? s.font->Params() : DefaultFont().Params();
  line.turn = TextTurn(logFont);
  line.bands = line.font->BandsOf(s, logFont, line.x, line.baseline, line.width);
}

}  // namespace

PlacedLine PlaceTextOut(const DrawState& s, Point at, std::string_view text,
                        std::vector<double>& positions) {
  PlacedLine line = LaidOut(s, text, positions);
  const SizedFont& font = *line.font;
  const TextOffset offset =
      TextOutOffset(s.textAlign, line.width, font.LayoutAscent(), font.LayoutDescent());
  line.origin = TextOrigin{Coord(at.x), Coord(at.y)};
  line.x = offset.along;
  line.baseline = offset.across;
  Frame(s, line);
  return line;
}

PlacedLine PlaceDrawText(const DrawState& s, Rect r, uint32_t format, std::string_view text,
                         std::vector<double>& positions) {
  PlacedLine line = LaidOut(s, text, positions);
  const SizedFont& font = *line.font;
  line.box = Box{Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)};
  const Box& b = line.box;
  line.origin = DrawTextOrigin(format, b.left, b.top, b.right, b.bottom, line.width,
                               font.LayoutAscent() + font.LayoutDescent());
  line.origin.y += font.LayoutAscent();
  Frame(s, line);
  return line;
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
  return EmFor(cut, Resolve(cut).metrics);
}

}  // namespace qsx::gdi
