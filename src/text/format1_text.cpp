/*
 * Decodes the bytes of a text record into lines of styled runs and draws them. Decoder walks the
 * bytes once: Item picks a handler by code, functions and attribute lists change the values later
 * runs are made with, and other bytes are gathered into a run on the last line. Each handler
 * answers an Outcome that tells Decode whether to go on, stop or give up the record. Text size and
 * attributes live in the shared context.state, while colour and width belong to the Decoder and
 * start at 0 for each record.
 */
#include "text/format1_text.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "base/byte_reader.h"
#include "text/print_scale.h"
#include "text/text_layout.h"
#include "text/text_line.h"
#include "text/text_run.h"

namespace qsx::text {

namespace {

// Codes of the text encoding.
enum Format1TextCode : uint8_t {
  kCodeIgnored1 = 0x83,
  kCodeIgnored2 = 0x90,
  kCodeSkipC0 = 0xC0,
  kCodeSkipC1 = 0xC1,
  kCodeSkipC2 = 0xC2,
  kCodeAttributeOn = 0xC3,
  kCodeAttributeOff = 0xC4,
  kCodeSkipC6 = 0xC6,
  kCodeFunction = 0xD1,
  kCodeSkipD4 = 0xD4,
  kLineFeed = 0x0A,
  kCarriageReturn = 0x0D,
};

// Attribute numbers of the attribute lists.
enum Format1Attribute : uint8_t {
  kAttrItalic = 8,
  kAttrUnderline = 11,
  kAttrBold = 12,
  kAttrUnderline2 = 14,
};

// Subfunctions of 0xD1.
enum Format1Function : uint8_t { kFunctionFont = 1, kFunctionColor = 5 };

constexpr uint16_t kFontFunctionLength = 35;
// Slightly more than the exact quotient, which shows after truncation: a textSize of 100 at scale
// 1 comes to 23.9998 points and so to 23 on the screen. Changing the digits can shift sizes by a
// point.
constexpr double kDevicePointsPerPoint = 4.1667;  // 300 / 72
constexpr uint32_t kProofQuality = 2;

// Bytes of the mask groups of the colour function, in the order they follow.
struct MaskGroup {
  uint16_t bit;
  uint32_t bytes;
};
constexpr MaskGroup kColorGroupsBefore[] = {
    {0x8000, 2}, {0x4000, 2}, {0x2000, 2}, {0x1000, 4}, {0x0800, 4},
    {0x0400, 4}, {0x0080, 2}, {0x0040, 2}, {0x0020, 4}, {0x0010, 4},
};
constexpr uint16_t kColorGroupColors = 0x0008;
constexpr uint16_t kColorGroupLast = 0x0004;

// The bytes of the text with the count that decides where it ends. A skip
// that runs past the end consumes the rest (the text is then used up); a
// negative one skips nothing.
class TextReader : public ByteCursor {
 public:
  using ByteCursor::ByteCursor;
  bool Skip(int64_t n) {
    if (n <= 0) return true;
    if (ByteCursor::Skip(static_cast<uint64_t>(n))) return true;
    SkipRest();
    return false;
  }
  // Reads up to and including the next byte equal to `code`.
  bool SkipThrough(uint8_t code) {
    uint8_t b = 0;
    while (Byte(b)) {
      if (b == code) return true;
    }
    return false;
  }
};

// Limits the value before the cast, since converting a double outside the range of int32_t is
// undefined.
int32_t ClampRunValue(double v, int32_t limit) {
  if (!(v > -limit)) return -limit;  // also NaN
  if (v > limit) return limit;
  return static_cast<int32_t>(v);
}

// kGoOn reads the next item, kEnd stops but keeps the lines decoded so far for drawing, and
// kDiscard draws nothing of the record.
enum class Outcome { kGoOn, kEnd, kDiscard };

struct Decoder {
  TextContext& context;
  TextReader reader;
  TextLineList lines;
  std::string gathered;
  uint32_t color = 0;
  uint16_t widthValue = 0;

  // Closes the gathered characters into a run that takes a snapshot of the current size, style,
  // colour and angle, so later functions do not alter it. Null when the run cannot be allocated.
  std::unique_ptr<TextRun> MakeRun() {
    TextState& s = context.state;
    auto run = std::unique_ptr<TextRun>(new (std::nothrow) TextRun);
    if (!run) return nullptr;
    // On a printed page the size is taken 96 / LOGPIXELSY times as large, so
    // that the text keeps the view's size relative to the slide.
    const double points = s.textSize / (static_cast<double>(context.scale) * kDevicePointsPerPoint);
    const PrintScale& page = context.page;
    run->pointSize = ClampRunValue(
        page.Printing() ? TruncatePrinted(points * page.PointSizeFactor()) : std::trunc(points),
        kMaxRunPointSize);
    run->page = page;
    run->width = ClampRunValue(std::trunc(widthValue / static_cast<double>(context.scale)),
                               kMaxTextCoordinate);
    const double degrees = std::trunc(static_cast<double>(context.objectAngle));
    // An angle of 45.7 degrees was cut to 45 and gives 450 tenths here. The fmod keeps the value
    // small enough for the integer cast, and an angle that is not finite counts as 0.
    const int64_t tenths =
        (static_cast<int64_t>(std::isfinite(degrees) ? std::fmod(degrees, 65536.0) : 0) * 10) &
        0xFFFF;
    run->escapement = static_cast<int32_t>(tenths);
    run->orientation = static_cast<int32_t>(tenths);
    run->weight = s.textBold ? kWeightBold : kWeightNormal;
    uint32_t style = 0;
    if (s.textBold) style |= kStyleBold;
    if (s.textItalic) style |= kStyleItalic;
    if (s.textUnderline) style |= kStyleUnderline;
    run->SetStyle(style);
    run->charSet = gdi::kAnsiCharset;
    run->quality = kProofQuality;
    // The shadow pass draws its runs in black, whatever colour the text sets.
    run->runColor = context.shadowPass ? 0 : (color & 0xFFFFFF);
    run->text = std::move(gathered);
    // A moved-from string has unspecified content, so it is emptied explicitly before the next run
    // gathers into it.
    gathered.clear();
    return run;
  }

  bool NewLine() {
    auto line = std::unique_ptr<TextLine>(new (std::nothrow) TextLine);
    if (!line) return false;
    line->page = context.page;
    lines.push_back(std::move(line));
    return true;
  }

  // The list stands between two equal code bytes: C3 08 0C C3 turns italic and bold on, and the
  // same list between C4 bytes turns them off. Other numbers are passed over.
  Outcome Attributes(uint8_t code) {
    TextState& s = context.state;
    const uint32_t on = code == kCodeAttributeOn ? 1 : 0;
    uint8_t b = 0;
    while (reader.Byte(b)) {
      if (b == code) return Outcome::kGoOn;
      if (b == kAttrItalic) s.textItalic = on;
      if (b == kAttrUnderline || b == kAttrUnderline2) s.textUnderline = on;
      if (b == kAttrBold) s.textBold = on;
    }
    return Outcome::kEnd;
  }

  Outcome Font() {
    uint16_t length = 0;
    if (!reader.Word(length)) return Outcome::kEnd;
    if (length != kFontFunctionLength) {
      reader.SkipRest();
      return Outcome::kDiscard;
    }
    uint8_t marker = 0;
    uint16_t size = 0;
    uint16_t w = 0;
    if (!reader.Byte(marker) || !reader.Word(size) || !reader.Word(w) || !reader.Skip(8)) {
      return Outcome::kEnd;
    }
    context.state.textSize = size;
    widthValue = w;
    // A marker that is itself 0xD1 leaves the reader just after the skipped bytes; with any other
    // marker the function runs on through the next 0xD1.
    if (marker != kCodeFunction && !reader.SkipThrough(kCodeFunction)) return Outcome::kEnd;
    return Outcome::kGoOn;
  }

  // The flag chooses between two layouts. A nonzero flag has the function skipped and the colour
  // kept. With 0, a counted block and a mask follow, and the mask tells which groups must be
  // stepped over to reach the colours.
  Outcome Color() {
    uint16_t length = 0;
    uint8_t flag = 0;
    if (!reader.Word(length) || !reader.Byte(flag)) return Outcome::kEnd;
    if (flag != 0) {
      // A length of 20 skips 15 bytes and then 4. A length below 5 makes the first count negative,
      // which skips nothing.
      if (!reader.Skip(int64_t{length} - 5) || !reader.Skip(4)) return Outcome::kEnd;
      return Outcome::kGoOn;
    }
    uint16_t count = 0;
    uint8_t b = 0;
    uint16_t mask = 0;
    if (!reader.Word(count) || !reader.Skip(count) || !reader.Byte(b) || !reader.Word(mask)) {
      return Outcome::kEnd;
    }
    // The groups are told apart only by their position, so the table's order must stay that of the
    // data. A mask of 0x9000 skips 2 + 4 bytes here.
    for (const MaskGroup& g : kColorGroupsBefore) {
      if ((mask & g.bit) && !reader.Skip(g.bytes)) return Outcome::kEnd;
    }
    if (mask & kColorGroupColors) {
      uint16_t k = 0;
      uint32_t first = 0;
      if (!reader.Word(k) || !reader.Dword(first)) return Outcome::kEnd;
      color = first;
      // Only the first of the k colours is used. Each further one takes 4 bytes in one list and 2
      // in the next: k = 4 skips 4 + 8 + 2 + 4 = 18 bytes, k = 2 skips 6.
      if (k > 1) {
        const int64_t extra = k > 2 ? int64_t{k} - 2 : 0;
        if (!reader.Skip(4) || !reader.Skip(4 * extra) || !reader.Skip(2) ||
            !reader.Skip(2 * extra)) {
          return Outcome::kEnd;
        }
      }
    }
    if ((mask & kColorGroupLast) && !reader.Skip(4)) return Outcome::kEnd;
    if (!reader.Skip(4)) return Outcome::kEnd;
    return Outcome::kGoOn;
  }

  Outcome Function() {
    uint8_t sub = 0;
    if (!reader.Byte(sub)) return Outcome::kEnd;
    switch (sub) {
      case kFunctionFont:
        return Font();
      case kFunctionColor:
        return Color();
      case kCodeFunction:
        return Outcome::kGoOn;  // an empty function
      default:
        return reader.SkipThrough(kCodeFunction) ? Outcome::kGoOn : Outcome::kEnd;
    }
  }

  Outcome Characters(uint8_t first) {
    gathered.push_back(static_cast<char>(first));
    uint8_t next = 0;
    // The stopping byte is only peeked at, so that Item still sees a 0xD1 or 0xC4 as the start of
    // its own item.
    while (reader.Peek(next) && next != kCodeFunction && next != kCodeAttributeOff &&
           next != kLineFeed && next != kCarriageReturn) {
      reader.Byte(next);
      gathered.push_back(static_cast<char>(next));
    }
    auto run = MakeRun();
    if (!run) return Outcome::kDiscard;
    lines.back()->runs.push_back(std::move(run));
    if (reader.Peek(next) && (next == kLineFeed || next == kCarriageReturn)) {
      reader.Byte(next);
      if (!NewLine()) return Outcome::kDiscard;
    }
    return Outcome::kGoOn;
  }

  Outcome Item(uint8_t code) {
    switch (code) {
      case kCodeIgnored1:
      case kCodeIgnored2:
        return Outcome::kGoOn;
      case kCodeSkipC0:
      case kCodeSkipC1:
      case kCodeSkipC2:
      case kCodeSkipC6:
      case kCodeSkipD4:
        return reader.SkipThrough(code) ? Outcome::kGoOn : Outcome::kEnd;
      case kCodeAttributeOn:
      case kCodeAttributeOff:
        return Attributes(code);
      case kCodeFunction:
        return Function();
      default:
        return Characters(code);
    }
  }

  // False: nothing of the record is to be drawn.
  bool Decode() {
    // The first line is opened before any item is read, because Characters appends to
    // lines.back().
    if (!NewLine()) return false;
    uint8_t code = 0;
    while (reader.Byte(code)) {
      const Outcome o = Item(code);
      if (o == Outcome::kDiscard) return false;
      if (o == Outcome::kEnd) break;
    }
    return true;
  }
};

}  // namespace

// The span's fixed extent of 21 bytes covers each offset read here, so no length check is needed.
Format1TextHead ParseFormat1TextHead(std::span<const uint8_t, kFormat1TextHeadSize> head) {
  const ByteView in(head);
  Format1TextHead h;
  h.textLength = in.U16(6).value_or(0);
  h.x1 = in.U16(8).value_or(0);
  h.y1 = in.U16(10).value_or(0);
  h.x2 = in.U16(12).value_or(0);
  h.y2 = in.U16(14).value_or(0);
  h.kind = head[20];
  return h;
}

// With x1 = 200, x2 = 1000 and scale 2, text outside groups gets (200 + 80) / 2 = 140 and (1000 -
// 80) / 2 = 460; inside a group it gets 100 and 500.
void Format1FrameCorners(const Format1TextHead& head, uint16_t groupDepth, float scale,
                         gdi::Point& a, gdi::Point& b) {
  const double m = groupDepth == 0 ? kFormat1FrameMargin : 0;
  const double s = scale;
  auto scaled = [s](double v) { return ClampRunValue(std::trunc(v / s), kMaxTextCoordinate); };
  a = gdi::Point{scaled(head.x1 + m), scaled(head.y1 + m)};
  b = gdi::Point{scaled(head.x2 - m), scaled(head.y2 - m)};
}

size_t DrawFormat1Text(TextContext& context, std::span<const uint8_t> text,
                       const gdi::Rect& frame) {
  Decoder decoder{context, TextReader(text), {}, {}, 0, 0};
  bool draw = false;
  try {
    draw = decoder.Decode();
  } catch (const std::bad_alloc&) {
    draw = false;
  }
  const size_t used = decoder.reader.Position();
  if (!draw) {
    FreeTextLines(decoder.lines);
    // A discarded record counts as wholly consumed, wherever the decoding stopped.
    return text.size();
  }
  DrawTextLines(context, frame.left, frame.top, frame.right, frame.bottom, decoder.lines);
  FreeTextLines(decoder.lines);
  if (context.dc != nullptr) context.dc->SetBkMode(gdi::kOpaque);
  TextState& s = context.state;
  // The size is not reset with the flags: a later text decoded with this state and without a font
  // function keeps it.
  s.textBold = s.textItalic = s.textUnderline = 0;
  return used;
}

}  // namespace qsx::text
