#include "platform/native/gdi/cairo_device.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/cp1252.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/row_raster.h"
#include "platform/gdi/shape_geometry.h"
#include "platform/native/gdi/crowded_outline.h"
#include "platform/native/gdi/font_face.h"

namespace qsx::gdi {

namespace {

// Glyphs larger than this are filled as outlines on images: a rasterised glyph
// of a huge font would be a huge bitmap.
constexpr double kLargeGlyphEm = 256.0;
// Images of a page wider or taller than this are drawn unpadded (see
// PaintSurface).
constexpr int32_t kMaxPaddedSide = 16384;
// Recorded bitmaps blitted into recorded bitmaps are replayed this deep at
// most.
constexpr int kMaxReplayDepth = 8;
// Pixels of the image FillRows paints a band of clipped rows into (a megabyte).
constexpr int64_t kRowImagePixels = int64_t{1} << 18;

cairo_antialias_t ShapeAntialias(const DrawState& s) {
  return s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
}

cairo_fill_rule_t FillRule(int32_t mode) {
  return mode == kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// Strokes (and consumes) the current path with the pen; a crowded outline (of
// the current path) is stroked one segment at a time, and a dashed one only
// where it can be seen.
void Stroke(cairo_t* cr, const DrawState& s, const PenSpec& pen,
            const CrowdedOutline* crowded = nullptr) {
  cairo_set_line_width(cr, pen.width);
  if (pen.hairline) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  } else {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  }
  if (crowded != nullptr) {
    StrokeInRuns(cr, s, pen, *crowded);
    return;
  }
  if (!pen.Dashes().empty()) {
    if (cairo_path_t* flat = cairo_copy_path_flat(cr)) {
      if (flat->status == CAIRO_STATUS_SUCCESS) {
        cairo_new_path(cr);
        StrokeVisible(cr, s, pen, *flat, 0);
        cairo_path_destroy(flat);
        return;
      }
      cairo_path_destroy(flat);
    }
  }
  if (FillsGaps(pen, s)) {
    SetColor(cr, ColorOf(s, s.bkColor));
    cairo_stroke_preserve(cr);
  }
  SetColor(cr, pen.color);
  cairo_stroke(cr);
}

// Fills the current path with the brush and keeps it for the outline; a
// crowded outline (of the current path) is filled row by row.
void FillPreserve(cairo_t* cr, const DrawState& s, cairo_fill_rule_t rule,
                  const CrowdedOutline* crowded = nullptr) {
  if (s.brush == nullptr) return;
  SetColor(cr, ColorOf(s, s.brush->color));
  if (crowded != nullptr) {
    FillByRows(cr, *crowded, rule == CAIRO_FILL_RULE_WINDING);
    return;
  }
  cairo_set_fill_rule(cr, rule);
  cairo_fill_preserve(cr);
}

// Builds the path of a shape on a cairo context.
class CairoPath final : public PathSink {
 public:
  explicit CairoPath(cairo_t* cr) : cr_(cr) {}
  void MoveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
  void LineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
  }
  void Close() override { cairo_close_path(cr_); }
  void Rectangle(double x, double y, double width, double height) override {
    cairo_rectangle(cr_, x, y, width, height);
  }

 private:
  cairo_t* cr_;
};

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                       (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    if (i + 1 < bytes.size()) v |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Gives `image` the location an SVG page writes for it: its PNG data behind
// the marker by which the SVG writer knows a bitmap drawn without smoothing.
// Left as it is when memory runs out (the bitmap is then written plainly).
void MarkUnsmoothed(cairo_surface_t* image) {
  try {
    std::string png;
    if (cairo_surface_write_to_png_stream(image, AppendPng, &png) != CAIRO_STATUS_SUCCESS) return;
    auto* uri = new std::string(std::string(kUnsmoothedImageMarker) + "data:image/png;base64," +
                                Base64(png));
    const auto release = [](void* data) { delete static_cast<std::string*>(data); };
    if (cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_URI,
                                    reinterpret_cast<const unsigned char*>(uri->data()),
                                    uri->size(), release, uri) != CAIRO_STATUS_SUCCESS)
      delete uri;
  } catch (const std::bad_alloc&) {
  }
}

cairo_surface_t* ReferencedSurface(cairo_surface_t* s) {
  return s != nullptr ? cairo_surface_reference(s) : nullptr;
}

class CairoDevice final : public Device {
 public:
  CairoDevice(const CairoTarget& target, const DeviceCaps& caps) : target_(target), caps_(caps) {
    target_.surface = ReferencedSurface(target.surface);
    MakeContext();
  }
  ~CairoDevice() override {
    if (cr_ != nullptr) cairo_destroy(cr_);
    DropClipMask();
    if (rowImage_ != nullptr) cairo_surface_destroy(rowImage_);
    if (target_.surface != nullptr) cairo_surface_destroy(target_.surface);
  }
  CairoDevice(const CairoDevice&) = delete;
  CairoDevice& operator=(const CairoDevice&) = delete;

  DeviceCaps Caps() const override { return caps_; }

  // --- shapes -----------------------------------------------------------------

  void Polyline(const DrawState& s, std::span<const Point> points) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    if (cr_ == nullptr || !pen.visible || points.size() < 2) return;
    try {
      Scope scope(*this, s, ShapeAntialias(s));
      std::vector<double> xy = OffsetPoints(points, pen.offset);
      if (pen.hairline) ExcludeLastPixel(xy, pen.width);
      CairoPath path(cr_);
      AppendLines(path, xy, false);
      Stroke(cr_, s, pen, Crowded(points.size()).get());
    } catch (const std::bad_alloc&) {
    }
  }

  void Polygon(const DrawState& s, std::span<const Point> points) override {
    if (cr_ == nullptr || points.size() < 2) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s, ShapeAntialias(s));
      CairoPath path(cr_);
      AppendLines(path, OffsetPoints(points, pen.offset), true);
      const auto crowded = Crowded(points.size());
      FillPreserve(cr_, s, FillRule(s.polyFillMode), crowded.get());
      if (pen.visible) Stroke(cr_, s, pen, crowded.get());
    } catch (const std::bad_alloc&) {
    }
  }

  void PolyBezier(const DrawState& s, std::span<const Point> points) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    if (cr_ == nullptr || !pen.visible || points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    try {
      Scope scope(*this, s, ShapeAntialias(s));
      CairoPath path(cr_);
      AppendBeziers(path, OffsetPoints(points, pen.offset));
      Stroke(cr_, s, pen, Crowded(0).get());
    } catch (const std::bad_alloc&) {
    }
  }

  void Rectangle(const DrawState& s, Rect r) override {
    if (cr_ == nullptr || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    Scope scope(*this, s, ShapeAntialias(s));
    // The brush covers the pixels from left to right - 1 and top to bottom - 1.
    cairo_rectangle(cr_, Coord(r.left), Coord(r.top), Coord(r.right) - Coord(r.left),
                    Coord(r.bottom) - Coord(r.top));
    FillPreserve(cr_, s, CAIRO_FILL_RULE_WINDING);
    cairo_new_path(cr_);
    if (pen.visible) {
      const Box b = OutlineBox(r, pen);
      cairo_rectangle(cr_, b.left, b.top, b.right - b.left, b.bottom - b.top);
      Stroke(cr_, s, pen);
    }
  }

  void RoundRect(const DrawState& s, Rect r, int32_t cornerWidth, int32_t cornerHeight) override {
    if (cr_ == nullptr || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath path(cr_);
    AppendRoundRect(path, r, pen, cornerWidth, cornerHeight);
    FillPreserve(cr_, s, CAIRO_FILL_RULE_WINDING);
    if (pen.visible) Stroke(cr_, s, pen);
  }

  void Ellipse(const DrawState& s, Rect r) override {
    if (cr_ == nullptr || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath path(cr_);
    AppendEllipse(path, r, pen);
    FillPreserve(cr_, s, CAIRO_FILL_RULE_WINDING);
    if (pen.visible) Stroke(cr_, s, pen);
  }

  void Arc(const DrawState& s, Rect r, Point start, Point end) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    if (cr_ == nullptr || !pen.visible || r.IsEmpty()) return;
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath path(cr_);
    AppendArcOutline(path, r, start, end, pen);
    Stroke(cr_, s, pen);
  }

  void Pie(const DrawState& s, Rect r, Point start, Point end) override {
    if (cr_ == nullptr || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath path(cr_);
    AppendPieOutline(path, r, start, end, pen);
    FillPreserve(cr_, s, CAIRO_FILL_RULE_WINDING);
    if (pen.visible) Stroke(cr_, s, pen);
  }

  void FillRect(const DrawState& s, Rect r, const Brush& brush) override {
    FillBox(s, r, ColorOf(s, brush.color));
  }

  void FillRows(const DrawState& s, int32_t left, int32_t right, int32_t top,
                std::span<const ColorRef> colors) override {
    if (cr_ == nullptr || left >= right || colors.empty()) return;
    UseClip(s);
    if (clipMask_ == nullptr && target_.raster && PaintRows(s, left, right, top, colors)) return;
    int32_t y = top;
    for (const ColorRef color : colors) {
      FillBox(s, Rect{left, y, right, y + 1}, color & 0x00FFFFFF);
      ++y;
    }
  }

  void FillBox(const DrawState& s, Rect r, ColorRef color) {
    if (cr_ == nullptr || r.IsEmpty()) return;
    // Never antialiased: abutting rows of a gradient must leave no seams.
    UseClip(s);
    if (clipMask_ == nullptr) {
      // The rows of a gradient, hundreds a figure: without the save and
      // restore of a Scope, which copy the clip through a pool of cairo's that
      // every thread drawing at once shares. The colour stays the source;
      // every call sets its own.
      const cairo_antialias_t was = cairo_get_antialias(cr_);
      cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
      cairo_new_path(cr_);
      cairo_rectangle(cr_, Coord(r.left), Coord(r.top), Coord(r.right) - Coord(r.left),
                      Coord(r.bottom) - Coord(r.top));
      SetColor(cr_, color);
      cairo_fill(cr_);
      cairo_set_antialias(cr_, was);
      Check();
      return;
    }
    Scope scope(*this, s, CAIRO_ANTIALIAS_NONE, &r);
    cairo_rectangle(cr_, Coord(r.left), Coord(r.top), Coord(r.right) - Coord(r.left),
                    Coord(r.bottom) - Coord(r.top));
    SetColor(cr_, color);
    cairo_fill(cr_);
  }

  void GradientFill(const DrawState& s, Rect box, ColorRef top, ColorRef bottom) override {
    if (cr_ == nullptr || box.IsEmpty()) return;
    Scope scope(*this, s, CAIRO_ANTIALIAS_NONE, &box);
    // Only the part of the box the surface can show is filled; the shading
    // keeps the whole box's geometry, however far it reaches.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    const double left = std::max<double>(box.left, x1), right = std::min<double>(box.right, x2);
    const double topEdge = std::max<double>(box.top, y1);
    const double bottomEdge = std::min<double>(box.bottom, y2);
    if (!(left < right) || !(topEdge < bottomEdge)) return;
    // The rows of the gradient: row i (centre at top + i + 0.5) is i / H of the
    // way from `top` to `bottom`; the last is (H - 1) / H of the way.
    const double rows = static_cast<double>(Extent(box.top, box.bottom));
    const double last = (rows - 1) / rows;
    const auto component = [](ColorRef c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
    cairo_pattern_t* shading =
        cairo_pattern_create_linear(0, box.top + 0.5, 0, static_cast<double>(box.bottom) - 0.5);
    cairo_pattern_add_color_stop_rgb(shading, 0, component(top, 0), component(top, 8),
                                     component(top, 16));
    const auto toward = [&](int shift) {
      return component(top, shift) + last * (component(bottom, shift) - component(top, shift));
    };
    cairo_pattern_add_color_stop_rgb(shading, 1, toward(0), toward(8), toward(16));
    cairo_pattern_set_extend(shading, CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, shading);
    cairo_rectangle(cr_, Coord(left), Coord(topEdge), Coord(right) - Coord(left),
                    Coord(bottomEdge) - Coord(topEdge));
    cairo_fill(cr_);
    cairo_pattern_destroy(shading);
  }

  // --- paths ------------------------------------------------------------------

  void FillPath(const DrawState& s, const PathData& path) override {
    if (cr_ == nullptr) return;
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath sink(cr_);
    AppendPathData(sink, path, 0);
    FillPreserve(cr_, s, FillRule(s.polyFillMode), Crowded(0).get());
  }

  void StrokeAndFillPath(const DrawState& s, const PathData& path) override {
    if (cr_ == nullptr) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath sink(cr_);
    AppendPathData(sink, path, pen.offset);
    const auto crowded = Crowded(0);
    FillPreserve(cr_, s, FillRule(s.polyFillMode), crowded.get());
    if (pen.visible) Stroke(cr_, s, pen, crowded.get());
  }

  void StrokePath(const DrawState& s, const PathData& path) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    if (cr_ == nullptr || !pen.visible) return;
    Scope scope(*this, s, ShapeAntialias(s));
    CairoPath sink(cr_);
    AppendPathData(sink, path, pen.offset);
    Stroke(cr_, s, pen, Crowded(0).get());
  }

  // --- bitmaps ----------------------------------------------------------------

  void DrawDib(const DrawState& s, Rect dest, const DibView& dib, int32_t srcX, int32_t srcY,
               int32_t srcWidth, int32_t srcHeight, const char* call) override {
    (void)call;
    if (cr_ == nullptr || Extent(dest.left, dest.right) == 0 ||
        Extent(dest.top, dest.bottom) == 0 || srcWidth == 0 || srcHeight == 0)
      return;
    const DibSource d = DibSourceOf(dib.header, srcX, srcY, srcWidth, srcHeight);
    if (d.Empty()) return;
    const Rect& p = d.pixels;
    cairo_surface_t* image = ConvertDib(dib, p.left, p.top, p.Width(), p.Height());
    if (image == nullptr) return;
    const bool sameSize = KeepsSize(dest, srcWidth, srcHeight);
    const bool nearest = sameSize || s.stretchMode != kHalftone;
    const Box& e = d.edges;
    const double sl = e.left - p.left, st = e.top - p.top;
    const double sr = e.right - p.left, sb = e.bottom - p.top;
    if (target_.raster) {
      PaintSurface(s, image, dest, sl, st, sr, sb, nearest);
    } else {
      PaintOnPage(s, image, dest, sl, st, sr, sb, nearest, sameSize);
    }
    cairo_surface_destroy(image);
  }

  void StretchBlt(const DrawState& s, Rect dest, const Bitmap& source, Rect src) override {
    if (cr_ == nullptr || Extent(dest.left, dest.right) == 0 ||
        Extent(dest.top, dest.bottom) == 0 || Extent(src.left, src.right) == 0 ||
        Extent(src.top, src.bottom) == 0)
      return;
    const auto* storage = dynamic_cast<const CairoBitmap*>(source.GetStorage());
    if (storage == nullptr) {
      // A page's own bitmaps record their drawing: it is drawn here again.
      if (!target_.raster) Replay(s, dest, source, src);
      return;
    }
    cairo_surface_t* pixels = storage->Surface();
    cairo_surface_t* copy = nullptr;
    if (pixels == target_.surface) {
      // Copying a bitmap onto itself: read from a snapshot.
      copy = CopySurface(pixels);
      if (copy == nullptr) return;
      pixels = copy;
    }
    const bool sameSize = KeepsSize(dest, Extent(src.left, src.right), Extent(src.top, src.bottom));
    PaintSurface(s, pixels, dest, src.left, src.top, src.right, src.bottom,
                 sameSize || s.stretchMode != kHalftone);
    if (copy != nullptr) cairo_surface_destroy(copy);
  }

  // --- text -------------------------------------------------------------------

  void TextOut(const DrawState& s, Point at, std::string_view text) override {
    if (cr_ == nullptr) return;
    try {
      const PlacedLine line = PlaceTextOut(s, at, text, positions_);
      Scope scope(*this, s, CAIRO_ANTIALIAS_NONE);
      ShowText(s, line, text);
    } catch (const std::bad_alloc&) {
    }
  }

  void DrawText(const DrawState& s, Rect r, std::string_view text, uint32_t format) override {
    if (cr_ == nullptr) return;
    try {
      const PlacedLine line = PlaceDrawText(s, r, format, text, positions_);
      Scope scope(*this, s, CAIRO_ANTIALIAS_NONE);
      if (!(format & kDtNoClip)) {
        const Box& b = line.box;
        cairo_rectangle(cr_, b.left, b.top, b.right - b.left, b.bottom - b.top);
        cairo_clip(cr_);
      }
      ShowText(s, line, text);
    } catch (const std::bad_alloc&) {
    }
  }

  Size TextExtent(const Font* font, std::string_view text) override {
    return MeasureText(font, text);
  }

  // --- memory devices -----------------------------------------------------------

  // A memory device compatible with a PDF or SVG page draws into bitmaps that
  // record their drawing: blitted onto the page they stay vectors, whatever the
  // page's resolution, instead of becoming images.
  std::unique_ptr<Device> CreateMemoryDevice() override {
    if (!target_.raster) return CreateRecordingMemoryDevice(caps_);
    CairoTarget target;
    target.raster = true;
    target.errors = target_.errors;
    DeviceCaps caps = caps_;
    caps.horzRes = caps.vertRes = 1;
    try {
      return std::make_unique<CairoDevice>(target, caps);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    if (!target_.raster) return CreateRecordingBitmap(width, height);
    cairo_surface_t* surface = CreateRgbSurface(width, height);
    if (surface == nullptr) return nullptr;
    std::unique_ptr<CairoBitmap> storage(new (std::nothrow) CairoBitmap(surface));
    if (storage == nullptr) cairo_surface_destroy(surface);
    return Bitmap::Make(width, height, std::move(storage));
  }

  void SelectBitmap(Bitmap* bitmap) override {
    if (cr_ != nullptr) cairo_destroy(cr_);
    cr_ = nullptr;
    clipApplied_ = false;
    if (target_.surface != nullptr) cairo_surface_destroy(target_.surface);
    target_.surface = nullptr;
    caps_.horzRes = caps_.vertRes = 1;
    const auto* storage =
        bitmap != nullptr ? dynamic_cast<const CairoBitmap*>(bitmap->GetStorage()) : nullptr;
    if (storage == nullptr) return;
    target_.surface = cairo_surface_reference(storage->Surface());
    caps_.horzRes = bitmap->Width();
    caps_.vertRes = bitmap->Height();
    MakeContext();
  }

 private:
  // Applies the clip of the call and its antialiasing, and saves the state
  // that the call changes; restores it at the end of the call.
  class Scope {
   public:
    // `extent`, when given, holds everything the call draws (in logical
    // units): a clip kept as a mask then composites no more than that.
    Scope(CairoDevice& device, const DrawState& s, cairo_antialias_t antialias,
          const Rect* extent = nullptr)
        : device_(device), cr_(device.cr_) {
      device.UseClip(s);
      cairo_save(cr_);
      cairo_new_path(cr_);
      cairo_set_antialias(cr_, antialias);
      if (device.clipMask_ != nullptr) {
        // The call draws into a layer that goes onto the target through the
        // clip's mask.
        if (extent != nullptr) {
          const Rect r = extent->Normalized();
          cairo_rectangle(cr_, Coord(r.left), Coord(r.top), Coord(r.right) - Coord(r.left),
                          Coord(r.bottom) - Coord(r.top));
          cairo_clip(cr_);
        }
        cairo_push_group(cr_);
        layered_ = true;
      }
    }
    ~Scope() {
      cairo_new_path(cr_);
      if (layered_) {
        cairo_pop_group_to_source(cr_);
        PaintThrough(cr_, device_.clipMask_, device_.clipMaskAt_.x, device_.clipMaskAt_.y);
      }
      cairo_restore(cr_);
      device_.Check();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CairoDevice& device_;
    cairo_t* cr_;
    bool layered_ = false;
  };

  // Rows as FillBox paints them one by one (FillRows; the clip applied, no
  // clip mask), with a fill per band of rows instead of one per row: each
  // fill goes through pools of cairo's that every thread drawing at once
  // shares. Unclipped rows are written into the image; clipped ones are
  // written into an image of the band first, which goes through the clip as
  // the rows' colours would (the same coverage and the same blend of each
  // pixel). False, having drawn nothing, where pixels are not the image's
  // own (a transform other than a move by whole pixels).
  bool PaintRows(const DrawState& s, int32_t left, int32_t right, int32_t top,
                 std::span<const ColorRef> colors) {
    cairo_surface_t* const surface = target_.surface;
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) ||
        m.y0 != std::floor(m.y0) || std::abs(m.x0) > kCoordLimit || std::abs(m.y0) > kCoordLimit)
      return false;
    const int64_t dx = static_cast<int64_t>(m.x0), dy = static_cast<int64_t>(m.y0);
    // What the clip lets through, in whole pixels (with no clip region: the
    // part of the image the device may touch), within the image and within the
    // coordinates FillBox keeps (beyond them its rows are clamped flat).
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    const auto limit = static_cast<int64_t>(kCoordLimit);
    const int64_t bottom = int64_t{top} + static_cast<int64_t>(colors.size());
    const int64_t l = std::max({int64_t{left}, static_cast<int64_t>(std::floor(x1)), -dx, -limit});
    const int64_t r = std::min({int64_t{right}, static_cast<int64_t>(std::ceil(x2)),
                                cairo_image_surface_get_width(surface) - dx, limit});
    const int64_t t = std::max({int64_t{top}, static_cast<int64_t>(std::floor(y1)), -dy, -limit});
    const int64_t b = std::min({bottom, static_cast<int64_t>(std::ceil(y2)),
                                cairo_image_surface_get_height(surface) - dy, limit});
    if (l >= r || t >= b) return true;
    const auto pixel = [](ColorRef c) {
      return 0xFF000000u | (uint32_t{RedOf(c)} << 16) | (uint32_t{GreenOf(c)} << 8) | BlueOf(c);
    };
    const int32_t width = static_cast<int32_t>(r - l);
    if (s.clip == nullptr) {
      // Nothing but the device's rectangle clips: the pixels are the colours.
      cairo_surface_flush(surface);
      unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int64_t y = t; y < b; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + (y + dy) * stride) + (l + dx);
        std::fill_n(row, width, pixel(colors[static_cast<size_t>(y - top)]));
      }
      cairo_surface_mark_dirty_rectangle(surface, static_cast<int>(l + dx),
                                         static_cast<int>(t + dy), width, static_cast<int>(b - t));
      return true;
    }
    const int32_t bandRows = static_cast<int32_t>(
        std::clamp<int64_t>(kRowImagePixels / width, 1, std::min<int64_t>(b - t, kMaxSurfaceSide)));
    if (!RowImageFor(width, bandRows)) return false;
    unsigned char* data = cairo_image_surface_get_data(rowImage_);
    const int stride = cairo_image_surface_get_stride(rowImage_);
    for (int64_t bandTop = t; bandTop < b && cr_ != nullptr; bandTop += bandRows) {
      const int32_t rows = static_cast<int32_t>(std::min<int64_t>(bandRows, b - bandTop));
      // A context made anew after a failure has the clip to apply again.
      UseClip(s);
      if (clipMask_ != nullptr) {
        for (int64_t y = bandTop; y < b; ++y)
          FillBox(s, Rect{left, static_cast<int32_t>(y), right, static_cast<int32_t>(y + 1)},
                  colors[static_cast<size_t>(y - top)] & 0x00FFFFFF);
        break;
      }
      cairo_surface_flush(rowImage_);
      for (int32_t i = 0; i < rows; ++i) {
        auto* row = reinterpret_cast<uint32_t*>(data + int64_t{i} * stride);
        std::fill_n(row, width, pixel(colors[static_cast<size_t>(bandTop + i - top)]));
      }
      cairo_surface_mark_dirty(rowImage_);
      const cairo_antialias_t was = cairo_get_antialias(cr_);
      cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
      cairo_set_source_surface(cr_, rowImage_, static_cast<double>(l),
                               static_cast<double>(bandTop));
      cairo_new_path(cr_);
      cairo_rectangle(cr_, static_cast<double>(l), static_cast<double>(bandTop), width, rows);
      cairo_fill(cr_);
      cairo_set_antialias(cr_, was);
      Check();
    }
    return true;
  }

  // Makes rowImage_ at least width x rows; false when it cannot be had.
  bool RowImageFor(int32_t width, int32_t rows) {
    if (rowImage_ != nullptr && cairo_image_surface_get_width(rowImage_) >= width &&
        cairo_image_surface_get_height(rowImage_) >= rows)
      return true;
    if (rowImage_ != nullptr) cairo_surface_destroy(rowImage_);
    rowImage_ = CreateRgbSurface(width, rows);
    return rowImage_ != nullptr;
  }

  // The crowded outline of the current path on an image, else null.
  // Without the memory to look, the path is left to cairo.
  std::unique_ptr<CrowdedOutline> Crowded(size_t edgeHint) {
    if (!target_.raster) return nullptr;
    try {
      return CrowdedOutline::Of(cr_, edgeHint);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  void DropClipMask() {
    if (clipMask_ != nullptr) cairo_surface_destroy(clipMask_);
    clipMask_ = nullptr;
  }

  // The clip region stays applied from call to call while it is the same one:
  // a gradient paints hundreds of rows through one clip.
  void UseClip(const DrawState& s) {
    const Region* clip = s.clip;
    if (clipApplied_ && clip != nullptr && clip == clip_.region && clip->Id() == clip_.id &&
        clip->Box() == clip_.box && clip->Outline().size() == clip_.polygons &&
        ShapeAntialias(s) == clip_.antialias)
      return;
    if (clipApplied_) {
      cairo_restore(cr_);
      clipApplied_ = false;
      DropClipMask();
    }
    if (clip == nullptr) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_set_antialias(cr_, ShapeAntialias(s));
    CairoPath path(cr_);
    size_t edges = 0;
    if (!target_.raster && clip->Curves() != nullptr) {
      // A page keeps the curves: flattened, a curve of thousands of segments
      // would be millions of points in the document.
      AppendPathData(path, *clip->Curves(), 0);
    } else {
      edges = AppendRegionOutline(path, *clip);
    }
    // An empty region clips everything away.
    cairo_set_fill_rule(cr_, FillRule(clip->FillMode()));
    if (const auto crowded = Crowded(edges)) {
      // Kept as a mask made row by row, and the clip is the mask's box: cairo
      // would pay for the outline's crossings in every call.
      clipMask_ = RowMask(*crowded, clip->FillMode() == kWinding);
      const Rect box = clipMask_ != nullptr ? crowded->Box() : Rect{};
      clipMaskAt_ = Point{box.left, box.top};
      cairo_new_path(cr_);
      cairo_save(cr_);
      cairo_identity_matrix(cr_);
      cairo_rectangle(cr_, box.left, box.top, box.Width(), box.Height());
      cairo_restore(cr_);
    }
    cairo_clip(cr_);
    clipApplied_ = true;
    clip_ = AppliedClip{clip, clip->Id(), clip->Box(), clip->Outline().size(), ShapeAntialias(s)};
  }

  void MakeContext() {
    clipApplied_ = false;
    DropClipMask();
    if (target_.surface == nullptr) return;
    cr_ = cairo_create(target_.surface);
    if (target_.clipped) {
      const Rect c = target_.clip;
      cairo_rectangle(cr_, c.left, c.top, c.Width(), c.Height());
      cairo_clip(cr_);
    }
    cairo_translate(cr_, target_.origin.x, target_.origin.y);
    cairo_scale(cr_, target_.scale, target_.scale);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(cr_);
      cr_ = nullptr;
    }
  }

  // A cairo context that failed (out of memory, a singular matrix) stays
  // failed; start a fresh one so that one bad call does not end the page. The
  // first failure is named for the document to report.
  void Check() {
    if (cr_ != nullptr && cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
      NoteFailure(cairo_status(cr_));
      cairo_destroy(cr_);
      cr_ = nullptr;
      MakeContext();
    }
    if (target_.surface != nullptr && cairo_surface_status(target_.surface) != CAIRO_STATUS_SUCCESS)
      NoteFailure(cairo_surface_status(target_.surface));
  }

  void NoteFailure(cairo_status_t status) {
    if (!target_.errors || !target_.errors->first.empty()) return;
    target_.errors->first = std::string("the ") + target_.kind + " surface refused " +
                            (drawing_.empty() ? std::string("a drawing call") : drawing_) + " (" +
                            cairo_status_to_string(status) + ")";
  }

  // The part (x0, y0, w, h) of a DIB, in rows from the top, as an RGB image.
  static cairo_surface_t* ConvertDib(const DibView& dib, int32_t x0, int32_t y0, int32_t w,
                                     int32_t h) {
    cairo_surface_t* image = CreateRgbSurface(w, h);
    if (image == nullptr) return nullptr;
    const int32_t height = dib.header.height;
    const int bits = dib.header.bitCount;
    const int64_t stride = ((static_cast<int64_t>(dib.header.width) * bits + 31) / 32) * 4;
    auto color = [&](uint32_t index) -> uint32_t {
      if (index >= dib.colors.size()) return 0;
      const RgbQuad& q = dib.colors[index];
      return (uint32_t{q.red} << 16) | (uint32_t{q.green} << 8) | q.blue;
    };
    unsigned char* data = cairo_image_surface_get_data(image);
    const int outStride = cairo_image_surface_get_stride(image);
    for (int32_t row = 0; row < h; ++row) {
      // Rows are stored bottom row first.
      const int64_t dibRow = height - 1 - (y0 + row);
      const uint8_t* in = dib.bits.data() + dibRow * stride;
      auto* out = reinterpret_cast<uint32_t*>(data + static_cast<int64_t>(row) * outStride);
      for (int32_t col = 0; col < w; ++col) {
        const int64_t x = x0 + col;
        uint32_t pixel = 0;
        switch (bits) {
          case 1:
            pixel = color((in[x >> 3] >> (7 - (x & 7))) & 1);
            break;
          case 4:
            pixel = color((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
            break;
          case 8:
            pixel = color(in[x]);
            break;
          case 24:
            pixel = (uint32_t{in[3 * x + 2]} << 16) | (uint32_t{in[3 * x + 1]} << 8) | in[3 * x];
            break;
          default:
            break;
        }
        out[col] = pixel;
      }
    }
    cairo_surface_mark_dirty(image);
    return image;
  }

  static cairo_surface_t* CopySurface(cairo_surface_t* surface) {
    cairo_surface_t* copy = CreateRgbSurface(cairo_image_surface_get_width(surface),
                                             cairo_image_surface_get_height(surface));
    if (copy == nullptr) return nullptr;
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
  }

  // Paints `pixels` into `dest` so that dest's left/top edges show the source
  // point (sl, st) and its right/bottom edges (sr, sb), in source pixels; a
  // reversed pair mirrors.
  void PaintSurface(const DrawState& s, cairo_surface_t* pixels, Rect dest, double sl, double st,
                    double sr, double sb, bool nearest) {
    const double dl = Coord(dest.left), dt = Coord(dest.top);
    const double dr = Coord(dest.right), db = Coord(dest.bottom);
    if (dr == dl || db == dt || sr == sl || sb == st) return;
    const double sx = (sr - sl) / (dr - dl);
    const double sy = (sb - st) / (db - dt);
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, sy, sl - dl * sx, st - dt * sy);
    cairo_matrix_t check = m;
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Images are padded at their edges; a recording is drawn as it is (a
    // padded recording would be turned into an image).
    // A PDF surface pads an image by copying it into a larger one, which it
    // refuses beyond its side limit: images that wide are not padded there.
    const bool padded =
        target_.raster || (cairo_image_surface_get_width(pixels) <= kMaxPaddedSide &&
                           cairo_image_surface_get_height(pixels) <= kMaxPaddedSide);
    cairo_pattern_set_extend(pattern, padded ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    {
      const int32_t w = cairo_image_surface_get_width(pixels);
      const int32_t h = cairo_image_surface_get_height(pixels);
      drawing_ = "an image of " + std::to_string(w) + " x " + std::to_string(h);
      if (target_.errors && int64_t{w} * h > target_.errors->largestPixels) {
        target_.errors->largestPixels = int64_t{w} * h;
        target_.errors->largestImage = drawing_;
      }
    }
    {
      Scope scope(*this, s, CAIRO_ANTIALIAS_NONE, &dest);
      cairo_set_source(cr_, pattern);
      cairo_rectangle(cr_, std::min(dl, dr), std::min(dt, db), std::abs(dr - dl),
                      std::abs(db - dt));
      cairo_fill(cr_);
    }
    drawing_.clear();
    cairo_pattern_destroy(pattern);
  }

  // Draws the calls recorded in `source` so that its rectangle `src` fills
  // `dest`, within the call's clip: the bitmap's drawing, moved and stretched.
  void Replay(const DrawState& s, Rect dest, const Bitmap& source, Rect src) {
    if (replayDepth_ >= kMaxReplayDepth) return;
    UseClip(s);
    // The replayed calls keep clips of their own, inside this one.
    const bool clipWasApplied = clipApplied_;
    const AppliedClip clip = clip_;
    clipApplied_ = false;
    cairo_t* const cr = cr_;
    cairo_save(cr);
    const double dl = Coord(dest.left), dt = Coord(dest.top);
    const double dr = Coord(dest.right), db = Coord(dest.bottom);
    cairo_new_path(cr);
    cairo_rectangle(cr, std::min(dl, dr), std::min(dt, db), std::abs(dr - dl), std::abs(db - dt));
    cairo_clip(cr);
    cairo_translate(cr, dl, dt);
    cairo_scale(cr, (dr - dl) / static_cast<double>(Extent(src.left, src.right)),
                (db - dt) / static_cast<double>(Extent(src.top, src.bottom)));
    cairo_translate(cr, -static_cast<double>(src.left), -static_cast<double>(src.top));
    ++replayDepth_;
    ReplayRecordedBitmap(source, *this);
    --replayDepth_;
    if (cr_ == cr) {
      if (clipApplied_) cairo_restore(cr);
      cairo_restore(cr);
      clipApplied_ = clipWasApplied;
      clip_ = clip;
    }
  }

  // A bitmap on a PDF or SVG page (arguments as PaintSurface's). The page
  // keeps no more of it than twice what the page can show along each side
  // (larger bitmaps are reduced first, so that any bitmap inside the bounds of
  // one can be written). On SVG a bitmap drawn without smoothing goes to the
  // page as the pixels an image device shows for it, marked with the hint that
  // keeps them crisp: viewers smooth images that are stretched.
  void PaintOnPage(const DrawState& s, cairo_surface_t* image, Rect dest, double sl, double st,
                   double sr, double sb, bool nearest, bool sameSize) {
    const bool svg = std::string_view(target_.kind) == "SVG";
    if (svg && nearest && !sameSize) {
      Rect shown;
      if (cairo_surface_t* pixels = ShownPixels(image, dest, sl, st, sr, sb, &shown)) {
        MarkUnsmoothed(pixels);
        PaintSurface(s, pixels, shown, 0, 0, shown.Width(), shown.Height(), true);
        cairo_surface_destroy(pixels);
        return;
      }
    }
    const int32_t width = cairo_image_surface_get_width(image);
    const int32_t height = cairo_image_surface_get_height(image);
    const auto kept = [](int32_t side, double shown) {
      const double most = std::ceil(2 * std::min(shown, double{kMaxSurfaceSide}));
      return std::max(1, static_cast<int32_t>(std::min<double>(side, most)));
    };
    const int32_t keptWidth = kept(width, std::abs(Coord(dest.right) - Coord(dest.left)));
    const int32_t keptHeight = kept(height, std::abs(Coord(dest.bottom) - Coord(dest.top)));
    cairo_surface_t* reduced = nullptr;
    if (keptWidth < width || keptHeight < height) {
      reduced = Resized(image, keptWidth, keptHeight, nearest);
      if (reduced == nullptr) return;
      const double kx = static_cast<double>(keptWidth) / width;
      const double ky = static_cast<double>(keptHeight) / height;
      sl *= kx;
      sr *= kx;
      st *= ky;
      sb *= ky;
      image = reduced;
    }
    if (svg && nearest) MarkUnsmoothed(image);
    PaintSurface(s, image, dest, sl, st, sr, sb, nearest);
    if (reduced != nullptr) cairo_surface_destroy(reduced);
  }

  // `image` resized to width x height, sampled as the device draws it.
  static cairo_surface_t* Resized(cairo_surface_t* image, int32_t width, int32_t height,
                                  bool nearest) {
    cairo_surface_t* out = CreateRgbSurface(width, height);
    if (out == nullptr) return nullptr;
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, static_cast<double>(width) / cairo_image_surface_get_width(image),
                static_cast<double>(height) / cairo_image_surface_get_height(image));
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
  }

  // The device pixels of `dest` that the page shows, as an image device would
  // draw `image` into them without smoothing (the source edges as
  // PaintSurface takes them); `shown` gets where they lie. Null when nothing
  // is shown or the pixels would be more than one bitmap may take.
  cairo_surface_t* ShownPixels(cairo_surface_t* image, Rect dest, double sl, double st, double sr,
                               double sb, Rect* shown) {
    const double dl = Coord(dest.left), dt = Coord(dest.top);
    const double dr = Coord(dest.right), db = Coord(dest.bottom);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    const double left = std::max(std::min(dl, dr), std::floor(x1));
    const double right = std::min(std::max(dl, dr), std::ceil(x2));
    const double top = std::max(std::min(dt, db), std::floor(y1));
    const double bottom = std::min(std::max(dt, db), std::ceil(y2));
    if (!(left < right) || !(top < bottom)) return nullptr;
    if ((right - left) * (bottom - top) > static_cast<double>(kPixelBudget)) return nullptr;
    *shown = Rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                  static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    cairo_surface_t* out = CreateRgbSurface(shown->Width(), shown->Height());
    if (out == nullptr) return nullptr;
    const double sx = (sr - sl) / (dr - dl);
    const double sy = (sb - st) / (db - dt);
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, sy, sl + (left - dl) * sx, st + (top - dt) * sy);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_t* cr = cairo_create(out);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_pattern_destroy(pattern);
    return out;
  }

  // Draws the placed line of `text` (laid out at positions_) in the current
  // scope.
  void ShowText(const DrawState& s, const PlacedLine& line, std::string_view text) {
    const SizedFont& font = *line.font;
    const SizedFont::Bands& bands = line.bands;
    const double dx = line.x, dy = line.baseline;
    cairo_translate(cr_, line.origin.x, line.origin.y);
    const double turn = line.turn;
    if (turn != 0) cairo_rotate(cr_, turn);

    if (bands.background.shown) {
      AppendBand(bands.background);
      SetColor(cr_, ColorOf(s, s.bkColor));
      cairo_fill(cr_);
    }
    SetColor(cr_, ColorOf(s, s.textColor));
    // Beyond this size on the surface (a document at a very low resolution)
    // cairo cannot make the font: the glyphs are left out.
    const bool drawable =
        font.Em() * std::max(1.0, font.XScale()) * target_.scale <= kMaxFontPixels;
    const FaceSource* source = font.Face().source;
    if (source != nullptr && !text.empty() && drawable) {
      // Glyphs far outside any surface are dropped before cairo sees them.
      glyphs_.clear();
      keptText_.clear();
      for (size_t i = 0; i < text.size(); ++i) {
        const double x = positions_[i] + dx;
        if (std::abs(x) > 2 * kCoordLimit) continue;
        glyphs_.push_back(cairo_glyph_t{source->glyphs[static_cast<uint8_t>(text[i])], x, dy});
        keptText_.push_back(text[i]);
      }
      const size_t kept = glyphs_.size();
      cairo_set_font_face(cr_, source->face);
      const cairo_matrix_t fm = FontMatrix(font);
      cairo_set_font_matrix(cr_, &fm);
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_font_options_set_antialias(options,
                                       s.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
      cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
      cairo_set_font_options(cr_, options);
      cairo_font_options_destroy(options);
      if (kept > 0) {
        if (target_.raster && font.Em() > kLargeGlyphEm) {
          cairo_glyph_path(cr_, glyphs_.data(), static_cast<int>(kept));
          cairo_set_antialias(cr_, ShapeAntialias(s));
          cairo_fill(cr_);
        } else if (target_.raster) {
          cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(kept));
        } else if (s.shadowCopy) {
          // A shadow's text goes as the glyphs' outlines: the page's text
          // (searched, copied, extracted) is the text above it, once.
          cairo_glyph_path(cr_, glyphs_.data(), static_cast<int>(kept));
          cairo_set_antialias(cr_, ShapeAntialias(s));
          cairo_fill(cr_);
        } else {
          ShowTextWithClusters(kept);
        }
      }
    }
    if (bands.underline.shown || bands.strikeout.shown) {
      cairo_set_antialias(cr_, turn != 0 ? ShapeAntialias(s) : CAIRO_ANTIALIAS_NONE);
      if (bands.underline.shown) AppendBand(bands.underline);
      if (bands.strikeout.shown) AppendBand(bands.strikeout);
      cairo_fill(cr_);
    }
  }

  void AppendBand(const TextBand& band) {
    cairo_rectangle(cr_, band.x, band.y, band.width, band.height);
  }

  // PDF and SVG keep the text itself with its glyphs, so that it can be
  // searched and copied.
  void ShowTextWithClusters(size_t count) {
    std::string utf8;
    std::vector<cairo_text_cluster_t> clusters(count);
    for (size_t i = 0; i < count; ++i) {
      const char32_t c = Cp1252ToUnicode(static_cast<uint8_t>(keptText_[i]));
      clusters[i] = cairo_text_cluster_t{static_cast<int>(Utf8Length(c)), 1};
    }
    utf8 = Cp1252ToUtf8(std::string_view(keptText_.data(), count));
    cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs_.data(),
                           static_cast<int>(count), clusters.data(), static_cast<int>(count),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }

  struct AppliedClip {
    const Region* region = nullptr;
    uint64_t id = 0;
    Rect box;
    size_t polygons = 0;
    cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
  };

  CairoTarget target_;
  DeviceCaps caps_;
  cairo_t* cr_ = nullptr;
  bool clipApplied_ = false;  // one cairo_save holds the clip below the calls' own
  AppliedClip clip_;
  // A crowded clip region as a mask, and where its top left pixel lies.
  cairo_surface_t* clipMask_ = nullptr;
  Point clipMaskAt_;
  // Scratch of the text calls.
  std::vector<double> positions_;
  std::vector<cairo_glyph_t> glyphs_;
  std::string keptText_;
  // What the call being made draws, for the message of a failure ("an image
  // of 32692 x 2"); empty: a drawing call.
  std::string drawing_;
  // Recorded bitmaps replayed inside one another, now.
  int replayDepth_ = 0;
  // The image of a band of rows that FillRows sends through a clip; kept for
  // the next band.
  cairo_surface_t* rowImage_ = nullptr;
};

}  // namespace

void StrokeVisible(cairo_t* cr, const DrawState& s, const PenSpec& pen, const cairo_path_t& flat,
                   size_t maxSegments) {
  const bool gapsFilled = FillsGaps(pen, s);
  const std::span<const double> dashes = pen.Dashes();
  const double period = pen.DashPeriod();
  // What a stroke can touch: the clip (on any surface, within its extents),
  // and the pen's reach beyond it.
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const double margin = pen.width / 2 + 2 * std::max(1.0, pen.width);
  const Box box{std::min(x1, x2) - margin, std::min(y1, y2) - margin, std::max(x1, x2) + margin,
                std::max(y1, y2) + margin};
  VisiblePieces pieces(
      box, maxSegments, [&](std::span<const double> xy, double along, bool closed) {
        cairo_move_to(cr, xy[0], xy[1]);
        for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, xy[i], xy[i + 1]);
        if (closed) {
          cairo_close_path(cr);
          // The PDF surface writes a closed path of four right angles as a
          // rectangle, which starts at another corner and runs the other way:
          // a second subpath of no length (no ink with butt caps) keeps the
          // path as it is, and the dashes where the view has them.
          if (!dashes.empty()) {
            cairo_move_to(cr, xy[0], xy[1]);
            cairo_line_to(cr, xy[0], xy[1]);
          }
        }
        if (gapsFilled) {
          cairo_set_dash(cr, nullptr, 0, 0);
          SetColor(cr, ColorOf(s, s.bkColor));
          cairo_stroke_preserve(cr);
        }
        if (!dashes.empty()) {
          const double phase = period > 0 ? std::fmod(along, period) : 0;
          cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), phase);
        }
        SetColor(cr, pen.color);
        cairo_stroke(cr);
      });
  for (int i = 0; i < flat.num_data; i += flat.data[i].header.length) {
    const cairo_path_data_t& d = flat.data[i];
    switch (d.header.type) {
      case CAIRO_PATH_MOVE_TO:
        pieces.MoveTo(flat.data[i + 1].point.x, flat.data[i + 1].point.y);
        break;
      case CAIRO_PATH_LINE_TO:
        pieces.LineTo(flat.data[i + 1].point.x, flat.data[i + 1].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        pieces.Close();
        break;
      default:
        break;  // a flattened path has no curves
    }
  }
  pieces.Finish();
}

cairo_surface_t* CreateRgbSurface(int32_t width, int32_t height) {
  if (!SurfaceSizeAllowed(width, height)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

std::unique_ptr<Device> CreateCairoDevice(const CairoTarget& target, const DeviceCaps& caps) {
  try {
    return std::make_unique<CairoDevice>(target, caps);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::gdi
