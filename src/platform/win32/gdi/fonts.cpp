// Fonts of the Windows backend: the layer's fonts become platform fonts
// (CreateFont with the same arguments), the platform's font mapper chooses the
// face, and text is measured by the platform (GetTextExtentPoint32) on a
// memory device context of the screen.
#include <algorithm>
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

constexpr size_t kMaxFaceName = 31;
// Faces looked up at once; a hostile file may name thousands.
constexpr size_t kMaxResolvedNames = 1024;
// Platform fonts kept at once. A slide uses a few sizes; making a font again
// costs little, realising it the first time costs more, so a few are kept.
constexpr size_t kMaxPlatformFonts = 64;
// Ems beyond this are larger than any surface the layer makes.
constexpr int32_t kMaxFontHeight = 16384;

struct FontKey {
  LogFont params;
  bool antialias;
  bool operator==(const FontKey& o) const {
    const LogFont& a = params;
    const LogFont& b = o.params;
    return antialias == o.antialias &&
           std::tie(a.height, a.width, a.escapement, a.orientation, a.weight, a.italic, a.underline,
                    a.strikeOut, a.charSet, a.outPrecision, a.clipPrecision, a.quality,
                    a.pitchAndFamily, a.faceName) ==
               std::tie(b.height, b.width, b.escapement, b.orientation, b.weight, b.italic,
                        b.underline, b.strikeOut, b.charSet, b.outPrecision, b.clipPrecision,
                        b.quality, b.pitchAndFamily, b.faceName);
  }
};

struct Caches {
  std::mutex mutex;
  HDC measuring = nullptr;  // a memory device context of the screen
  std::vector<std::pair<FontKey, HFONT>> fonts;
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

}  // namespace

HFONT PlatformFont(const Font* font, bool antialias) {
  const LogFont& params = font != nullptr ? font->Params() : LogFont{};
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  try {
    FontKey key{params, antialias};
    for (const auto& [k, f] : c.fonts)
      if (k == key) return f;
    HFONT made = MakePlatformFont(params, antialias);
    if (made == nullptr) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (c.fonts.size() >= kMaxPlatformFonts) {
      // Fonts are selected only during a drawing call, never in between.
      for (const auto& [k, f] : c.fonts) DeleteObject(f);
      c.fonts.clear();
    }
    c.fonts.emplace_back(std::move(key), made);
    return made;
  } catch (const std::bad_alloc&) {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
}

Font::Font(LogFont params) : params_(std::move(params)) {
  if (params_.faceName.size() > kMaxFaceName) params_.faceName.resize(kMaxFaceName);
}

Font::~Font() = default;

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

Size MeasureText(const Font* font, std::string_view text) {
  HFONT platformFont = PlatformFont(font, true);
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return Size{};
  const HGDIOBJ previous = SelectObject(dc, platformFont);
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
  HFONT platformFont = PlatformFont(font, true);
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return 0;
  const HGDIOBJ previous = SelectObject(dc, platformFont);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  return metrics.tmAscent;
}

double EmPixels(const LogFont& params) {
  if (params.height < 0) return std::min(-static_cast<double>(params.height), 16384.0);
  const Font font(params);
  HFONT platformFont = PlatformFont(&font, true);
  Caches& c = GetCaches();
  std::lock_guard<std::mutex> lock(c.mutex);
  HDC dc = MeasuringDc(c);
  if (dc == nullptr) return 0;
  const HGDIOBJ previous = SelectObject(dc, platformFont);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  // A cell height holds the internal leading above the em.
  return metrics.tmHeight - metrics.tmInternalLeading;
}

}  // namespace qsx::gdi
