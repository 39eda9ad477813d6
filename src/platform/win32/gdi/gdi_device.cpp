// The device of the Windows backend: every call of a DeviceContext goes to the
// platform's graphics interface on a device context handle, with the layer's
// objects in force made into platform pens, brushes, fonts and clip regions for
// the call. The platform keeps its own pixel rules (right and bottom edges left
// out, one-pixel cosmetic pens, counter-clockwise arcs, bottom-up DIBs), which
// are the rules the layer's other devices copy.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "platform/gdi/row_raster.h"
#include "platform/gdi/text_placement.h"
#include "platform/win32/gdi/gdi_backend.h"

namespace qsx::gdi {

namespace {

// Coordinates from a file may be anything. The platform spends time in
// proportion to a shape's size whatever part of it is seen (an ellipse 2^18
// pixels across takes 80 ms under Wine; from 2^19 on Wine's rasteriser
// overflows), so coordinates are held within 2^17 pixels of the origin, over a
// hundred slide widths away; only shapes larger than that change.
constexpr int32_t kCoordLimit = 1 << 17;
// Pens wider than any surface draw nothing more; wider ones cost more.
constexpr int32_t kMaxPenWidth = 1 << 15;

int32_t Coord(int32_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

Point CoordOf(Point p) { return Point{Coord(p.x), Coord(p.y)}; }

Rect CoordOf(Rect r) { return Rect{Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)}; }

std::vector<POINT> PlatformPoints(std::span<const Point> points) {
  std::vector<POINT> out(points.size());
  for (size_t i = 0; i < points.size(); ++i) out[i] = POINT{Coord(points[i].x), Coord(points[i].y)};
  return out;
}

// --- outlines whose edges cross often ------------------------------------------

// Wine fills a polygon, and makes a region of one, at a cost that grows with
// the square of the edges each row meets: an 8,000-point star takes 17 s. An
// outline whose crossings exceed this bound (see CrossingBound; a star of
// about 500 points across a slide reaches it) is turned into pixels row by
// row here, and the rows handed to the platform as a region of rectangles,
// which it makes in linear time.
constexpr double kCrossingBudget = 1 << 25;

}  // namespace

std::vector<Edge> EdgesOf(const std::vector<std::vector<Point>>& polygons) {
  std::vector<Edge> edges;
  for (const auto& polygon : polygons) {
    for (size_t i = 0; i < polygon.size(); ++i) {
      const Point a = polygon[i];
      const Point b = polygon[(i + 1) % polygon.size()];
      edges.push_back(Edge{static_cast<double>(Coord(a.x)), static_cast<double>(Coord(a.y)),
                           static_cast<double>(Coord(b.x)), static_cast<double>(Coord(b.y))});
    }
  }
  return edges;
}

namespace {

// The box of the edges within `reach`; empty when they lie outside.
Rect EdgeBox(const std::vector<Edge>& edges, Rect reach) {
  double left = reach.right, top = reach.bottom, right = reach.left, bottom = reach.top;
  for (const Edge& e : edges) {
    left = std::min({left, e.x0, e.x1});
    right = std::max({right, e.x0, e.x1});
    top = std::min({top, e.y0, e.y1});
    bottom = std::max({bottom, e.y0, e.y1});
  }
  const auto clamp = [](double v, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
  };
  const Rect box{clamp(std::floor(left), reach.left, reach.right),
                 clamp(std::floor(top), reach.top, reach.bottom),
                 clamp(std::ceil(right), reach.left, reach.right),
                 clamp(std::ceil(bottom), reach.top, reach.bottom)};
  return box.IsEmpty() ? Rect{} : box;
}

}  // namespace

bool IsCrowded(const std::vector<Edge>& edges, Rect reach) {
  if (edges.size() < 64 || reach.IsEmpty()) return false;
  return CrossingBound(edges, reach.top, reach.bottom) > kCrossingBudget;
}

HRGN RowRegion(const std::vector<Edge>& edges, bool winding, Rect reach, Point origin) {
  const Rect box = EdgeBox(edges, reach);
  if (box.IsEmpty()) return CreateRectRgn(0, 0, 0, 0);
  try {
    const int64_t stride = box.Width();
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * static_cast<size_t>(box.Height()));
    RasteriseRows(edges, winding, box, mask.data(), stride);
    std::vector<RECT> runs;
    for (int32_t row = 0; row < box.Height(); ++row) {
      const uint8_t* line = mask.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
      for (int32_t x = 0; x < box.Width();) {
        if (line[x] == 0) {
          ++x;
          continue;
        }
        const int32_t start = x;
        while (x < box.Width() && line[x] != 0) ++x;
        const int32_t y = box.top + row + origin.y;
        runs.push_back(RECT{box.left + start + origin.x, y, box.left + x + origin.x, y + 1});
      }
    }
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    RGNDATAHEADER header{};
    header.dwSize = sizeof header;
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(runs.size());
    header.rcBound =
        RECT{box.left + origin.x, box.top + origin.y, box.right + origin.x, box.bottom + origin.y};
    std::memcpy(data.data(), &header, sizeof header);
    if (!runs.empty())
      std::memcpy(data.data() + sizeof header, runs.data(), runs.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                           reinterpret_cast<const RGNDATA*>(data.data()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// The closed figures of a path, its curves flattened, in device units.
std::vector<std::vector<Point>> PathFigures(const PathData& path) {
  std::vector<std::vector<Point>> figures;
  std::vector<Point> current;
  Point last;
  const auto finish = [&] {
    if (current.size() >= 3) figures.push_back(std::move(current));
    current.clear();
  };
  for (const auto& e : path.elements) {
    switch (e.op) {
      case PathData::Op::kMoveTo:
        finish();
        current.push_back(e.p[0]);
        last = e.p[0];
        break;
      case PathData::Op::kLineTo:
        current.push_back(e.p[0]);
        last = e.p[0];
        break;
      case PathData::Op::kCurveTo: {
        constexpr int kSteps = 16;
        for (int i = 1; i <= kSteps; ++i) {
          const double t = static_cast<double>(i) / kSteps, u = 1 - t;
          const auto at = [&](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
            return static_cast<int32_t>(std::lround(u * u * u * p0 + 3 * u * u * t * p1 +
                                                    3 * u * t * t * p2 + t * t * t * p3));
          };
          current.push_back(Point{at(last.x, e.p[0].x, e.p[1].x, e.p[2].x),
                                  at(last.y, e.p[0].y, e.p[1].y, e.p[2].y)});
        }
        last = e.p[2];
        break;
      }
      case PathData::Op::kClose:
        finish();
        break;
    }
  }
  finish();
  return figures;
}

// --- pens and brushes, made once per look --------------------------------------

// A handful of pens and brushes live at a time: a show uses few, a hostile one
// may ask for thousands, which only costs making them again. Each device keeps
// its own (devices on other threads draw at the same time), and selects them
// only during a call, so that it may delete them when the cache fills.
constexpr size_t kMaxCachedObjects = 64;

template <typename Key>
class ObjectCache {
 public:
  ~ObjectCache() { Clear(); }
  HGDIOBJ Find(const Key& key) const {
    for (const auto& e : entries_)
      if (e.key == key) return e.object;
    return nullptr;
  }
  void Add(const Key& key, HGDIOBJ object) {
    if (entries_.size() >= kMaxCachedObjects) Clear();
    entries_.push_back({key, object});
  }
  void Clear() {
    for (const auto& e : entries_) DeleteObject(e.object);
    entries_.clear();
  }

 private:
  struct Entry {
    Key key;
    HGDIOBJ object;
  };
  std::vector<Entry> entries_;
};

struct PenKey {
  int32_t style;
  int32_t width;
  ColorRef color;
  bool operator==(const PenKey&) const = default;
};

HPEN PlatformPen(ObjectCache<PenKey>& cache, const Pen* pen) {
  if (pen == nullptr || pen->style == kPsNull) return static_cast<HPEN>(GetStockObject(NULL_PEN));
  // A palette index is the platform's to resolve, from the palette selected.
  const PenKey key{pen->style, std::clamp(pen->width, 0, kMaxPenWidth), KeptColor(pen->color)};
  if (HGDIOBJ found = cache.Find(key)) return static_cast<HPEN>(found);
  HPEN made = nullptr;
  switch (key.style) {
    case kPsAlternate: {
      // Only cosmetic pens come in the alternate style.
      LOGBRUSH brush{BS_SOLID, key.color, 0};
      made = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
      break;
    }
    case kPsUserStyle:
      // A user style without its dashes (the layer's pens carry none) is drawn
      // dotted, as the layer's other devices draw it.
      made = CreatePen(PS_DOT, key.width, key.color);
      break;
    default:
      made = CreatePen(std::clamp(key.style, 0, static_cast<int32_t>(kPsInsideFrame)), key.width,
                       key.color);
      break;
  }
  if (made == nullptr) return static_cast<HPEN>(GetStockObject(BLACK_PEN));
  cache.Add(key, made);
  return made;
}

HBRUSH PlatformBrush(ObjectCache<ColorRef>& cache, ColorRef color) {
  color = KeptColor(color);
  if (HGDIOBJ found = cache.Find(color)) return static_cast<HBRUSH>(found);
  HBRUSH made = CreateSolidBrush(color);
  if (made == nullptr) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  cache.Add(color, made);
  return made;
}

// The platform's region for a clip region in device units, moved by `origin`;
// null when the platform cannot make it (then nothing is drawn). `reach` is
// the part of the device that can be drawn on.
HRGN PlatformRegion(const Region& region, Point origin, Rect reach) {
  const Rect box = region.Box();
  if (region.IsEmpty()) return CreateRectRgn(0, 0, 0, 0);
  const std::vector<int32_t>& args = region.Arguments();
  // Rectangles, ellipses and rounded rectangles are made as the platform makes
  // them; their arguments are logical, the box tells how far they moved.
  auto moved = [&](Rect r) {
    const Rect n = r.Normalized();
    const int32_t dx = box.left - n.left + origin.x, dy = box.top - n.top + origin.y;
    return CoordOf(n.Offset(dx, dy));
  };
  switch (region.GetKind()) {
    case Region::Kind::kRect:
      if (args.size() >= 4) {
        const Rect r = moved(Rect{args[0], args[1], args[2], args[3]});
        return CreateRectRgn(r.left, r.top, r.right, r.bottom);
      }
      break;
    case Region::Kind::kEllipse:
      if (args.size() >= 4) {
        const Rect r = moved(Rect{args[0], args[1], args[2], args[3]});
        return CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
      }
      break;
    case Region::Kind::kRoundRect:
      if (args.size() >= 6) {
        const Rect r = moved(Rect{args[0], args[1], args[2], args[3]});
        return CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, args[4], args[5]);
      }
      break;
    default:
      break;
  }
  std::vector<std::vector<Point>> polygons;
  for (const auto& polygon : region.Outline()) polygons.push_back(polygon.points);
  const std::vector<Edge> edges = EdgesOf(polygons);
  if (IsCrowded(edges, reach))
    return RowRegion(edges, region.FillMode() == kWinding, reach, origin);
  std::vector<POINT> points;
  std::vector<INT> counts;
  for (const auto& polygon : region.Outline()) {
    if (polygon.points.size() < 3) continue;
    counts.push_back(static_cast<INT>(polygon.points.size()));
    for (const Point& p : polygon.points)
      points.push_back(POINT{Coord(p.x + origin.x), Coord(p.y + origin.y)});
  }
  if (counts.empty()) return CreateRectRgn(0, 0, 0, 0);
  return CreatePolyPolygonRgn(points.data(), counts.data(), static_cast<int>(counts.size()),
                              region.FillMode() == kWinding ? WINDING : ALTERNATE);
}

// A BITMAPINFO with its colour table, as StretchDIBits reads it.
class DibInfo {
 public:
  explicit DibInfo(const DibView& dib) {
    const size_t tableSize = dib.header.bitCount <= 8 ? size_t{1} << dib.header.bitCount : 0;
    const size_t colors = std::min(dib.colors.size(), tableSize);
    bytes_.assign(sizeof(BITMAPINFOHEADER) + std::max<size_t>(colors, 1) * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = dib.header.width;
    h.biHeight = dib.header.height;
    h.biPlanes = 1;
    h.biBitCount = dib.header.bitCount;
    h.biCompression = BI_RGB;
    // A short table: the platform reads biClrUsed entries; the others are black.
    h.biClrUsed = static_cast<DWORD>(tableSize != 0 ? tableSize : 0);
    std::memcpy(bytes_.data(), &h, sizeof h);
    if (tableSize != 0) {
      bytes_.resize(sizeof(BITMAPINFOHEADER) + tableSize * sizeof(RGBQUAD), 0);
      for (size_t i = 0; i < colors; ++i) {
        const RgbQuad& q = dib.colors[i];
        const RGBQUAD entry{q.blue, q.green, q.red, 0};
        std::memcpy(bytes_.data() + sizeof(BITMAPINFOHEADER) + i * sizeof(RGBQUAD), &entry,
                    sizeof entry);
      }
    }
  }
  const BITMAPINFO* Get() const { return reinterpret_cast<const BITMAPINFO*>(bytes_.data()); }

 private:
  std::vector<uint8_t> bytes_;
};

class GdiDevice final : public Device {
 public:
  GdiDevice(const GdiTarget& target, const DeviceCaps& caps) : target_(target), caps_(caps) {}
  ~GdiDevice() override {
    if (palette_ != nullptr) DeleteObject(palette_);
    if (target_.dc == nullptr) return;
    if (target_.ownsDc) {
      DeleteDC(target_.dc);
    } else {
      SelectClipRgn(target_.dc, nullptr);
      SetViewportOrgEx(target_.dc, 0, 0, nullptr);
      if (target_.shared != nullptr && target_.shared->lastUser == this)
        target_.shared->lastUser = nullptr;
    }
  }
  GdiDevice(const GdiDevice&) = delete;
  GdiDevice& operator=(const GdiDevice&) = delete;

  DeviceCaps Caps() const override { return caps_; }

  // --- shapes -----------------------------------------------------------------

  void Polyline(const DrawState& s, std::span<const Point> points) override {
    if (points.size() < 2) return;
    Call call(*this, s);
    if (!call) return;
    const auto pts = PlatformPoints(points);
    ::Polyline(dc(), pts.data(), static_cast<int>(pts.size()));
  }

  void Polygon(const DrawState& s, std::span<const Point> points) override {
    if (points.size() < 2) return;
    Call call(*this, s);
    if (!call) return;
    const auto pts = PlatformPoints(points);
    if (points.size() >= 64 && FillCrowded(s, {std::vector<Point>(points.begin(), points.end())})) {
      // The outline is drawn by the pen around the filled rows.
      std::vector<POINT> closed = pts;
      closed.push_back(pts.front());
      ::Polyline(dc(), closed.data(), static_cast<int>(closed.size()));
      return;
    }
    ::Polygon(dc(), pts.data(), static_cast<int>(pts.size()));
  }

  void PolyBezier(const DrawState& s, std::span<const Point> points) override {
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    Call call(*this, s);
    if (!call) return;
    const auto pts = PlatformPoints(points);
    ::PolyBezier(dc(), pts.data(), static_cast<DWORD>(pts.size()));
  }

  void Rectangle(const DrawState& s, Rect r) override {
    Call call(*this, s);
    if (!call) return;
    r = CoordOf(r);
    ::Rectangle(dc(), r.left, r.top, r.right, r.bottom);
  }

  void RoundRect(const DrawState& s, Rect r, int32_t cornerWidth, int32_t cornerHeight) override {
    Call call(*this, s);
    if (!call) return;
    r = CoordOf(r);
    ::RoundRect(dc(), r.left, r.top, r.right, r.bottom, Coord(cornerWidth), Coord(cornerHeight));
  }

  void Ellipse(const DrawState& s, Rect r) override {
    Call call(*this, s);
    if (!call) return;
    r = CoordOf(r);
    ::Ellipse(dc(), r.left, r.top, r.right, r.bottom);
  }

  void Arc(const DrawState& s, Rect r, Point start, Point end) override {
    Call call(*this, s);
    if (!call) return;
    r = CoordOf(r);
    start = CoordOf(start);
    end = CoordOf(end);
    ::Arc(dc(), r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
  }

  void Pie(const DrawState& s, Rect r, Point start, Point end) override {
    Call call(*this, s);
    if (!call) return;
    r = CoordOf(r);
    start = CoordOf(start);
    end = CoordOf(end);
    ::Pie(dc(), r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
  }

  void FillRect(const DrawState& s, Rect r, const Brush& brush) override {
    Call call(*this, s);
    if (!call) return;
    r = CoordOf(r);
    const RECT rc{r.left, r.top, r.right, r.bottom};
    const PaletteInForce palette(*this, s, {brush.color});
    ::FillRect(dc(), &rc, BrushOf(brush.color));
  }

  // Only printers report shadings (CapsOf): a printer's driver gets the
  // gradient as one call and writes it as one shading, as the native build's
  // printed PDF pages do. Devices of pixels leave it to the rows the player
  // paints, which give the native image device's colours exactly.
  void GradientFill(const DrawState& s, Rect box, ColorRef top, ColorRef bottom) override {
    Call call(*this, s);
    if (!call) return;
    box = CoordOf(box);
    const auto vertex = [](int32_t x, int32_t y, ColorRef c) {
      return TRIVERTEX{x,
                       y,
                       static_cast<COLOR16>(RedOf(c) << 8),
                       static_cast<COLOR16>(GreenOf(c) << 8),
                       static_cast<COLOR16>(BlueOf(c) << 8),
                       0};
    };
    TRIVERTEX vertices[2] = {vertex(box.left, box.top, top), vertex(box.right, box.bottom, bottom)};
    GRADIENT_RECT rect{0, 1};
    GdiGradientFill(dc(), vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V);
  }

  // --- paths ------------------------------------------------------------------

  void FillPath(const DrawState& s, const PathData& path) override {
    Call call(*this, s);
    if (!call || FillCrowded(s, PathFigures(path))) return;
    if (MakePath(path)) ::FillPath(dc());
  }

  void StrokeAndFillPath(const DrawState& s, const PathData& path) override {
    Call call(*this, s);
    if (!call) return;
    if (FillCrowded(s, PathFigures(path))) {
      if (MakePath(path)) ::StrokePath(dc());
      return;
    }
    if (MakePath(path)) ::StrokeAndFillPath(dc());
  }

  void StrokePath(const DrawState& s, const PathData& path) override {
    Call call(*this, s);
    if (call && MakePath(path)) ::StrokePath(dc());
  }

  // --- bitmaps ----------------------------------------------------------------

  void DrawDib(const DrawState& s, Rect dest, const DibView& dib, int32_t srcX, int32_t srcY,
               int32_t srcWidth, int32_t srcHeight, const char* call) override {
    Call scope(*this, s);
    if (!scope) return;
    try {
      const DibInfo info(dib);
      const Rect d = CoordOf(dest);
      if (std::strcmp(call, "SetDIBitsToDevice") == 0) {
        ::SetDIBitsToDevice(dc(), d.left, d.top, static_cast<DWORD>(srcWidth),
                            static_cast<DWORD>(srcHeight), srcX, srcY, 0,
                            static_cast<UINT>(dib.header.height), dib.bits.data(), info.Get(),
                            DIB_RGB_COLORS);
      } else {
        ::StretchDIBits(dc(), d.left, d.top, d.right - d.left, d.bottom - d.top, srcX, srcY,
                        srcWidth, srcHeight, dib.bits.data(), info.Get(), DIB_RGB_COLORS, SRCCOPY);
      }
    } catch (const std::bad_alloc&) {
    }
  }

  void StretchBlt(const DrawState& s, Rect dest, const Bitmap& source, Rect src) override {
    auto* storage = dynamic_cast<GdiBitmap*>(source.GetStorage());
    if (storage == nullptr || storage->pixels.dc == nullptr) return;
    Call call(*this, s);
    if (!call) return;
    const Rect d = CoordOf(dest);
    ::StretchBlt(dc(), d.left, d.top, d.right - d.left, d.bottom - d.top, storage->pixels.dc,
                 src.left, src.top, src.right - src.left, src.bottom - src.top, SRCCOPY);
  }

  // --- text -------------------------------------------------------------------

  void TextOut(const DrawState& s, Point at, std::string_view text) override {
    Call call(*this, s, true);
    if (!call) return;
    try {
      const std::wstring wide = WideText(text);
      at = CoordOf(at);
      ViewText laid;
      if (LayOutAsOnView(s.font, text, Smooth(), laid)) {
        // The alignment is the layout's: along the baseline by its width,
        // across it by the view's ascent and descent, both turned with the
        // text; the platform then places each byte at the layout's spacing.
        const TextOffset offset = TextOutOffset(s.textAlign, laid.width, laid.ascent, laid.descent);
        const double along = offset.along, across = offset.across;
        const double angle = TextAngle(s);
        const double x = at.x + along * std::cos(angle) + across * std::sin(angle);
        const double y = at.y - along * std::sin(angle) + across * std::cos(angle);
        DrawLaidOut(Point{Coord(static_cast<int32_t>(std::lround(std::clamp(x, -1e9, 1e9)))),
                          Coord(static_cast<int32_t>(std::lround(std::clamp(y, -1e9, 1e9))))},
                    wide, laid, nullptr);
        return;
      }
      ::TextOutW(dc(), at.x, at.y, wide.c_str(), static_cast<int>(wide.size()));
    } catch (const std::bad_alloc&) {
    }
  }

  void DrawText(const DrawState& s, Rect r, std::string_view text, uint32_t format) override {
    Call call(*this, s, true);
    if (!call) return;
    try {
      std::wstring wide = WideText(text);
      r = CoordOf(r);
      RECT rc{r.left, r.top, r.right, r.bottom};
      ViewText laid;
      if (LayOutAsOnView(s.font, text, Smooth(), laid)) {
        // Placed in the rectangle by the layout's width and line, as the
        // platform places text by its own.
        const TextOrigin origin = DrawTextOrigin(format, r.left, r.top, r.right, r.bottom,
                                                 laid.width, laid.ascent + laid.descent);
        DrawLaidOut(Point{Coord(static_cast<int32_t>(std::lround(origin.x))),
                          Coord(static_cast<int32_t>(std::lround(origin.y + laid.ascent)))},
                    wide, laid, (format & kDtNoClip) ? nullptr : &rc);
        return;
      }
      ::DrawTextW(dc(), wide.data(), static_cast<int>(wide.size()), &rc, format);
    } catch (const std::bad_alloc&) {
    }
  }

  Size TextExtent(const Font* font, std::string_view text) override {
    ViewText laid;
    if (LayOutAsOnView(font, text, Smooth(), laid)) return Size{laid.width, laid.lineHeight};
    HDC measuring = dc();
    if (measuring == nullptr) return Size{};
    HFONT platformFont = fonts_.Get(font, Smooth());
    const HGDIOBJ previous = SelectObject(measuring, platformFont);
    SIZE size{0, 0};
    try {
      const std::wstring wide = WideText(text);
      if (wide.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(measuring, &metrics);
        size.cy = metrics.tmHeight;
      } else {
        GetTextExtentPoint32W(measuring, wide.c_str(), static_cast<int>(wide.size()), &size);
      }
    } catch (const std::bad_alloc&) {
    }
    SelectObject(measuring, previous);
    return Size{size.cx, size.cy};
  }

  // --- memory devices -----------------------------------------------------------

  std::unique_ptr<Device> CreateMemoryDevice() override {
    HDC memory = CreateCompatibleDC(target_.dc);
    if (memory == nullptr) return nullptr;
    GdiTarget target;
    target.dc = memory;
    target.ownsDc = true;
    target.antialiasText = target_.antialiasText;
    DeviceCaps caps = caps_;
    caps.horzRes = caps.vertRes = 1;
    // Its bitmaps are pixels, whatever this device is.
    caps.shadeBlendCaps = 0;
    try {
      return std::make_unique<GdiDevice>(target, caps);
    } catch (const std::bad_alloc&) {
      DeleteDC(memory);
      return nullptr;
    }
  }

  std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    try {
      auto storage = std::make_unique<GdiBitmap>();
      if (!storage->pixels.Create(width, height)) return nullptr;
      // A new compatible bitmap is black, as on the platform's screen.
      std::memset(storage->pixels.bits, 0,
                  static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
      return std::make_unique<Bitmap>(width, height, std::move(storage));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  void SelectBitmap(Bitmap* bitmap) override {
    // Drawing goes into the bitmap's own device context; the memory device
    // context of this device only stands for it.
    auto* storage = bitmap != nullptr ? dynamic_cast<GdiBitmap*>(bitmap->GetStorage()) : nullptr;
    selected_ = storage != nullptr ? &storage->pixels : nullptr;
    applied_ = AppliedClip{};
    originSet_ = false;
    caps_.horzRes = selected_ != nullptr ? selected_->width : 1;
    caps_.vertRes = selected_ != nullptr ? selected_->height : 1;
  }

 private:
  // The device context of the call: a memory device draws into the selected
  // bitmap's own device context; its own one only measures text.
  HDC dc() const { return selected_ != nullptr ? selected_->dc : target_.dc; }
  // The pixels whose device context is shared with other devices.
  DibPixels* Shared() const { return target_.ownsDc ? selected_ : target_.shared; }

  // Puts the objects and settings of one call on the device context and takes
  // the objects off again at its end, so that nothing the caches may delete
  // stays selected.
  // The palette of the call selected into the platform's device context for
  // as long as it lasts, when a colour of it is a palette index: the platform
  // resolves such colours (pens and brushes when they are selected, text
  // colours when text is drawn) from the logical palette selected.
  class PaletteInForce {
   public:
    PaletteInForce(GdiDevice& device, const DrawState& s, std::initializer_list<ColorRef> colors)
        : hdc_(device.dc()) {
      bool index = IsPaletteIndex(s.textColor) || IsPaletteIndex(s.bkColor) ||
                   (s.pen != nullptr && IsPaletteIndex(s.pen->color)) ||
                   (s.brush != nullptr && IsPaletteIndex(s.brush->color));
      for (ColorRef c : colors) index = index || IsPaletteIndex(c);
      if (hdc_ == nullptr || !index) return;
      HPALETTE palette =
          device.PlatformPalette(s.palette != nullptr ? *s.palette : Palette::SystemDefault());
      if (palette == nullptr) return;
      previous_ = SelectPalette(hdc_, palette, FALSE);
      RealizePalette(hdc_);
    }
    ~PaletteInForce() {
      if (previous_ != nullptr) SelectPalette(hdc_, previous_, FALSE);
    }
    PaletteInForce(const PaletteInForce&) = delete;
    PaletteInForce& operator=(const PaletteInForce&) = delete;

   private:
    HDC hdc_;
    HPALETTE previous_ = nullptr;
  };

  class Call {
   public:
    Call(GdiDevice& device, const DrawState& s, bool text = false)
        : device_(device), palette_(device, s, {}) {
      hdc_ = device.dc();
      if (hdc_ == nullptr) return;
      device.Prepare(s);
      pen_ = SelectObject(hdc_, PlatformPen(device.pens_, s.pen));
      brush_ = SelectObject(
          hdc_, s.brush != nullptr ? device.BrushOf(s.brush->color) : GetStockObject(NULL_BRUSH));
      if (text) font_ = SelectObject(hdc_, device.fonts_.Get(s.font, device.Smooth()));
      SetTextColor(hdc_, s.textColor);
      SetBkColor(hdc_, s.bkColor);
      SetBkMode(hdc_, s.bkMode == kTransparent ? TRANSPARENT : OPAQUE);
      SetTextAlign(hdc_, s.textAlign);
      SetStretchBltMode(hdc_, std::clamp(s.stretchMode, static_cast<int32_t>(kBlackOnWhite),
                                         static_cast<int32_t>(kHalftone)));
      SetPolyFillMode(hdc_, s.polyFillMode == kWinding ? WINDING : ALTERNATE);
      if (s.stretchMode == kHalftone) SetBrushOrgEx(hdc_, 0, 0, nullptr);
    }
    ~Call() {
      if (hdc_ == nullptr) return;
      SelectObject(hdc_, pen_);
      SelectObject(hdc_, brush_);
      if (font_ != nullptr) SelectObject(hdc_, font_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return hdc_ != nullptr && !device_.clippedAway_; }

   private:
    GdiDevice& device_;
    PaletteInForce palette_;  // selected before the objects, taken off after them
    HDC hdc_ = nullptr;
    HGDIOBJ pen_ = nullptr;
    HGDIOBJ brush_ = nullptr;
    HGDIOBJ font_ = nullptr;
  };

  // Text is measured and drawn in the same quality: smoothing changes hinted
  // advances.
  bool Smooth() const { return target_.antialiasText; }

  // The angle of the text's baseline (counter-clockwise, in radians).
  // The escapement counter-clockwise (the platform turns text that way).
  static double TextAngle(const DrawState& s) {
    return s.font != nullptr ? 0.0 - TextTurn(s.font->Params()) : 0.0;
  }

  // Text laid out as on the view, its baseline's start at `origin`, clipped to
  // `clip` when there is one. The font and colours of the call are selected.
  void DrawLaidOut(Point origin, const std::wstring& wide, const ViewText& laid, const RECT* clip) {
    HDC hdc = dc();
    SetTextAlign(hdc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    ::ExtTextOutW(hdc, origin.x, origin.y, clip != nullptr ? ETO_CLIPPED : 0, clip, wide.c_str(),
                  static_cast<UINT>(wide.size()), laid.advances.data());
  }

  // The origin and the clip of the call. The clip stays on the device context
  // from call to call while it is the same region: a gradient paints hundreds
  // of rows through one clip.
  void Prepare(const DrawState& s) {
    HDC hdc = dc();
    DibPixels* shared = Shared();
    if (shared != nullptr && shared->lastUser != this) {
      shared->lastUser = this;
      applied_ = AppliedClip{};
      originSet_ = false;
    }
    if (!originSet_) {
      SetViewportOrgEx(hdc, target_.origin.x, target_.origin.y, nullptr);
      SetMapMode(hdc, MM_TEXT);
      SetArcDirection(hdc, AD_COUNTERCLOCKWISE);
      SetGraphicsMode(hdc, GM_COMPATIBLE);
      originSet_ = true;
    }
    const Region* clip = s.clip;
    const AppliedClip wanted{clip != nullptr, clip != nullptr ? clip->Id() : 0,
                             clip != nullptr ? clip->Box() : Rect{},
                             clip != nullptr ? clip->Outline().size() : 0, true};
    if (applied_ == wanted) return;
    applied_ = wanted;
    clippedAway_ = false;
    HRGN region = nullptr;
    if (clip != nullptr) {
      region = PlatformRegion(*clip, target_.origin, Reach());
      if (region == nullptr) {
        clippedAway_ = true;
        return;
      }
    }
    if (target_.clipped) {
      const Rect c = target_.clip;
      HRGN base = CreateRectRgn(c.left, c.top, c.right, c.bottom);
      if (region != nullptr && base != nullptr) {
        CombineRgn(region, region, base, RGN_AND);
        DeleteObject(base);
      } else if (base != nullptr) {
        region = base;
      }
    }
    SelectClipRgn(hdc, region);
    if (region != nullptr) DeleteObject(region);
  }

  // The device units that drawing can reach: the device's area.
  Rect Reach() const { return Rect{0, 0, caps_.horzRes, caps_.vertRes}; }

  // Fills the figures row by row when their edges cross too often for the
  // platform; false (nothing done) when they do not.
  bool FillCrowded(const DrawState& s, const std::vector<std::vector<Point>>& figures) {
    size_t points = 0;
    for (const auto& f : figures) points += f.size();
    if (points < 64) return false;
    const std::vector<Edge> edges = EdgesOf(figures);
    if (!IsCrowded(edges, Reach())) return false;
    if (s.brush == nullptr) return true;
    HRGN rows = RowRegion(edges, s.polyFillMode == kWinding, Reach(), Point{});
    if (rows != nullptr) {
      const PaletteInForce palette(*this, s, {});
      FillRgn(dc(), rows, BrushOf(s.brush->color));
      DeleteObject(rows);
    }
    return true;
  }

  bool MakePath(const PathData& path) {
    HDC hdc = dc();
    BeginPath(hdc);
    bool open = false;
    for (const auto& e : path.elements) {
      switch (e.op) {
        case PathData::Op::kMoveTo:
          MoveToEx(hdc, Coord(e.p[0].x), Coord(e.p[0].y), nullptr);
          open = true;
          break;
        case PathData::Op::kLineTo:
          if (open) LineTo(hdc, Coord(e.p[0].x), Coord(e.p[0].y));
          break;
        case PathData::Op::kCurveTo:
          if (open) {
            const POINT pts[3] = {{Coord(e.p[0].x), Coord(e.p[0].y)},
                                  {Coord(e.p[1].x), Coord(e.p[1].y)},
                                  {Coord(e.p[2].x), Coord(e.p[2].y)}};
            PolyBezierTo(hdc, pts, 3);
          }
          break;
        case PathData::Op::kClose:
          if (open) CloseFigure(hdc);
          break;
      }
    }
    return EndPath(hdc) != FALSE;
  }

  struct AppliedClip {
    bool set = false;
    uint64_t id = 0;
    Rect box;
    size_t polygons = 0;
    bool valid = false;  // false: nothing applied yet
    bool operator==(const AppliedClip&) const = default;
  };

  HBRUSH BrushOf(ColorRef color) { return PlatformBrush(brushes_, color); }

  // The platform's logical palette of `palette`'s entries: the one made last,
  // when they are the same (no call leaves it selected, so it can go when they
  // are not). Null when the platform cannot make it.
  HPALETTE PlatformPalette(const Palette& palette) {
    const auto entries = palette.Entries();
    if (palette_ != nullptr && std::equal(entries.begin(), entries.end(), paletteEntries_.begin(),
                                          paletteEntries_.end())) {
      return palette_;
    }
    if (palette_ != nullptr) DeleteObject(palette_);
    palette_ = nullptr;
    paletteEntries_.assign(entries.begin(), entries.end());
    if (entries.empty()) return nullptr;
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      logical->palPalEntry[i] = PALETTEENTRY{entries[i].red, entries[i].green, entries[i].blue, 0};
    }
    palette_ = CreatePalette(logical);
    return palette_;
  }

 public:
  void SetCaps(const DeviceCaps& caps) {
    caps_ = caps;
    applied_ = AppliedClip{};
    originSet_ = false;
  }

 private:
  GdiTarget target_;
  DeviceCaps caps_;
  // The device's own pens, brushes and fonts: none stays selected after a
  // call, so they go with the device.
  ObjectCache<PenKey> pens_;
  ObjectCache<ColorRef> brushes_;
  PlatformFonts fonts_;
  HPALETTE palette_ = nullptr;  // PlatformPalette's, of these entries
  std::vector<PaletteEntry> paletteEntries_;
  DibPixels* selected_ = nullptr;  // memory devices: the bitmap drawn into
  AppliedClip applied_;
  bool originSet_ = false;
  bool clippedAway_ = false;  // the platform could not make the clip region
};

}  // namespace

std::unique_ptr<Device> CreateGdiDevice(const GdiTarget& target, const DeviceCaps& caps) {
  try {
    return std::make_unique<GdiDevice>(target, caps);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void SetDeviceCaps(Device& device, const DeviceCaps& caps) {
  if (auto* gdi = dynamic_cast<GdiDevice*>(&device)) gdi->SetCaps(caps);
}

DeviceCaps CapsOf(HDC dc) {
  DeviceCaps caps;
  caps.horzRes = GetDeviceCaps(dc, HORZRES);
  caps.vertRes = GetDeviceCaps(dc, VERTRES);
  caps.logPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
  caps.logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
  caps.rasterCaps = GetDeviceCaps(dc, RASTERCAPS);
  // A printer whose driver paints gradients is given them whole.
  if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER &&
      (GetDeviceCaps(dc, SHADEBLENDCAPS) & SB_GRAD_RECT) != 0)
    caps.shadeBlendCaps = kSbGradRect;
  return caps;
}

}  // namespace qsx::gdi
