// The device that draws on a canvas of the page; see CreateCanvasDC in
// gdi/devices.h.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/cp1252.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/shape_geometry.h"
#include "platform/web/gdi/font_tables.h"
#include "platform/web/gdi/web_fonts.h"

// The canvas side (canvas_calls.js). Colours are 0x00BBGGRR.
// clang-format off
EM_JS(void, qsx_cv_save, (int c), { Module.qsxCanvas.save(c); });
// Pops the state pushed by the latest save on that canvas, so saves and restores must pair up in
// strict nesting.
EM_JS(void, qsx_cv_restore, (int c), { Module.qsxCanvas.restore(c); });
// `count` is the number of doubles in `ops`, op codes and coordinates together, not the number of
// operations. The buffer belongs to the caller and may be gone after the call, so the canvas side
// has to read it before returning.
EM_JS(void, qsx_cv_path, (int c, const double* ops, int count), {
  Module.qsxCanvas.path(c, ops, count);
});
// Takes no points of its own: it works on the path sent just before with qsx_cv_path, as stroke
// and clip do.
EM_JS(void, qsx_cv_fill, (int c, unsigned color, int evenOdd), {
  Module.qsxCanvas.fill(c, color, evenOdd);
});
// A solid line is asked for with a dash count of 0; `dashes` may then be null.
EM_JS(void, qsx_cv_stroke, (int c, unsigned color, double width, int round,
                            const double* dashes, int dashCount, double dashOffset), {
  Module.qsxCanvas.stroke(c, color, width, round, dashes, dashCount, dashOffset);
});
EM_JS(void, qsx_cv_clip, (int c, int evenOdd), { Module.qsxCanvas.clip(c, evenOdd); });
EM_JS(void, qsx_cv_fill_rect, (int c, double x, double y, double w, double h, unsigned color), {
  Module.qsxCanvas.fillRect(c, x, y, w, h, color);
});
EM_JS(void, qsx_cv_image, (int c, const uint8_t* rgba, int w, int h, const double* m,
                           double x, double y, double dw, double dh, int nearest), {
  Module.qsxCanvas.image(c, rgba, w, h, m, x, y, dw, dh, nearest);
});
EM_JS(void, qsx_cv_blit, (int c, int source, const double* m, double x, double y, double dw,
                          double dh, int nearest), {
  Module.qsxCanvas.blit(c, source, m, x, y, dw, dh, nearest);
});
// `m` holds six doubles in the canvas order a, b, c, d, e, f: x' = a*x + c*y + e and y' = b*x +
// d*y + f.
EM_JS(void, qsx_cv_transform, (int c, const double* m), { Module.qsxCanvas.transform(c, m); });
// `text` and `positions` are parallel arrays of `count` entries: one code unit and the x of its
// pen position. Passing every x keeps the layout computed here instead of the browser's own
// advances.
EM_JS(void, qsx_cv_text, (int c, const char* family, double em, double xScale, double baseline,
                          const uint16_t* text, const double* positions, int count,
                          unsigned color), {
  Module.qsxCanvas.text(c, UTF8ToString(family), em, xScale, baseline, text, positions, count,
                        color);
});
// Answers a handle for the new canvas; CreateBitmap takes a negative one as failure.
EM_JS(int, qsx_cv_new_canvas, (int w, int h), { return Module.qsxCanvas.create(w, h); });
EM_JS(void, qsx_cv_free_canvas, (int c), { Module.qsxCanvas.free(c); });
// clang-format on

namespace qsx::gdi {

namespace {

// A path as the canvas side takes it: op codes followed by their points.
class PathBuffer final : public PathSink {
 public:
  // Stored as doubles in the same array as the coordinates. The op tells the reader how many
  // doubles follow: 2 for a move or a line, 6 for a curve, none for a close.
  enum Op { kMove = 0, kLine = 1, kCurve = 2, kClose = 3 };
  void MoveTo(double x, double y) override { Push(kMove, {x, y}); }
  void LineTo(double x, double y) override { Push(kLine, {x, y}); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    Push(kCurve, {x1, y1, x2, y2, x3, y3});
  }
  void Close() override { ops_.push_back(kClose); }
  void Rectangle(double x, double y, double w, double h) override {
    MoveTo(x, y);
    LineTo(x + w, y);
    LineTo(x + w, y + h);
    LineTo(x, y + h);
    Close();
  }
  bool Empty() const { return ops_.empty(); }
  // The count passed is the length of the whole array: a rectangle is one move, three lines and a
  // close, so 4 * 3 + 1 = 13.
  void SendTo(int canvas) const { qsx_cv_path(canvas, ops_.data(), static_cast<int>(ops_.size())); }

 private:
  // Growing the array may throw std::bad_alloc; the shape calls catch it and give up the drawing.
  void Push(Op op, std::initializer_list<double> points) {
    ops_.push_back(op);
    ops_.insert(ops_.end(), points);
  }
  std::vector<double> ops_;
};

// Owns one canvas handle and frees it when the bitmap's storage goes. It cannot be copied, since
// two owners would free the same handle twice.
class CanvasBitmap final : public Bitmap::Storage {
 public:
  explicit CanvasBitmap(int canvas) : canvas_(canvas) {}
  ~CanvasBitmap() override { qsx_cv_free_canvas(canvas_); }
  CanvasBitmap(const CanvasBitmap&) = delete;
  CanvasBitmap& operator=(const CanvasBitmap&) = delete;
  int Canvas() const { return canvas_; }

 private:
  int canvas_;
};

// Draws on a canvas it does not own: either the one given at construction or that of the selected
// bitmap. A shape call first returns if there is no canvas or nothing to draw, then opens a Scope,
// builds a PathBuffer and hands it to Fill and Stroke. Fill comes before Stroke so that the pen
// lies over the edge of the interior.
class CanvasDevice final : public Device {
 public:
  CanvasDevice(int canvas, const DeviceCaps& caps) : canvas_(canvas), caps_(caps) {}
  // Undoes the save that UseClip left on the canvas, so that the clip does not outlive the device.
  ~CanvasDevice() override { DropClip(); }
  CanvasDevice(const CanvasDevice&) = delete;
  CanvasDevice& operator=(const CanvasDevice&) = delete;

  DeviceCaps Caps() const override { return caps_; }

  // --- shapes -----------------------------------------------------------------

  void Polyline(const DrawState& s, std::span<const Point> points) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    // A polyline has no interior, so without a visible pen there is nothing to do.
    if (canvas_ < 0 || !pen.visible || points.size() < 2) return;
    try {
      Scope scope(*this, s);
      std::vector<double> xy = OffsetPoints(points, pen.offset);
      // GDI leaves out the end point of an open line. A hairline is shortened to match; wider pens
      // keep their full length, and Polygon needs no such step because its outline is closed.
      if (pen.hairline) ExcludeLastPixel(xy, pen.width);
      PathBuffer path;
      AppendLines(path, xy, false);
      Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void Polygon(const DrawState& s, std::span<const Point> points) override {
    // The pen is not tested here, unlike in Polyline: with an invisible pen the interior is still
    // filled.
    if (canvas_ < 0 || points.size() < 2) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s);
      PathBuffer path;
      AppendLines(path, OffsetPoints(points, pen.offset), true);
      // Any mode other than kWinding counts as alternate filling, which is the canvas's even-odd
      // rule.
      Fill(s, path, s.polyFillMode != kWinding);
      if (pen.visible) Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void PolyBezier(const DrawState& s, std::span<const Point> points) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    // One start point and three more for each curve: 4, 7 and 10 points pass, while 5 fails
    // because 4 % 3 is 1. The test for fewer than 4 comes first, so the unsigned size() - 1 cannot
    // wrap.
    if (canvas_ < 0 || !pen.visible || points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    try {
      Scope scope(*this, s);
      PathBuffer path;
      AppendBeziers(path, OffsetPoints(points, pen.offset));
      Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void Rectangle(const DrawState& s, Rect r) override {
    if (canvas_ < 0 || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s);
      PathBuffer fill;
      // The interior follows the rectangle's own edges, while the outline runs along a box that
      // depends on the pen. Hence two paths, where the rounded shapes below use one for both.
      fill.Rectangle(Coord(r.left), Coord(r.top), Coord(r.right) - Coord(r.left),
                     Coord(r.bottom) - Coord(r.top));
      Fill(s, fill, false);
      if (pen.visible) {
        const Box b = OutlineBox(r, pen);
        PathBuffer outline;
        outline.Rectangle(b.left, b.top, b.right - b.left, b.bottom - b.top);
        Stroke(s, pen, outline);
      }
    } catch (const std::bad_alloc&) {
    }
  }

  void RoundRect(const DrawState& s, Rect r, int32_t cornerWidth, int32_t cornerHeight) override {
    if (canvas_ < 0 || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s);
      PathBuffer path;
      AppendRoundRect(path, r, pen, cornerWidth, cornerHeight);
      Fill(s, path, false);
      if (pen.visible) Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void Ellipse(const DrawState& s, Rect r) override {
    if (canvas_ < 0 || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s);
      PathBuffer path;
      AppendEllipse(path, r, pen);
      Fill(s, path, false);
      if (pen.visible) Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void Arc(const DrawState& s, Rect r, Point start, Point end) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    // An arc is an open line with no interior, so an invisible pen ends the call, unlike in Pie.
    if (canvas_ < 0 || !pen.visible || r.IsEmpty()) return;
    try {
      Scope scope(*this, s);
      PathBuffer path;
      AppendArcOutline(path, r, start, end, pen);
      Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void Pie(const DrawState& s, Rect r, Point start, Point end) override {
    if (canvas_ < 0 || r.IsEmpty()) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s);
      PathBuffer path;
      AppendPieOutline(path, r, start, end, pen);
      Fill(s, path, false);
      if (pen.visible) Stroke(s, pen, path);
    } catch (const std::bad_alloc&) {
    }
  }

  void FillRect(const DrawState& s, Rect r, const Brush& brush) override {
    if (canvas_ < 0 || r.IsEmpty()) return;
    // Whole pixels: abutting rows of a gradient leave no seams.
    Scope scope(*this, s);
    qsx_cv_fill_rect(canvas_, Coord(r.left), Coord(r.top), Coord(r.right) - Coord(r.left),
                     Coord(r.bottom) - Coord(r.top), ColorOf(s, brush.color));
  }

  // The canvas reports no kSbGradRect, so the player paints gradients in rows
  // itself; asked all the same, the device paints the visible rows.
  void GradientFill(const DrawState& s, Rect box, ColorRef top, ColorRef bottom) override {
    if (canvas_ < 0 || box.IsEmpty()) return;
    // Taken from the whole box, before cutting to the device, so that colours do not shift when
    // part of the box is off the surface. With top -10 and bottom 10, row 0 is the first one
    // painted and has k = 10 / 20 = 0.5.
    const int64_t rows = Extent(box.top, box.bottom);
    // Only rows on the surface are visited, which bounds the loop however tall the box is.
    const int32_t first = std::max(box.top, 0);
    const int32_t last = std::min(box.bottom, caps_.vertRes);
    for (int32_t y = first; y < last; ++y) {
      const double k = static_cast<double>(int64_t{y} - box.top) / static_cast<double>(rows);
      const auto mix = [&](uint8_t a, uint8_t b) {
        // Truncates instead of rounding: from 0 to 255 over 4 rows gives 0, 63, 127 and 191. As k
        // stays below 1, the last row stops one step short of the bottom colour.
        return static_cast<uint8_t>(std::trunc(a + k * (static_cast<double>(b) - a)));
      };
      FillRect(s, Rect{box.left, y, box.right, y + 1},
               Brush(Rgb(mix(RedOf(top), RedOf(bottom)), mix(GreenOf(top), GreenOf(bottom)),
                         mix(BlueOf(top), BlueOf(bottom)))));
    }
  }

  // --- paths ------------------------------------------------------------------

  void FillPath(const DrawState& s, const PathData& path) override {
    if (canvas_ < 0) return;
    try {
      Scope scope(*this, s);
      PathBuffer buffer;
      // Without a pen the path keeps its place; the calls that stroke shift it by the pen's
      // offset.
      AppendPathData(buffer, path, 0);
      Fill(s, buffer, s.polyFillMode != kWinding);
    } catch (const std::bad_alloc&) {
    }
  }

  void StrokeAndFillPath(const DrawState& s, const PathData& path) override {
    if (canvas_ < 0) return;
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    try {
      Scope scope(*this, s);
      PathBuffer buffer;
      // One buffer serves both steps, so the interior shifts with the outline and the two stay
      // aligned.
      AppendPathData(buffer, path, pen.offset);
      Fill(s, buffer, s.polyFillMode != kWinding);
      if (pen.visible) Stroke(s, pen, buffer);
    } catch (const std::bad_alloc&) {
    }
  }

  void StrokePath(const DrawState& s, const PathData& path) override {
    const PenSpec pen = PenOf(s, caps_.logPixelsX);
    if (canvas_ < 0 || !pen.visible) return;
    try {
      Scope scope(*this, s);
      PathBuffer buffer;
      AppendPathData(buffer, path, pen.offset);
      Stroke(s, pen, buffer);
    } catch (const std::bad_alloc&) {
    }
  }

  // --- bitmaps ----------------------------------------------------------------

  void DrawDib(const DrawState& s, Rect dest, const DibView& dib, int32_t srcX, int32_t srcY,
               int32_t srcWidth, int32_t srcHeight, const char* call) override {
    (void)call;
    // Tests for zero extents instead of IsEmpty, because a reversed rectangle is valid here and
    // mirrors the picture.
    if (canvas_ < 0 || Extent(dest.left, dest.right) == 0 || Extent(dest.top, dest.bottom) == 0 ||
        srcWidth == 0 || srcHeight == 0)
      return;
    const DibSource d = DibSourceOf(dib.header, srcX, srcY, srcWidth, srcHeight);
    if (d.Empty()) return;
    try {
      // The whole source pixels to decode. The edges in `d` are doubles in the same coordinates
      // and say exactly which part of those pixels fills the destination.
      const Rect& p = d.pixels;
      const int32_t w = p.Width(), h = p.Height();
      // A bitmap far larger than where it goes is handed over reduced to
      // twice the pixels it covers (as PDF pages keep bitmaps): a show cannot
      // make the page hold a copy of a huge bitmap for a small picture.
      const auto factor = [](int32_t source, int64_t target) {
        // The absolute value makes a mirrored destination count like a plain one. A source 4000
        // wide shown over 500 pixels has room for 1000 and gets factor 4; one 1500 wide gives 1500
        // / 1000 = 1 and stays whole.
        const int64_t room = std::max<int64_t>(1, 2 * std::abs(target));
        return static_cast<int32_t>(std::max<int64_t>(1, source / room));
      };
      const int32_t fx = factor(w, Extent(dest.left, dest.right));
      const int32_t fy = factor(h, Extent(dest.top, dest.bottom));
      // Only kHalftone asks for smoothing; the other stretch modes pick single pixels.
      const bool nearest = s.stretchMode != kHalftone;
      const std::vector<uint8_t> rgba = fx == 1 && fy == 1
                                            ? ConvertDib(dib, p.left, p.top, w, h)
                                            : ReduceDib(dib, p.left, p.top, w, h, fx, fy, nearest);
      // Rounded up because the last block may be partial: 10 pixels by a factor of 4 make 3.
      // ReduceDib computes its size in the same way, and the two must agree, since the canvas side
      // reads the array by these dimensions.
      const int32_t rw = (w + fx - 1) / fx, rh = (h + fy - 1) / fy;
      const Box& e = d.edges;
      double m[6];
      // The source edges move into the reduced picture's pixels. With 10 source pixels and factor
      // 4 the right edge is 2.5, not 3: the third column stands for only 2 pixels, and using 3
      // would squeeze the picture.
      if (!PictureMatrix(dest, (e.left - p.left) / fx, (e.top - p.top) / fy,
                         (e.right - p.left) / fx, (e.bottom - p.top) / fy, m))
        return;
      Scope scope(*this, s);
      // The box has its edges in ascending order; any mirroring is in the matrix alone.
      const Box to = DestBox(dest);
      qsx_cv_image(canvas_, rgba.data(), rw, rh, m, to.left, to.top, to.right - to.left,
                   to.bottom - to.top, KeepsSize(dest, srcWidth, srcHeight) || nearest);
    } catch (const std::bad_alloc&) {
    }
  }

  void StretchBlt(const DrawState& s, Rect dest, const Bitmap& source, Rect src) override {
    // Only a bitmap whose storage is a canvas can be a source; any other draws nothing.
    const auto* storage = dynamic_cast<const CanvasBitmap*>(source.GetStorage());
    if (canvas_ < 0 || storage == nullptr || Extent(dest.left, dest.right) == 0 ||
        Extent(dest.top, dest.bottom) == 0 || Extent(src.left, src.right) == 0 ||
        Extent(src.top, src.bottom) == 0)
      return;
    // At unchanged size smoothing could only blur, so it is turned off even in kHalftone mode.
    const bool sameSize = KeepsSize(dest, Extent(src.left, src.right), Extent(src.top, src.bottom));
    double m[6];
    if (!PictureMatrix(dest, src.left, src.top, src.right, src.bottom, m)) return;
    Scope scope(*this, s);
    const Box d = DestBox(dest);
    // The canvas side copies a bitmap drawn onto itself through a snapshot.
    qsx_cv_blit(canvas_, storage->Canvas(), m, d.left, d.top, d.right - d.left, d.bottom - d.top,
                sameSize || s.stretchMode != kHalftone);
  }

  // --- text -------------------------------------------------------------------

  void TextOut(const DrawState& s, Point at, std::string_view text) override {
    if (canvas_ < 0) return;
    try {
      // Fills positions_ with the place of each byte, which ShowText then reads. Both calls must
      // therefore get the same text, with no other layout in between.
      const PlacedLine line = PlaceTextOut(s, at, text, positions_);
      Scope scope(*this, s);
      ShowText(s, line, text);
    } catch (const std::bad_alloc&) {
    }
  }

  void DrawText(const DrawState& s, Rect r, std::string_view text, uint32_t format) override {
    if (canvas_ < 0) return;
    try {
      const PlacedLine line = PlaceDrawText(s, r, format, text, positions_);
      Scope scope(*this, s);
      // This clip narrows the region clip that the Scope has already applied. It needs no save of
      // its own, because the Scope's restore at the end of the call removes it.
      if (!(format & kDtNoClip)) {
        PathBuffer clip;
        const Box& b = line.box;
        clip.Rectangle(b.left, b.top, b.right - b.left, b.bottom - b.top);
        clip.SendTo(canvas_);
        qsx_cv_clip(canvas_, 0);
      }
      ShowText(s, line, text);
    } catch (const std::bad_alloc&) {
    }
  }

  Size TextExtent(const Font* font, std::string_view text) override {
    // Measuring needs no canvas, so it works on a memory device before a bitmap is selected.
    return MeasureText(font, text);
  }

  // --- memory devices -----------------------------------------------------------

  std::unique_ptr<Device> CreateMemoryDevice() override {
    // The new device keeps the resolution and raster abilities of this one but starts without a
    // canvas, so its drawing calls return at once until SelectBitmap gives it one.
    DeviceCaps caps = caps_;
    caps.horzRes = caps.vertRes = 1;
    try {
      return std::make_unique<CanvasDevice>(-1, caps);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    if (!SurfaceSizeAllowed(width, height)) return nullptr;
    const int canvas = qsx_cv_new_canvas(width, height);
    if (canvas < 0) return nullptr;
    std::unique_ptr<CanvasBitmap> storage(new (std::nothrow) CanvasBitmap(canvas));
    // Without the wrapper no one would own the new canvas, so it is freed here.
    if (storage == nullptr) qsx_cv_free_canvas(canvas);
    return Bitmap::Make(width, height, std::move(storage));
  }

  void SelectBitmap(Bitmap* bitmap) override {
    // Must come before canvas_ changes: the pending restore belongs to the old canvas.
    DropClip();
    // Falls back to the state without a bitmap first, so that null or a bitmap of another kind of
    // storage leaves the device there.
    canvas_ = -1;
    caps_.horzRes = caps_.vertRes = 1;
    const auto* storage =
        bitmap != nullptr ? dynamic_cast<const CanvasBitmap*>(bitmap->GetStorage()) : nullptr;
    if (storage == nullptr) return;
    // Only the handle is borrowed; the bitmap stays the owner and has to outlive its selection.
    canvas_ = storage->Canvas();
    caps_.horzRes = bitmap->Width();
    caps_.vertRes = bitmap->Height();
  }

 private:
  // Applies the clip of the call and saves the canvas state that the call
  // changes; restores it at the end of the call.
  class Scope {
   public:
    Scope(CanvasDevice& device, const DrawState& s) : canvas_(device.canvas_) {
      // The clip's save must lie beneath the call's own save. The restore at the end of the call
      // then removes the call's changes and leaves the clip for the next call; in the opposite
      // order it would take the clip away instead.
      device.UseClip(s);
      qsx_cv_save(canvas_);
    }
    ~Scope() { qsx_cv_restore(canvas_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    int canvas_;
  };

  // The clip region stays applied from call to call while it is the same one:
  // a gradient paints hundreds of rows through one clip.
  void UseClip(const DrawState& s) {
    const Region* clip = s.clip;
    // The address alone does not prove that the region is the same, since it may have been changed
    // or replaced by another one at that address. Its id, box and number of polygons must match as
    // well.
    if (clipApplied_ && clip != nullptr && clip == clip_.region && clip->Id() == clip_.id &&
        clip->Box() == clip_.box && clip->Outline().size() == clip_.polygons)
      return;
    // A canvas clip can only be narrowed, so the old one has to be undone before another is set. A
    // null clip then leaves drawing unrestricted.
    DropClip();
    if (clip == nullptr) return;
    // The matching restore is in DropClip, possibly many calls later.
    qsx_cv_save(canvas_);
    PathBuffer path;
    AppendRegionOutline(path, *clip);
    // An empty region clips everything away.
    path.SendTo(canvas_);
    // The region brings its own fill mode, independent of the polygon mode in the draw state.
    qsx_cv_clip(canvas_, clip->FillMode() != kWinding);
    clipApplied_ = true;
    clip_ = AppliedClip{clip, clip->Id(), clip->Box(), clip->Outline().size()};
  }

  void DropClip() {
    // Restores just once for each applied clip; a second call finds the flag cleared and does
    // nothing.
    if (clipApplied_ && canvas_ >= 0) qsx_cv_restore(canvas_);
    clipApplied_ = false;
  }

  void Fill(const DrawState& s, const PathBuffer& path, bool evenOdd) {
    // No brush means a hollow shape. Stroke cannot count on Fill having sent the path and sends it
    // again itself.
    if (s.brush == nullptr) return;
    path.SendTo(canvas_);
    qsx_cv_fill(canvas_, ColorOf(s, s.brush->color), evenOdd ? 1 : 0);
  }

  void Stroke(const DrawState& s, const PenSpec& pen, const PathBuffer& path) {
    path.SendTo(canvas_);
    // The gaps of a broken line take the background colour: a solid line goes down first and the
    // dashes over it. The other order would cover the dashes.
    if (FillsGaps(pen, s))
      qsx_cv_stroke(canvas_, ColorOf(s, s.bkColor), pen.width, pen.hairline ? 0 : 1, nullptr, 0, 0);
    // An empty span gives a count of 0, which is a solid line.
    const std::span<const double> dashes = pen.Dashes();
    qsx_cv_stroke(canvas_, pen.color, pen.width, pen.hairline ? 0 : 1, dashes.data(),
                  static_cast<int>(dashes.size()), 0);
  }

  static Box DestBox(Rect dest) {
    const double dl = Coord(dest.left), dt = Coord(dest.top);
    const double dr = Coord(dest.right), db = Coord(dest.bottom);
    // Sorting the edges gives a mirrored destination a positive width and height.
    return Box{std::min(dl, dr), std::min(dt, db), std::max(dl, dr), std::max(dt, db)};
  }

  // The matrix from the picture's pixels to device units that puts source
  // point (sl, st) on dest's left/top edges and (sr, sb) on its right/bottom
  // ones (a reversed pair mirrors): a, b, c, d, e, f as the canvas takes it.
  static bool PictureMatrix(Rect dest, double sl, double st, double sr, double sb, double m[6]) {
    const double dl = Coord(dest.left), dt = Coord(dest.top);
    const double dr = Coord(dest.right), db = Coord(dest.bottom);
    // Keeps zero out of the divisions below; a picture without extent on either side cannot be
    // mapped.
    if (dr == dl || db == dt || sr == sl || sb == st) return false;
    const double sx = (dr - dl) / (sr - sl);
    const double sy = (db - dt) / (sb - st);
    // Even with unequal edges a quotient can overflow or shrink to zero, and such a matrix would
    // draw nothing usable.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) return false;
    m[0] = sx;
    m[1] = 0;
    m[2] = 0;
    m[3] = sy;
    // Source 10 to 20 onto destination 100 to 140 gives sx = 4 and an offset of 100 - 10 * 4 = 60,
    // so 10 lands on 100 and 20 on 140. Destination 100 to 50 from source 0 to 25 gives sx = -2
    // and offset 100, a mirrored picture.
    m[4] = dl - sl * sx;
    m[5] = dt - st * sy;
    return true;
  }

  // Draws the placed line of `text` (laid out at positions_): the opaque
  // background, the glyphs, then underline and strikeout, in the line's frame.
  void ShowText(const DrawState& s, const PlacedLine& line, std::string_view text) {
    const SizedFont& font = *line.font;
    const double dx = line.x, dy = line.baseline;
    // Cleared but not released, so later text calls can reuse the memory.
    text16_.clear();
    kept_.clear();
    const FaceSource* source = font.Face().source;
    // Without tables every byte gets code 0 below, and only the background and line bands can be
    // painted.
    const FontTables* tables = source != nullptr ? &source->tables : nullptr;
    PathBuffer missing;  // boxes of bytes the font has no glyph for
    for (size_t i = 0; i < text.size(); ++i) {
      const double x = dx + positions_[i];
      // Glyphs far outside the coordinate range are left out one by one; the rest of the line is
      // still drawn.
      if (std::abs(x) > 2 * kCoordLimit) continue;
      const auto byte = static_cast<uint8_t>(text[i]);
      // Glyph 0 is a TrueType font's missing glyph. Its outline is drawn from the tables, since
      // the browser would otherwise take the character from a fallback font.
      if (tables != nullptr && tables->glyphs[byte] == 0) {
        AppendOutline(missing, tables->missingGlyph,
                      font.Em() * font.XScale() / tables->metrics.unitsPerEm,
                      font.Em() / tables->metrics.unitsPerEm, x, dy);
        continue;
      }
      const uint16_t code = tables != nullptr ? tables->drawCodes[byte] : 0;
      // Nothing to draw for this byte. Later glyphs do not move up, because each position was
      // computed for its own byte.
      if (code == 0) continue;
      text16_.push_back(code);
      kept_.push_back(x);
    }
    // The larger of the two scales counts: a stretched font reaches the limit sooner, while a
    // condensed one is still measured by its height. Failing this test drops the glyphs but not
    // the bands.
    const bool drawable = font.Em() * std::max(1.0, font.XScale()) <= kMaxFontPixels &&
                          source != nullptr && !source->cssFamily.empty();
    const SizedFont::Bands& bands = line.bands;
    const ColorRef textColor = ColorOf(s, s.textColor);
    const ColorRef bkColor = ColorOf(s, s.bkColor);
    // Everything inside is in the frame of the line, relative to its origin and before turning.
    // The order matters: the background band would cover any glyphs drawn before it.
    TextFrame(line.origin.x, line.origin.y, line.turn, [&] {
      if (bands.background.shown) FillBand(bands.background, bkColor);
      if (drawable && !missing.Empty()) {
        missing.SendTo(canvas_);
        // Nonzero winding, the rule TrueType contours are made for: inner contours run the other
        // way and stay open.
        qsx_cv_fill(canvas_, textColor, 0);
      }
      if (drawable && !text16_.empty())
        qsx_cv_text(canvas_, source->cssFamily.c_str(), font.Em(), font.XScale(), dy,
                    text16_.data(), kept_.data(), static_cast<int>(text16_.size()), textColor);
      if (bands.underline.shown) FillBand(bands.underline, textColor);
      if (bands.strikeout.shown) FillBand(bands.strikeout, textColor);
    });
  }

  // The band is in the line's frame, so this has to be called inside TextFrame.
  void FillBand(const TextBand& band, ColorRef color) {
    qsx_cv_fill_rect(canvas_, band.x, band.y, band.width, band.height, color);
  }

  // A glyph outline of TrueType contours (quadratic, y up, font units) at pen
  // position (x, baseline), scaled by (sx, sy) per font unit.
  static void AppendOutline(PathBuffer& path,
                            const std::vector<std::vector<FontTables::OutlinePoint>>& contours,
                            double sx, double sy, double x, double baseline) {
    for (const auto& contour : contours) {
      const size_t n = contour.size();
      // Fewer than two points enclose no area.
      if (n < 2) continue;
      const auto px = [&](double v) { return x + v * sx; };
      // Font units grow upwards and canvas units downwards: with baseline 100 and sy 0.5, a height
      // of 40 lands at 80.
      const auto py = [&](double v) { return baseline - v * sy; };
      // Start on the curve: the first point, else the last, else between them.
      size_t start = 0;
      double cx, cy;
      if (contour[0].onCurve) {
        cx = contour[0].x;
        cy = contour[0].y;
        // Point 0 is already the start, so the walk begins at point 1 and, wrapping round, ends on
        // point 0.
        start = 1;
      } else if (contour[n - 1].onCurve) {
        cx = contour[n - 1].x;
        cy = contour[n - 1].y;
      } else {
        // Between two control points TrueType implies a curve point halfway, which serves as the
        // start here.
        cx = (contour[0].x + contour[n - 1].x) / 2.0;
        cy = (contour[0].y + contour[n - 1].y) / 2.0;
      }
      path.MoveTo(px(cx), py(cy));
      const double firstX = cx, firstY = cy;
      const auto quad = [&](double qx, double qy, double ex, double ey) {
        // A quadratic curve equals the cubic whose control points lie two thirds of the way from
        // each end to the quadratic one. From 0 to 6 with control 3 they are 2 and 4.
        path.CurveTo(px(cx + 2.0 / 3 * (qx - cx)), py(cy + 2.0 / 3 * (qy - cy)),
                     px(ex + 2.0 / 3 * (qx - ex)), py(ey + 2.0 / 3 * (qy - ey)), px(ex), py(ey));
        // Each segment starts where the last one ended, so the current point must follow, in font
        // units.
        cx = ex;
        cy = ey;
      };
      bool pending = false;
      double qx = 0, qy = 0;
      for (size_t k = 0; k < n; ++k) {
        // Visits each of the n points once. If the contour started on a curve point, that point
        // comes last and closes the shape.
        const auto& p = contour[(start + k) % n];
        if (p.onCurve) {
          if (pending) {
            quad(qx, qy, p.x, p.y);
            pending = false;
          } else {
            path.LineTo(px(p.x), py(p.y));
            cx = p.x;
            cy = p.y;
          }
        } else {
          // Two control points in a row imply a curve point halfway: controls at x 0 and 10 end
          // the first curve at 5, and the second control waits for its own end.
          if (pending) quad(qx, qy, (qx + p.x) / 2.0, (qy + p.y) / 2.0);
          qx = p.x;
          qy = p.y;
          pending = true;
        }
      }
      // Reached only when the contour has started between two control points: the last one still
      // needs its curve back to the start.
      if (pending) quad(qx, qy, firstX, firstY);
      path.Close();
    }
  }

  // Runs `draw` with the canvas moved to (ax, ay) and turned by `angle`.
  template <typename Draw>
  void TextFrame(double ax, double ay, double angle, Draw draw) {
    // With y pointing down, a positive angle turns clockwise on the canvas: at a quarter turn (1,
    // 0) goes to (0, 1), one unit below the origin.
    double m[6] = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), ax, ay};
    qsx_cv_save(canvas_);
    qsx_cv_transform(canvas_, m);
    draw();
    qsx_cv_restore(canvas_);
  }

  // Row `row` (from the top) of a DIB from column x0 on, w pixels, as RGB.
  static void DecodeRow(const DibView& dib, int32_t row, int32_t x0, int32_t w, uint8_t* px) {
    const int bits = dib.header.bitCount;
    // Rows of a DIB are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 words, so 16 bytes. The 64-bit product keeps wide bitmaps from overflowing.
    const int64_t stride = ((static_cast<int64_t>(dib.header.width) * bits + 31) / 32) * 4;
    const auto color = [&](uint32_t index, uint8_t* out) {
      // Pixel data may name a colour beyond the table; it becomes black instead of a read past the
      // end.
      if (index >= dib.colors.size()) {
        out[0] = out[1] = out[2] = 0;
        return;
      }
      const RgbQuad& q = dib.colors[index];
      out[0] = q.red;
      out[1] = q.green;
      out[2] = q.blue;
    };
    // The rows are stored from the bottom up, so row 0 of a bitmap 10 high is the tenth one
    // stored. The caller has to keep `row` and the columns inside the bitmap.
    const uint8_t* in = dib.bits.data() + (dib.header.height - 1 - row) * stride;
    for (int32_t col = 0; col < w; ++col, px += 3) {
      const int64_t x = x0 + col;
      switch (bits) {
        case 1:
          // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 7 - 2 =
          // 5.
          color((in[x >> 3] >> (7 - (x & 7))) & 1, px);
          break;
        case 4:
          // The even column is the high half of the byte: column 5 is the low half of byte 2.
          color((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F, px);
          break;
        case 8:
          color(in[x], px);
          break;
        case 24:
          // Stored as blue, green, red, so the order is reversed.
          px[0] = in[3 * x + 2];
          px[1] = in[3 * x + 1];
          px[2] = in[3 * x];
          break;
        default:
          // Any other depth comes out black.
          px[0] = px[1] = px[2] = 0;
          break;
      }
    }
  }

  // The part (x0, y0, w, h) of a DIB, in rows from the top, as opaque RGBA.
  static std::vector<uint8_t> ConvertDib(const DibView& dib, int32_t x0, int32_t y0, int32_t w,
                                         int32_t h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::vector<uint8_t> line(static_cast<size_t>(w) * 3);
    for (int32_t row = 0; row < h; ++row) {
      DecodeRow(dib, y0 + row, x0, w, line.data());
      uint8_t* px = out.data() + static_cast<size_t>(row) * w * 4;
      for (int32_t col = 0; col < w; ++col, px += 4) {
        px[0] = line[3 * col];
        px[1] = line[3 * col + 1];
        px[2] = line[3 * col + 2];
        // DecodeRow gives no alpha, and the canvas side takes four bytes a pixel, so each one is
        // made opaque.
        px[3] = 255;
      }
    }
    return out;
  }

  // The same part made fx times narrower and fy times lower: each pixel the
  // mean of its block of the source, or with `nearest` the block's middle
  // pixel (as a stretch without smoothing picks one). Only one source row is
  // decoded at a time.
  static std::vector<uint8_t> ReduceDib(const DibView& dib, int32_t x0, int32_t y0, int32_t w,
                                        int32_t h, int32_t fx, int32_t fy, bool nearest) {
    const int32_t rw = (w + fx - 1) / fx, rh = (h + fy - 1) / fy;
    std::vector<uint8_t> out(static_cast<size_t>(rw) * static_cast<size_t>(rh) * 4);
    std::vector<uint8_t> line(static_cast<size_t>(w) * 3);
    std::vector<uint32_t> sums(static_cast<size_t>(rw) * 3);
    for (int32_t by = 0; by < rh; ++by) {
      // The last block may be lower than the others: with h 10 and fy 4 the blocks are rows 0 to
      // 3, 4 to 7 and 8 to 9.
      const int32_t first = by * fy, last = std::min(h, first + fy);
      uint8_t* px = out.data() + static_cast<size_t>(by) * rw * 4;
      if (nearest) {
        // The middle row, rounded up the picture: for rows 4 to 7 it is (4 + 8 - 1) / 2 = 5. Using
        // the cut `last` keeps it inside a partial block.
        DecodeRow(dib, y0 + (first + last - 1) / 2, x0, w, line.data());
        for (int32_t bx = 0; bx < rw; ++bx, px += 4) {
          const int32_t x = (bx * fx + std::min(w, bx * fx + fx) - 1) / 2;
          px[0] = line[3 * x];
          px[1] = line[3 * x + 1];
          px[2] = line[3 * x + 2];
          px[3] = 255;
        }
        continue;
      }
      // The sums collect one row of blocks at a time and start again for the next.
      std::fill(sums.begin(), sums.end(), 0);
      for (int32_t y = first; y < last; ++y) {
        DecodeRow(dib, y0 + y, x0, w, line.data());
        for (int32_t x = 0; x < w; ++x) {
          uint32_t* sum = &sums[static_cast<size_t>(x / fx) * 3];
          sum[0] += line[3 * x];
          sum[1] += line[3 * x + 1];
          sum[2] += line[3 * x + 2];
        }
      }
      for (int32_t bx = 0; bx < rw; ++bx, px += 4) {
        // The pixels really added up: a corner block cut to 2 by 2 divides by 4, not by fx * fy,
        // which would darken the right and bottom edges.
        const uint32_t n =
            static_cast<uint32_t>((std::min(w, bx * fx + fx) - bx * fx) * (last - first));
        // Adding half the divisor rounds to the nearest value: a sum of 10 over 4 pixels gives 12
        // / 4 = 3.
        for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((sums[bx * 3 + c] + n / 2) / n);
        px[3] = 255;
      }
    }
    return out;
  }

  // What UseClip remembers of the region it applied. The pointer is only compared, not followed,
  // so the region may be gone by then.
  struct AppliedClip {
    const Region* region = nullptr;
    uint64_t id = 0;
    Rect box;
    size_t polygons = 0;
  };

  int canvas_;  // -1: a memory device without a bitmap
  // The size in it follows the selected bitmap; without one it is 1 x 1.
  DeviceCaps caps_;
  // True while one save made by UseClip is still open on canvas_.
  bool clipApplied_ = false;
  AppliedClip clip_;
  std::vector<double> positions_;  // scratch of the text calls
  // Runs parallel to kept_: the codes of the glyphs to draw and their x positions, with skipped
  // bytes in neither.
  std::vector<uint16_t> text16_;
  std::vector<double> kept_;
};

}  // namespace

// The context owns the device, but the canvas stays the caller's and has to outlive both. Answers
// null when memory runs out.
std::unique_ptr<DeviceContext> CreateCanvasDC(const CanvasOptions& options) {
  DeviceCaps caps;
  caps.horzRes = options.width;
  caps.vertRes = options.height;
  caps.logPixelsX = caps.logPixelsY = options.dpi;
  caps.rasterCaps = kRcStretchBlt;
  try {
    auto dc = std::make_unique<DeviceContext>(std::make_unique<CanvasDevice>(options.canvas, caps),
                                              DeviceContextOptions{options.printing});
    dc->SetAntialias(options.antialias);
    return dc;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::gdi
