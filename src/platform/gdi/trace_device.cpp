// The trace device: every call becomes one deterministic line with its integer
// arguments and the objects in force, so that the interpreters can be checked to
// the exact coordinate.
#include <cstdio>
#include <sstream>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {

std::vector<std::string> TraceLog::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(records_.size());
  for (const auto& r : records_) lines.push_back(r.line);
  return lines;
}

// Matches the call name exactly and returns copies, in the order the log holds them.
std::vector<TraceRecord> TraceLog::Calls(const std::string& call) const {
  std::vector<TraceRecord> out;
  for (const auto& r : records_)
    if (r.call == call) out.push_back(r);
  return out;
}

namespace {

std::string Hex(ColorRef c) {
  // Seven characters and the terminator fill the buffer exactly. Red is the low byte of a ColorRef
  // but prints first: 0x000000FF gives "#ff0000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

// Text as a quoted C-like literal: printable ASCII as is, everything else \xNN.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  // The bytes are read as unsigned: a negative char would widen to a negative int, and %02x would
  // print more digits than `buf` holds.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  out += '"';
  return out;
}

// Tells Emit which objects of the state a call draws with, so that its line names only those. The
// values are bits and combine.
enum Uses : unsigned { kUsesPen = 1, kUsesBrush = 2, kUsesFont = 4 };

// Carries a bitmap's trace number inside the bitmap itself, so that a later StretchBlt can name
// its source by the number its creation line printed.
class TraceBitmap final : public Bitmap::Storage {
 public:
  explicit TraceBitmap(int number) : number(number) {}
  int number;
};

// Draws nothing: the drawing methods turn their arguments into integers and end in Emit, point
// lists by way of Points and paths by way of PathCall. Memory devices made from this one write to
// the same log, so the calls of all contexts stay in one sequence, told apart by the context name.
class TraceDevice final : public Device {
 public:
  TraceDevice(TraceLog& log, const TraceOptions& options, std::string context)
      : log_(log), options_(options), context_(std::move(context)) {}

  DeviceCaps Caps() const override {
    DeviceCaps caps;
    // With a bitmap selected the device is as large as that bitmap; the resolution and capability
    // bits still come from the options.
    if (bitmap_ != nullptr) {
      caps.horzRes = bitmap_->Width();
      caps.vertRes = bitmap_->Height();
    } else {
      caps.horzRes = options_.width;
      caps.vertRes = options_.height;
    }
    caps.logPixelsX = caps.logPixelsY = options_.dpi;
    caps.rasterCaps = options_.rasterCaps;
    caps.shadeBlendCaps = options_.shadeBlendCaps;
    return caps;
  }

  void Polyline(const DrawState& s, std::span<const Point> points) override {
    Points(s, "Polyline", points, kUsesPen);
  }
  void Polygon(const DrawState& s, std::span<const Point> points) override {
    Points(s, "Polygon", points, kUsesPen | kUsesBrush);
  }
  void PolyBezier(const DrawState& s, std::span<const Point> points) override {
    Points(s, "PolyBezier", points, kUsesPen);
  }
  void Rectangle(const DrawState& s, Rect r) override {
    Emit(s, "Rectangle", {r.left, r.top, r.right, r.bottom}, {}, kUsesPen | kUsesBrush);
  }
  void RoundRect(const DrawState& s, Rect r, int32_t w, int32_t h) override {
    Emit(s, "RoundRect", {r.left, r.top, r.right, r.bottom, w, h}, {}, kUsesPen | kUsesBrush);
  }
  void Ellipse(const DrawState& s, Rect r) override {
    Emit(s, "Ellipse", {r.left, r.top, r.right, r.bottom}, {}, kUsesPen | kUsesBrush);
  }
  void Arc(const DrawState& s, Rect r, Point a, Point b) override {
    Emit(s, "Arc", {r.left, r.top, r.right, r.bottom, a.x, a.y, b.x, b.y}, {}, kUsesPen);
  }
  void Pie(const DrawState& s, Rect r, Point a, Point b) override {
    Emit(s, "Pie", {r.left, r.top, r.right, r.bottom, a.x, a.y, b.x, b.y}, {},
         kUsesPen | kUsesBrush);
  }
  void FillRect(const DrawState& s, Rect r, const Brush& brush) override {
    // Emit prints the brush it finds in the state, so the brush passed in replaces the selected
    // one in a copy; the caller's state stays as it was.
    DrawState withBrush = s;
    withBrush.brush = &brush;
    Emit(withBrush, "FillRect", {r.left, r.top, r.right, r.bottom}, {}, kUsesBrush);
  }
  void GradientFill(const DrawState& s, Rect box, ColorRef top, ColorRef bottom) override {
    // The colours go into the tail, so they show in the line while the record's `args` hold just
    // the four box edges. With no uses set, at most the clip follows as state.
    Emit(s, "GradientFill", {box.left, box.top, box.right, box.bottom}, {}, 0, true, false,
         " " + Hex(top) + " " + Hex(bottom));
  }
  void FillPath(const DrawState& s, const PathData& path) override {
    PathCall(s, "FillPath", path, kUsesBrush);
  }
  void StrokeAndFillPath(const DrawState& s, const PathData& path) override {
    PathCall(s, "StrokeAndFillPath", path, kUsesPen | kUsesBrush);
  }
  void StrokePath(const DrawState& s, const PathData& path) override {
    PathCall(s, "StrokePath", path, kUsesPen);
  }
  void DrawDib(const DrawState& s, Rect dest, const DibView& dib, int32_t sx, int32_t sy,
               int32_t sw, int32_t sh, const char* call) override {
    // The name comes from the caller, so this one method can record under different call names.
    // After the rectangles come the DIB's bit count, width and height.
    Emit(s, call,
         {dest.left, dest.top, dest.right, dest.bottom, sx, sy, sw, sh, dib.header.bitCount,
          dib.header.width, dib.header.height},
         {}, 0);
  }
  void StretchBlt(const DrawState& s, Rect dest, const Bitmap& source, Rect src) override {
    Emit(s, "StretchBlt",
         {dest.left, dest.top, dest.right, dest.bottom, src.left, src.top, src.right, src.bottom,
          BitmapNumber(source)},
         {}, 0);
  }
  void TextOut(const DrawState& s, Point at, std::string_view text) override {
    Emit(s, "TextOut", {at.x, at.y}, std::string(text), kUsesFont);
  }
  void DrawText(const DrawState& s, Rect r, std::string_view text, uint32_t format) override {
    Emit(s, "DrawText", {r.left, r.top, r.right, r.bottom, format}, std::string(text), kUsesFont);
  }
  Size TextExtent(const Font* font, std::string_view text) override {
    // Measuring leaves no line in the log.
    return MeasureText(font, text);
  }

  void Note(const DrawState& s, std::string_view what, std::span<const int64_t> args) override {
    // Written without state: pen, brush, font and clip of `s` do not appear.
    Emit(s, std::string(what), std::vector<int64_t>(args.begin(), args.end()), {}, 0, false);
  }

  std::unique_ptr<Device> CreateMemoryDevice() override {
    // The number is drawn from the shared log, not counted per device, and becomes the prefix of
    // the new device's lines, such as "mem1: ".
    return std::make_unique<TraceDevice>(log_, options_,
                                         "mem" + std::to_string(log_.NewContextNumber()));
  }
  std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    // The number is taken first because both the storage and the recorded line need it. The line
    // has no state, so an empty DrawState is enough.
    const int number = log_.NewBitmapNumber();
    auto bitmap = std::make_unique<Bitmap>(width, height, std::make_unique<TraceBitmap>(number));
    Emit(DrawState{}, "CreateCompatibleBitmap", {width, height, number}, {}, 0, false);
    return bitmap;
  }
  // The pointer is borrowed and Caps reads through it, so the bitmap must stay alive until another
  // one, or null, is selected.
  void SelectBitmap(Bitmap* bitmap) override { bitmap_ = bitmap; }

 private:
  void Points(const DrawState& s, const char* call, std::span<const Point> points, unsigned uses) {
    std::vector<int64_t> args;
    args.reserve(points.size() * 2 + 1);
    // The count in front puts every x at an odd index and every y at an even one, which Emit
    // relies on for its separators: points (1,2) and (3,4) become 2 1 2 3 4 and print as "2 1,2
    // 3,4".
    args.push_back(static_cast<int64_t>(points.size()));
    for (const Point& p : points) {
      args.push_back(p.x);
      args.push_back(p.y);
    }
    Emit(s, call, std::move(args), {}, uses, true, true);
  }

  void PathCall(const DrawState& s, const char* call, const PathData& path, unsigned uses) {
    // The path as its points: moves, lines and curve points in order.
    std::vector<int64_t> args;
    // This counts elements, not points: a move, a curve and a close give 3, followed by the eight
    // coordinates of four points, since a close adds none.
    args.push_back(static_cast<int64_t>(path.elements.size()));
    for (const auto& e : path.elements) {
      const int n = e.op == PathData::Op::kCurveTo ? 3 : e.op == PathData::Op::kClose ? 0 : 1;
      for (int i = 0; i < n; ++i) {
        args.push_back(e.p[i].x);
        args.push_back(e.p[i].y);
      }
    }
    Emit(s, call, std::move(args), {}, uses);
  }

  // `tail` follows the arguments as it stands (the colours of a gradient).
  void Emit(const DrawState& s, std::string call, std::vector<int64_t> args, std::string text,
            unsigned uses, bool withState = true, bool pointList = false,
            const std::string& tail = {}) {
    std::ostringstream line;
    if (!context_.empty()) line << context_ << ": ";
    line << call;
    for (size_t i = 0; i < args.size(); ++i) {
      // Point lists print as "n x,y x,y ..."
      if (pointList && i > 0) {
        line << (i % 2 == 1 ? " " : ",") << args[i];
      } else {
        line << ' ' << args[i];
      }
    }
    line << tail;
    // A call that uses the font shows its text even when empty, as "", so the line keeps its
    // shape.
    if (!text.empty() || (uses & kUsesFont)) line << ' ' << Quote(text);
    if (withState) {
      std::ostringstream st;
      // An object that is not set is left out of the line; a missing font is instead written as
      // "font default".
      if ((uses & kUsesPen) && s.pen != nullptr)
        st << " pen " << s.pen->style << ' ' << s.pen->width << ' '
           << Hex(ColorOf(s, s.pen->color));
      if ((uses & kUsesBrush) && s.brush != nullptr) {
        st << " brush " << Hex(ColorOf(s, s.brush->color));
      }
      if (uses & kUsesFont) {
        if (s.font != nullptr) {
          const LogFont& f = s.font->Params();
          st << " font " << Quote(f.faceName) << "->" << Quote(s.font->ResolvedFamily()) << ' '
             << f.height << " w" << f.weight << " i" << (f.italic ? 1 : 0) << " u"
             << (f.underline ? 1 : 0) << " s" << (f.strikeOut ? 1 : 0) << " e" << f.escapement;
        } else {
          st << " font default";
        }
        st << " align " << s.textAlign << " color " << Hex(ColorOf(s, s.textColor)) << " bk "
           << s.bkMode;
      }
      // Only the bounding box of the clip is printed, so two regions with the same box look alike
      // here.
      if (s.clip != nullptr) {
        const Rect b = s.clip->Box();
        st << " clip " << b.left << ' ' << b.top << ' ' << b.right << ' ' << b.bottom;
      }
      // The bar appears only if some state was written after it.
      if (!st.str().empty()) line << " |" << st.str();
    }
    TraceRecord record;
    // The strings and arguments are moved only now, after the line has been built from them. The
    // record keeps the text raw; the quoted form is in `line` alone.
    record.call = std::move(call);
    record.args = std::move(args);
    record.text = std::move(text);
    record.line = line.str();
    record.context = context_;
    log_.Add(std::move(record));
  }

  static int64_t BitmapNumber(const Bitmap& b) {
    // A bitmap whose storage is absent or of another kind fails the cast and is numbered 0.
    const auto* storage = dynamic_cast<const TraceBitmap*>(b.GetStorage());
    return storage != nullptr ? storage->number : 0;
  }

  // Held by reference and shared with the memory devices, so the log must outlive them all.
  TraceLog& log_;
  TraceOptions options_;
  std::string context_;
  Bitmap* bitmap_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceContext> CreateTraceDC(TraceLog& log, const TraceOptions& options) {
  // The empty context name leaves the lines of this main device without a prefix.
  return std::make_unique<DeviceContext>(std::make_unique<TraceDevice>(log, options, ""),
                                         DeviceContextOptions{.printing = options.printing});
}

}  // namespace qsx::gdi
