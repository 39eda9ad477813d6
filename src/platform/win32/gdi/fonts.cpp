// Fonts of the Windows backend: the layer's fonts become platform fonts
// (CreateFont with the same arguments), the platform's font mapper chooses the
// face, and text is measured by the platform (GetTextExtentPoint32) on a
// memory device context of the screen. A font laid out as on the view (a
// printed page's) takes its advances and line metrics from the same font at
// the view's size on that screen context, enlarged.
#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/win32/gdi/gdi_backend.h"

namespace qsx::gdi {

struct Font::Resolved {
  std::string family;  // the face the platform chose, as it names it
};

namespace {

// Faces looked up at once; a hostile file may name thousands.
constexpr size_t kMaxResolvedNames = 1024;
// Platform fonts kept at once by one user. A slide uses a few sizes; making a
// font again costs little, realising it the first time costs more, so a few
// are kept.
constexpr size_t kMaxPlatformFonts = 64;
// Fonts measured at the view's size kept at once.
constexpr size_t kMaxViewFonts = 64;
// Ems beyond this are larger than any surface the layer makes.
constexpr int32_t kMaxFontHeight = 16384;

bool SameParams(const LogFont& a, const LogFont& b) {
  return std::tie(a.height, a.width, a.escapement, a.orientation, a.weight, a.italic, a.underline,
                  a.strikeOut, a.charSet, a.outPrecision, a.clipPrecision, a.quality,
                  a.pitchAndFamily, a.faceName) ==
         std::tie(b.height, b.width, b.escapement, b.orientation, b.weight, b.italic, b.underline,
                  b.strikeOut, b.charSet, b.outPrecision, b.clipPrecision, b.quality,
                  b.pitchAndFamily, b.faceName);
}

// A font at the view's size: its whole-pixel advances, measured a byte at a
// time as text asks for them, and its ascent and descent.
struct ViewFont {
  LogFont params;
  bool antialias = true;
  HFONT font = nullptr;
  int32_t ascent = 0;
  int32_t descent = 0;
  std::array<int32_t, 256> advances{};
  std::bitset<256> known;
};

struct Caches {
  std::mutex mutex;
  HDC measuring = nullptr;  // a memory device context of the screen
  PlatformFonts fonts;      // the measuring context's
  std::vector<std::unique_ptr<ViewFont>> viewFonts;
  std::vector<
      std::pair<std::tuple<std::string, bool, bool, uint32_t>, std::unique_ptr<Font::Resolved>>>
      resolved;
};

// Lives as long as the process: fonts may be measured until the end.
Caches& GetCaches() {
  static Caches* caches = new Caches();
  return *caches;
}

HDC MeasuringDc(Caches& c) {
  if (c.measuring == nullptr) c.measuring = CreateCompatibleDC(nullptr);
  return c.measuring;
}

// What the platform calls the face it chose for `font`. Called with the cache
// lock held.
std::string ChosenFace(HFONT font) {
  Caches& c = GetCaches();
  HDC dc = MeasuringDc(c);
  if (dc == nullptr || font == nullptr) return "(none)";
  const HGDIOBJ previous = SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  const int length = GetTextFaceA(dc, LF_FACESIZE, face);
  SelectObject(dc, previous);
  return length > 0 ? std::string(face) : std::string("(none)");
}

// Whether `font` lays its text out as on the view, with a usable enlargement.
bool LaysOutAsOnView(const Font* font) {
  if (font == nullptr) return false;
  const ViewLayout& layout = font->Layout();
  return layout.Active() && std::isfinite(layout.unitsPerPixelX) && layout.unitsPerPixelX > 0 &&
         std::isfinite(layout.unitsPerPixelY) && layout.unitsPerPixelY > 0;
}

// The font on the view: the height the view asks for, and the same stretch
// (the width asked for is the device's, in proportion to its height).
LogFont OnView(const Font& font) {
  LogFont params = font.Params();
  const int32_t deviceHeight = params.height;
  params.height = font.Layout().height;
  if (params.width != 0 && deviceHeight != 0) {
    const double width = static_cast<double>(params.width) * params.height / deviceHeight;
    params.width = static_cast<int32_t>(
        std::lround(std::clamp(std::abs(width), 1.0, static_cast<double>(kMaxFontHeight))));
  }
  return params;
}

// The view's font for `font`, its metrics measured, with the advances of the
// bytes of `text` known. Called with the cache lock held; null when the
// platform has no font or no memory for it.
ViewFont* ViewFontFor(Caches& c, const Font& font, std::string_view text, bool antialias) {
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return nullptr;
  const LogFont params = OnView(font);
  ViewFont* found = nullptr;
  for (const auto& v : c.viewFonts) {
    if (v->antialias == antialias && SameParams(v->params, params)) {
      found = v.get();
      break;
    }
  }
  if (found == nullptr) {
    auto made = std::make_unique<ViewFont>();
    made->params = params;
    made->antialias = antialias;
    made->font = MakePlatformFont(params, antialias);
    if (made->font == nullptr) return nullptr;
    const HGDIOBJ previous = SelectObject(dc, made->font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    made->ascent = metrics.tmAscent;
    made->descent = metrics.tmDescent;
    if (c.viewFonts.size() >= kMaxViewFonts) {
      for (const auto& v : c.viewFonts) DeleteObject(v->font);
      c.viewFonts.clear();
    }
    c.viewFonts.push_back(std::move(made));
    found = c.viewFonts.back().get();
  }
  bool missing = false;
  for (unsigned char b : text) missing = missing || !found->known[b];
  if (!missing) return found;
  const HGDIOBJ previous = SelectObject(dc, found->font);
  for (unsigned char b : text) {
    if (found->known[b]) continue;
    const std::wstring one = WideText(std::string_view(reinterpret_cast<const char*>(&b), 1));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, one.c_str(), 1, &size);
    found->advances[b] = size.cx;
    found->known[b] = true;
  }
  SelectObject(dc, previous);
  return found;
}

}  // namespace

// --- PlatformFonts -----------------------------------------------------------------

HFONT MakePlatformFont(const LogFont& p, bool antialias) {
  LOGFONTA lf{};
  lf.lfHeight = std::clamp(p.height, -kMaxFontHeight, kMaxFontHeight);
  lf.lfWidth = std::clamp(p.width, -kMaxFontHeight, kMaxFontHeight);
  lf.lfEscapement = p.escapement;
  lf.lfOrientation = p.orientation;
  lf.lfWeight = std::clamp(p.weight, 0, 1000);
  lf.lfItalic = static_cast<BYTE>(p.italic != 0);
  lf.lfUnderline = static_cast<BYTE>(p.underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(p.strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(p.charSet);
  lf.lfOutPrecision = static_cast<BYTE>(p.outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(p.clipPrecision);
  lf.lfQuality = static_cast<BYTE>(antialias ? (p.quality != 0 ? p.quality : ANTIALIASED_QUALITY)
                                             : NONANTIALIASED_QUALITY);
  lf.lfPitchAndFamily = static_cast<BYTE>(p.pitchAndFamily);
  const size_t n = std::min(p.faceName.size(), kMaxFaceName);
  std::copy_n(p.faceName.data(), n, lf.lfFaceName);
  lf.lfFaceName[n] = '\0';
  return CreateFontIndirectA(&lf);
}

PlatformFonts::~PlatformFonts() { Clear(); }

void PlatformFonts::Clear() {
  for (const auto& [params, antialias, font] : fonts_) DeleteObject(font);
  fonts_.clear();
}

HFONT PlatformFonts::Get(const Font* font, bool antialias) {
  const LogFont& params = font != nullptr ? font->Params() : LogFont{};
  try {
    for (const auto& [p, a, f] : fonts_)
      if (a == antialias && SameParams(p, params)) return f;
    HFONT made = MakePlatformFont(params, antialias);
    if (made == nullptr) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Fonts are selected only during a drawing call, never in between.
    if (fonts_.size() >= kMaxPlatformFonts) Clear();
    fonts_.emplace_back(params, antialias, made);
    return made;
  } catch (const std::bad_alloc&) {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
}

// --- Font ----------------------------------------------------------------------------

const Font::Resolved& Font::Face() const {
  if (resolved_ != nullptr) return *resolved_;
  static const Resolved none{"(none)"};
  Caches& c = GetCaches();
  const bool bold = params_.weight >= 600;
  const bool italic = params_.italic != 0;
  std::lock_guard<std::mutex> lock(c.mutex);
  try {
    auto key = std::make_tuple(params_.faceName, bold, italic, params_.charSet);
    for (const auto& [k, r] : c.resolved) {
      if (k == key) {
        resolved_ = r.get();
        return *resolved_;
      }
    }
    if (c.resolved.size() >= kMaxResolvedNames) return none;
    LogFont probe;
    probe.height = -16;
    probe.weight = params_.weight;
    probe.italic = params_.italic;
    probe.charSet = params_.charSet;
    probe.pitchAndFamily = params_.pitchAndFamily;
    probe.faceName = params_.faceName;
    HFONT font = MakePlatformFont(probe, true);
    auto resolved = std::make_unique<Resolved>(Resolved{ChosenFace(font)});
    if (font != nullptr) DeleteObject(font);
    resolved_ = resolved.get();
    c.resolved.emplace_back(std::move(key), std::move(resolved));
    return *resolved_;
  } catch (const std::bad_alloc&) {
    return none;
  }
}

const std::string& Font::ResolvedFamily() const { return Face().family; }

// --- text laid out as on the view ------------------------------------------------------

bool LayOutAsOnView(const Font* font, std::string_view text, bool antialias, ViewText& out) {
  if (!LaysOutAsOnView(font)) return false;
  const ViewLayout& layout = font->Layout();
  out.advances.clear();
  out.width = 0;
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  try {
    const ViewFont* view = ViewFontFor(c, *font, text, antialias);
    if (view == nullptr) return false;
    out.ascent = view->ascent * layout.unitsPerPixelY;
    out.descent = view->descent * layout.unitsPerPixelY;
    out.lineHeight = static_cast<int32_t>(std::min<double>(
        std::lround((view->ascent + view->descent) * layout.unitsPerPixelY), INT32_MAX));
    // Each byte starts where the view's whole pixels before it end, enlarged
    // and rounded to the device's units: the rounding never adds up.
    out.advances.reserve(text.size());
    double along = 0;
    int64_t placed = 0;
    for (unsigned char b : text) {
      along += view->advances[b] * layout.unitsPerPixelX;
      const int64_t next = std::llround(std::min<double>(along, INT32_MAX));
      out.advances.push_back(static_cast<int32_t>(next - placed));
      placed = next;
    }
    out.width = static_cast<int32_t>(placed);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// --- font_engine.h -----------------------------------------------------------------------

Size MeasureText(const Font* font, std::string_view text) {
  try {
    ViewText laid;
    if (LayOutAsOnView(font, text, true, laid)) return Size{laid.width, laid.lineHeight};
  } catch (const std::bad_alloc&) {
    return Size{};
  }
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return Size{};
  const HGDIOBJ previous = SelectObject(dc, c.fonts.Get(font, true));
  SIZE size{0, 0};
  try {
    const std::wstring wide = WideText(text);
    if (wide.empty()) {
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      size.cy = metrics.tmHeight;
    } else {
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    }
  } catch (const std::bad_alloc&) {
  }
  SelectObject(dc, previous);
  return Size{size.cx, size.cy};
}

int32_t FontAscent(const Font* font) {
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return 0;
  const HGDIOBJ previous = SelectObject(dc, c.fonts.Get(font, true));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  return metrics.tmAscent;
}

double EmPixels(const LogFont& params) {
  if (params.height < 0) return std::min(-static_cast<double>(params.height), 16384.0);
  const Font font(params);
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return 0;
  const HGDIOBJ previous = SelectObject(dc, c.fonts.Get(&font, true));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  // A cell height holds the internal leading above the em.
  return metrics.tmHeight - metrics.tmInternalLeading;
}

}  // namespace qsx::gdi
