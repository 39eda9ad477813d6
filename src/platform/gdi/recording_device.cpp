// The recording device: keeps every call with copies of the objects in force,
// so that a figure can be interpreted once and drawn many times (what drawing
// costs apart from interpretation). Bitmaps made on it record the drawing done
// into them; a StretchBlt replays that drawing into a real bitmap first.
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "platform/gdi/font_engine.h"

namespace qsx::gdi {

namespace {

// Drawing on a RecordingDevice becomes a list of self-contained Call values in a BitmapRecord,
// which a Replayer later feeds to another Device in the same order. A Recording owns one such
// record for the page, and each bitmap made here has its own. A StretchBlt links one record to
// another together with a call count, so a replay can draw the source bitmap up to that point
// first. Records are shared by pointer and only appended to, which keeps an earlier count valid
// while drawing goes on.
enum class CallKind {
  kPolyline,
  kPolygon,
  kPolyBezier,
  kRectangle,
  kRoundRect,
  kEllipse,
  kArc,
  kPie,
  kFillRect,
  kGradientFill,
  kFillPath,
  kStrokeAndFillPath,
  kStrokePath,
  kDrawDib,
  kStretchBlt,
  kTextOut,
  kDrawText,
  kNote,
};

// Declared ahead because the two types refer to each other: a record holds calls, and a StretchBlt
// call holds a shared pointer to a record.
struct BitmapRecord;

// One flat struct serves every kind; a call fills just the fields its kind needs and leaves the
// others at their defaults. PlayOne must read the same fields that the matching RecordingDevice
// method wrote, so a new kind needs a change in both places.
struct Call {
  CallKind kind = CallKind::kNote;
  DrawState state;  // settings; its object pointers are set from the copies at replay
  std::shared_ptr<const Pen> pen;
  std::shared_ptr<const Brush> brush;
  std::shared_ptr<const Font> font;
  std::shared_ptr<const Region> clip;
  // Must be set for every kFillRect call, since the replay dereferences it without a check.
  std::shared_ptr<const Brush> fillBrush;  // FillRect's own brush
  ColorRef top = 0, bottom = 0;            // GradientFill
  std::vector<Point> points;
  // The shape's box, or the destination when the call copies a bitmap or a DIB.
  Rect rect;
  // Start and end points of an arc or pie; for TextOut, a is the text position.
  Point a, b;
  int32_t w = 0, h = 0;
  std::string text;  // text; the note's name; the DIB call's name
  uint32_t format = 0;
  PathData path;
  // DrawDib.
  BitmapInfoHeader header;
  std::vector<RgbQuad> colors;
  // An own copy of the pixel rows, as the caller's span need not last until the replay.
  std::vector<uint8_t> bits;
  int32_t srcX = 0, srcY = 0, srcW = 0, srcH = 0;
  // StretchBlt: the bitmap as it was after its first `bitmapCalls` calls.
  std::shared_ptr<const BitmapRecord> bitmap;
  size_t bitmapCalls = 0;
  Rect src;
  std::vector<int64_t> args;  // Note
};

// Held jointly by the bitmap's storage, the device drawing into it and each StretchBlt that reads
// it, so it outlives the Bitmap object when a recorded call still needs it.
struct BitmapRecord {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Call> calls;
};

class RecordingBitmap final : public Bitmap::Storage {
 public:
  explicit RecordingBitmap(std::shared_ptr<BitmapRecord> r, size_t calls = SIZE_MAX)
      : record(std::move(r)), limit(calls) {}
  std::shared_ptr<BitmapRecord> record;
  // The default SIZE_MAX means every call, including those added later, because Play also stops at
  // the end of the list.
  size_t limit;  // the calls that count: a copy of the bitmap as it was then
};

// Copies of the objects in force, their colours as the palette then in force
// paints them (the palette may be gone when they are replayed); an object seen
// on the previous call, in the same colour, is not copied again.
class ObjectCopies {
 public:
  std::shared_ptr<const Pen> Copy(const Pen* p, const DrawState& s) {
    if (p == nullptr) return nullptr;
    const ColorRef color = ColorOf(s, p->color);
    // The resolved colour is compared as well as the id: if palette entry 3 changes between two
    // calls, a pen of colour 0x01000003 keeps its id but needs a new copy.
    if (!pen_ || penId_ != p->Id() || pen_->color != color) {
      // If this allocation throws, neither member has changed, so the kept copy and its id still
      // belong together. The other overloads follow the same order.
      pen_ = std::make_shared<const Pen>(p->style, p->width, color);
      penId_ = p->Id();
    }
    return pen_;
  }
  std::shared_ptr<const Brush> Copy(const Brush* b, const DrawState& s) {
    if (b == nullptr) return nullptr;
    const ColorRef color = ColorOf(s, b->color);
    // Ids are unique in the process, so a new brush at the address of a deleted one is not
    // mistaken for it.
    if (!brush_ || brushId_ != b->Id() || brush_->color != color) {
      brush_ = std::make_shared<const Brush>(color);
      brushId_ = b->Id();
    }
    return brush_;
  }
  std::shared_ptr<const Font> Copy(const Font* f) {
    if (f == nullptr) return nullptr;
    if (!font_ || fontId_ != f->Id()) {
      font_ = std::make_shared<const Font>(f->Params());
      fontId_ = f->Id();
    }
    return font_;
  }
  std::shared_ptr<const Region> Copy(const Region* r) {
    if (r == nullptr) return nullptr;
    // Moved copies of one region share its id, so the box tells them apart.
    if (!clip_ || clipSource_ != r || clipId_ != r->Id() || !(clip_->Box() == r->Box())) {
      // Moving by (0, 0) gives a separate region of the same shape, which stays valid after the
      // caller deletes its own.
      clip_ = std::shared_ptr<const Region>(r->Offset(0, 0));
      clipSource_ = r;
      clipId_ = r->Id();
    }
    return clip_;
  }

 private:
  std::shared_ptr<const Pen> pen_;
  uint64_t penId_ = 0;
  std::shared_ptr<const Brush> brush_;
  uint64_t brushId_ = 0;
  std::shared_ptr<const Font> font_;
  uint64_t fontId_ = 0;
  std::shared_ptr<const Region> clip_;
  const Region* clipSource_ = nullptr;
  uint64_t clipId_ = 0;
};

// Each drawing method passes its arguments to Record through a lambda that runs before Record
// returns, so capturing by reference is enough.
class RecordingDevice final : public Device {
 public:
  RecordingDevice(std::shared_ptr<BitmapRecord> target, const DeviceCaps& caps)
      : target_(std::move(target)), caps_(caps) {}

  DeviceCaps Caps() const override { return caps_; }

  void Polyline(const DrawState& s, std::span<const Point> points) override {
    Record(s, CallKind::kPolyline, [&](Call& c) { c.points.assign(points.begin(), points.end()); });
  }
  void Polygon(const DrawState& s, std::span<const Point> points) override {
    Record(s, CallKind::kPolygon, [&](Call& c) { c.points.assign(points.begin(), points.end()); });
  }
  void PolyBezier(const DrawState& s, std::span<const Point> points) override {
    Record(s, CallKind::kPolyBezier,
           [&](Call& c) { c.points.assign(points.begin(), points.end()); });
  }
  void Rectangle(const DrawState& s, Rect r) override {
    Record(s, CallKind::kRectangle, [&](Call& c) { c.rect = r; });
  }
  void RoundRect(const DrawState& s, Rect r, int32_t w, int32_t h) override {
    Record(s, CallKind::kRoundRect, [&](Call& c) {
      c.rect = r;
      c.w = w;
      c.h = h;
    });
  }
  void Ellipse(const DrawState& s, Rect r) override {
    Record(s, CallKind::kEllipse, [&](Call& c) { c.rect = r; });
  }
  void Arc(const DrawState& s, Rect r, Point start, Point end) override {
    Record(s, CallKind::kArc, [&](Call& c) {
      c.rect = r;
      c.a = start;
      c.b = end;
    });
  }
  void Pie(const DrawState& s, Rect r, Point start, Point end) override {
    Record(s, CallKind::kPie, [&](Call& c) {
      c.rect = r;
      c.a = start;
      c.b = end;
    });
  }
  void FillRect(const DrawState& s, Rect r, const Brush& brush) override {
    Record(s, CallKind::kFillRect, [&](Call& c) {
      c.rect = r;
      // Copied directly and not through copies_, so that the cached copy of the selected brush is
      // not displaced by the brush of a fill.
      c.fillBrush = std::make_shared<const Brush>(ColorOf(s, brush.color));
    });
  }
  void GradientFill(const DrawState& s, Rect box, ColorRef top, ColorRef bottom) override {
    Record(s, CallKind::kGradientFill, [&](Call& c) {
      c.rect = box;
      c.top = top;
      c.bottom = bottom;
    });
  }
  void FillPath(const DrawState& s, const PathData& path) override {
    Record(s, CallKind::kFillPath, [&](Call& c) { c.path = path; });
  }
  void StrokeAndFillPath(const DrawState& s, const PathData& path) override {
    Record(s, CallKind::kStrokeAndFillPath, [&](Call& c) { c.path = path; });
  }
  void StrokePath(const DrawState& s, const PathData& path) override {
    Record(s, CallKind::kStrokePath, [&](Call& c) { c.path = path; });
  }
  void DrawDib(const DrawState& s, Rect dest, const DibView& dib, int32_t srcX, int32_t srcY,
               int32_t srcWidth, int32_t srcHeight, const char* call) override {
    Record(s, CallKind::kDrawDib, [&](Call& c) {
      c.rect = dest;
      c.header = dib.header;
      c.colors.assign(dib.colors.begin(), dib.colors.end());
      c.bits.assign(dib.bits.begin(), dib.bits.end());
      c.srcX = srcX;
      c.srcY = srcY;
      c.srcW = srcWidth;
      c.srcH = srcHeight;
      // A std::string cannot be built from a null pointer; a null name therefore comes back as an
      // empty one at replay.
      c.text = call != nullptr ? call : "";
    });
  }
  void StretchBlt(const DrawState& s, Rect dest, const Bitmap& source, Rect src) override {
    const auto* storage = dynamic_cast<const RecordingBitmap*>(source.GetStorage());
    // A bitmap of another kind of storage has no calls to refer to, so the copy is left out.
    if (storage == nullptr) return;
    Record(s, CallKind::kStretchBlt, [&](Call& c) {
      c.rect = dest;
      c.src = src;
      c.bitmap = storage->record;
      // The count freezes the source without copying it: if it has 5 calls now and gets 2 more
      // later, the replay draws the first 5. It is read before this call is appended, so a bitmap
      // copied onto itself does not count the copy being recorded.
      c.bitmapCalls = storage->record->calls.size();
    });
  }
  void TextOut(const DrawState& s, Point at, std::string_view text) override {
    Record(s, CallKind::kTextOut, [&](Call& c) {
      c.a = at;
      c.text = std::string(text);
    });
  }
  void DrawText(const DrawState& s, Rect r, std::string_view text, uint32_t format) override {
    Record(s, CallKind::kDrawText, [&](Call& c) {
      c.rect = r;
      c.text = std::string(text);
      c.format = format;
    });
  }
  // Measured at once by the font engine; nothing is recorded, and it works without a bitmap
  // selected.
  Size TextExtent(const Font* font, std::string_view text) override {
    return MeasureText(font, text);
  }
  void Note(const DrawState& s, std::string_view what, std::span<const int64_t> args) override {
    Record(s, CallKind::kNote, [&](Call& c) {
      c.text = std::string(what);
      c.args.assign(args.begin(), args.end());
    });
  }

  std::unique_ptr<Device> CreateMemoryDevice() override {
    DeviceCaps caps = caps_;
    // A memory device starts as one pixel by one pixel, as on the platform, and takes its real
    // size in SelectBitmap. Its null target makes Record drop calls until then.
    caps.horzRes = caps.vertRes = 1;
    try {
      return std::make_unique<RecordingDevice>(nullptr, caps);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  std::unique_ptr<Bitmap> CreateBitmap(int32_t width, int32_t height) override {
    if (!SurfaceSizeAllowed(width, height)) return nullptr;
    return CreateRecordingBitmap(width, height);
  }
  // Redirects later calls to the bitmap's record, appending after what is already there. Null, or
  // a bitmap of another storage, detaches the device and sets its size back to 1 by 1.
  void SelectBitmap(Bitmap* bitmap) override {
    const auto* storage =
        bitmap != nullptr ? dynamic_cast<const RecordingBitmap*>(bitmap->GetStorage()) : nullptr;
    target_ = storage != nullptr ? storage->record : nullptr;
    caps_.horzRes = storage != nullptr ? bitmap->Width() : 1;
    caps_.vertRes = storage != nullptr ? bitmap->Height() : 1;
  }

 private:
  // Keeps a call with copies of the objects in force; `fill` adds its
  // arguments. Calls on a memory device without a bitmap go nowhere; a call
  // that runs out of memory is left out.
  template <typename Fill>
  void Record(const DrawState& s, CallKind kind, Fill fill) {
    if (!target_) return;
    try {
      Call c;
      c.kind = kind;
      c.state = s;
      // Colours are resolved while the palette is still at hand, so later changes to its entries
      // do not alter what was recorded.
      c.state.textColor = ColorOf(s, s.textColor);
      c.state.bkColor = ColorOf(s, s.bkColor);
      // Cleared because the resolved colours no longer depend on it and the palette may be deleted
      // before the replay.
      c.state.palette = nullptr;
      c.pen = copies_.Copy(s.pen, s);
      c.brush = copies_.Copy(s.brush, s);
      c.font = copies_.Copy(s.font);
      c.clip = copies_.Copy(s.clip);
      fill(c);
      // Appended last, when the call is complete: if anything above or the append itself runs out
      // of memory, the list stays as it was.
      target_->calls.push_back(std::move(c));
    } catch (const std::bad_alloc&) {
    }
  }

  std::shared_ptr<BitmapRecord> target_;
  DeviceCaps caps_;
  ObjectCopies copies_;
};

// Replays bitmaps into real bitmaps of the target as far as each StretchBlt
// needs them; without a target, a StretchBlt hands the device the recorded
// bitmap itself (as it was then), to replay in its turn.
class Replayer {
 public:
  explicit Replayer(DeviceContext* target) : target_(target) {}

  // Plays the first `count` calls, or all of them when there are fewer.
  void Play(Device& device, const std::vector<Call>& calls, size_t count) {
    for (size_t i = 0; i < count && i < calls.size(); ++i) PlayOne(device, calls[i]);
  }

 private:
  // Members are destroyed in reverse order, so the context goes first, while the bitmap selected
  // into it still exists. Swapping the two would leave it holding a deleted bitmap.
  struct Replayed {
    std::unique_ptr<Bitmap> bitmap;     // deleted after the context below
    std::unique_ptr<DeviceContext> dc;  // has `bitmap` selected
    size_t done = 0;
  };

  void PlayOne(Device& device, const Call& c) {
    // The stored state still carries the object pointers of recording time, which may dangle. All
    // four are replaced here by the call's own copies before the device sees them.
    DrawState s = c.state;
    s.pen = c.pen.get();
    s.brush = c.brush.get();
    s.font = c.font.get();
    s.clip = c.clip.get();
    switch (c.kind) {
      case CallKind::kPolyline:
        device.Polyline(s, c.points);
        break;
      case CallKind::kPolygon:
        device.Polygon(s, c.points);
        break;
      case CallKind::kPolyBezier:
        device.PolyBezier(s, c.points);
        break;
      case CallKind::kRectangle:
        device.Rectangle(s, c.rect);
        break;
      case CallKind::kRoundRect:
        device.RoundRect(s, c.rect, c.w, c.h);
        break;
      case CallKind::kEllipse:
        device.Ellipse(s, c.rect);
        break;
      case CallKind::kArc:
        device.Arc(s, c.rect, c.a, c.b);
        break;
      case CallKind::kPie:
        device.Pie(s, c.rect, c.a, c.b);
        break;
      case CallKind::kFillRect:
        device.FillRect(s, c.rect, *c.fillBrush);
        break;
      case CallKind::kGradientFill:
        device.GradientFill(s, c.rect, c.top, c.bottom);
        break;
      case CallKind::kFillPath:
        device.FillPath(s, c.path);
        break;
      case CallKind::kStrokeAndFillPath:
        device.StrokeAndFillPath(s, c.path);
        break;
      case CallKind::kStrokePath:
        device.StrokePath(s, c.path);
        break;
      case CallKind::kDrawDib: {
        // The view borrows the call's vectors and is valid just for this device call.
        const DibView dib{c.header, c.colors, c.bits};
        device.DrawDib(s, c.rect, dib, c.srcX, c.srcY, c.srcW, c.srcH, c.text.c_str());
        break;
      }
      case CallKind::kStretchBlt: {
        if (target_ == nullptr) {
          // A temporary wrapper around the shared record, limited to the calls that existed at the
          // StretchBlt. The cast is needed because the storage type holds a non-const record;
          // nothing is drawn into it here.
          const Bitmap recorded(
              c.bitmap->width, c.bitmap->height,
              std::make_unique<RecordingBitmap>(std::const_pointer_cast<BitmapRecord>(c.bitmap),
                                                c.bitmapCalls));
          device.StretchBlt(s, c.rect, recorded, c.src);
          break;
        }
        const Bitmap* bitmap = Bring(*c.bitmap, c.bitmapCalls);
        // When the target could not make the bitmap, this copy is skipped and the replay goes on.
        if (bitmap != nullptr) device.StretchBlt(s, c.rect, *bitmap, c.src);
        break;
      }
      case CallKind::kTextOut:
        device.TextOut(s, c.a, c.text);
        break;
      case CallKind::kDrawText:
        device.DrawText(s, c.rect, c.text, c.format);
        break;
      case CallKind::kNote:
        device.Note(s, c.text, c.args);
        break;
    }
  }

  // The target's bitmap for `record`, drawn up to its first `count` calls.
  const Bitmap* Bring(const BitmapRecord& record, size_t count) {
    // Keyed by the record's address, so several copies from one bitmap share a single real bitmap,
    // which is only drawn further and never restarted.
    auto it = replayed_.find(&record);
    if (it == replayed_.end()) {
      Replayed r;
      r.dc = target_->CreateCompatibleDC();
      if (r.dc) r.bitmap = r.dc->CreateCompatibleBitmap(record.width, record.height);
      if (r.bitmap) r.dc->SelectBitmap(r.bitmap.get());
      // Stored even when the context or bitmap could not be made, so later copies from this record
      // are skipped without another attempt. The move leaves the selected bitmap at the same
      // address.
      it = replayed_.emplace(&record, std::move(r)).first;
    }
    // This reference survives the recursion below, which may add entries: a std::map does not move
    // its elements.
    Replayed& r = it->second;
    if (!r.bitmap) return nullptr;
    if (r.done < count) {
      const size_t done = r.done;
      // Set before drawing, because a call may copy the bitmap onto itself. With count 5 and call
      // 4 such a copy, the nested request for 4 calls finds 5 marked as done and returns the
      // bitmap with calls 0 to 3 drawn, instead of drawing them again.
      r.done = count;
      for (size_t i = done; i < count && i < record.calls.size(); ++i)
        PlayOne(r.dc->GetDevice(), record.calls[i]);
    }
    return r.bitmap.get();
  }

  DeviceContext* target_;
  std::map<const BitmapRecord*, Replayed> replayed_;
};

}  // namespace

// The root record is shared with the devices made by CreateDC, so a context that outlives the
// Recording still has a valid record to write to.
struct Recording::Impl {
  std::shared_ptr<BitmapRecord> root = std::make_shared<BitmapRecord>();
};

Recording::Recording() : impl_(std::make_unique<Impl>()) {}

Recording::~Recording() = default;

// Every context made here appends to the same root record, in the order the calls arrive; a
// further context continues the list and does not start a new one.
std::unique_ptr<DeviceContext> Recording::CreateDC(const DeviceCaps& caps) {
  try {
    impl_->root->width = caps.horzRes;
    impl_->root->height = caps.vertRes;
    return std::make_unique<DeviceContext>(std::make_unique<RecordingDevice>(impl_->root, caps));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Recording::ReplayOn(DeviceContext& target) const {
  try {
    // A new replayer for each replay: bitmaps are rebuilt on this target and released at the end,
    // none carried over to the next target.
    Replayer replayer(&target);
    replayer.Play(target.GetDevice(), impl_->root->calls, impl_->root->calls.size());
  } catch (const std::bad_alloc&) {
  }
}

// Counts the calls on the page alone. A StretchBlt is one call, however many its bitmap's own
// record holds.
size_t Recording::CallCount() const { return impl_->root->calls.size(); }

std::unique_ptr<Device> CreateRecordingMemoryDevice(const DeviceCaps& caps) {
  DeviceCaps memory = caps;
  memory.horzRes = memory.vertRes = 1;
  try {
    return std::make_unique<RecordingDevice>(nullptr, memory);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<Bitmap> CreateRecordingBitmap(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  try {
    auto record = std::make_shared<BitmapRecord>();
    record->width = width;
    record->height = height;
    // Black where nothing is drawn, as a new bitmap of pixels is.
    Call black;
    black.kind = CallKind::kFillRect;
    black.rect = Rect{0, 0, width, height};
    black.fillBrush = std::make_shared<const Brush>(0x000000);
    // This fill is call 0 of the record, so a bitmap with three drawing calls has a count of 4.
    record->calls.push_back(std::move(black));
    return std::make_unique<Bitmap>(width, height,
                                    std::make_unique<RecordingBitmap>(std::move(record)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Returns false, drawing nothing, for a bitmap that was not recorded here. True tells that it was
// one, also when memory ran out partway through.
bool ReplayRecordedBitmap(const Bitmap& bitmap, Device& device) {
  const auto* storage = dynamic_cast<const RecordingBitmap*>(bitmap.GetStorage());
  if (storage == nullptr || !storage->record) return false;
  try {
    // Without a target, nested StretchBlts reach the device as recorded bitmaps, which it can
    // replay by calling this function again.
    Replayer replayer(nullptr);
    // The limit keeps out calls added to the record after the StretchBlt this bitmap stands for.
    replayer.Play(device, storage->record->calls, storage->limit);
  } catch (const std::bad_alloc&) {
  }
  return true;
}

}  // namespace qsx::gdi
