#include "text/format2_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "base/byte_reader.h"
#include "text/character_run.h"
#include "text/print_scale.h"
#include "text/text_layout.h"
#include "text/text_line.h"

namespace qsx::text {
namespace {

// First bytes of the items of the text data.
enum TextCode : uint8_t {
  kCodeNothing = 0x00,
  kCodeLastControl = 0x20,  // 0x01 to here: drawn as kControlStandIn
  kCodeLastCharacter = 0x7F,
  kCodeSpace = 0x80,
  kCodeSpaceAlt = 0x81,
  kCodeLineEnd = 0xCC,
  kCodeLineEndAlt = 0xCF,
  kCodeFirstVariable = 0xD0,
  kCodeVariableLineEnd = 0xD0,
  kCodeJustification = 0xD3,
  kCodeFont = 0xD4,
  kCodeTab = 0xE0,
  kCodeColor = 0xE1,
  kCodeLastVariable = 0xE2,
  kCodeExtendedCharacter = 0xF0,
  kCodeAttributeOn = 0xF2,
  kCodeAttributeOff = 0xF3,
  kCodeLastFixed = 0xFE,
};

constexpr char kControlStandIn = '*';

// Lengths of the fixed-length functions 0xF0 to 0xFE, code byte included.
constexpr std::array<uint8_t, 15> kFixedLength{4, 5, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 8, 8};

enum Subfunction : uint8_t {
  kSubJustification = 5,
  kSubTypeface = 0x1A,
  kSubSize = 0x1B,
  kSubColor = 22,
};

// The two top bits of a tab's subfunction.
enum TabKind : uint8_t {
  kTabGap = 0x00,
  kTabCentre = 0x40,
  kTabRight = 0x80,
  kTabGapAlt = 0xC0,
};

enum Attribute : uint8_t {
  kAttributeItalic = 8,
  kAttributeBold = 12,
  kAttributeUnderline = 14,
};

constexpr uint8_t kPrefixListFlag = 0x80;
// Code, subfunction, size, flags and the fixed-part length: the least a
// variable-length function can be.
constexpr size_t kVariableHeader = 7;
// The typeface block before the name, and where in it the name's length lies.
constexpr size_t kTypefaceBlock = 24;
constexpr size_t kTypefaceNameLength = 22;

// Values at offsets the caller has checked against the bytes.
uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
  return ByteView(bytes).U16(at).value_or(0);
}
uint32_t Dword(std::span<const uint8_t> bytes, size_t at) {
  return ByteView(bytes).U32(at).value_or(0);
}

// A variable-length function laid out inside the data.
struct VariableFunction {
  uint8_t code = 0;
  uint8_t subfunction = 0;
  size_t size = 0;                 // the whole function, code byte included
  std::span<const uint8_t> fixed;  // empty when it does not fit the function
  std::span<const uint8_t> rest;   // after the fixed part, to the function's end
};

// False when the function's header does not fit the data or its size does not
// cover its own header: then nothing after it can be trusted.
bool ReadVariableFunction(std::span<const uint8_t> item, VariableFunction& f) {
  if (item.size() < 4) return false;
  f.code = item[0];
  f.subfunction = item[1];
  f.size = Word(item, 2);
  if (f.size > item.size() || f.size < kVariableHeader) return false;
  const std::span<const uint8_t> function = item.first(f.size);
  size_t at = 5;
  if (function[4] & kPrefixListFlag) {
    const size_t prefixes = function[5];
    at = 6 + 2 * prefixes;
    if (at + 2 > function.size()) return false;
  }
  const size_t fixedLength = Word(function, at);
  at += 2;
  if (fixedLength <= function.size() - at) {
    f.fixed = function.subspan(at, fixedLength);
    f.rest = function.subspan(at + fixedLength);
  }
  return true;
}

int32_t TruncateToInt(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value),
                                         double{std::numeric_limits<int32_t>::min()},
                                         double{std::numeric_limits<int32_t>::max()}));
}

// The text's size, in fiftieths of a point of the object's own scale, as a
// point size on this device. The screen's factor 10 becomes 10 x 96 /
// LOGPIXELSY on a printing device context, so that the text keeps the view's
// size relative to the slide (2 at 480 dpi).
int32_t RunPointSize(const TextContext& context) {
  const int64_t scaled = (int64_t{context.state.textSize / 50} * context.state.textScaleY) / 65536;
  if (!context.page.Printing()) {
    return TruncateToInt(static_cast<double>(scaled * 10) / context.scale);
  }
  const double factor = 10.0 * context.page.PointSizeFactor();
  return TruncatePrinted(static_cast<double>(scaled) * factor / context.scale);
}

// The gap of a tab in inches. The screen's divisor 200 becomes 200 x LOGPIXELSX
// / 96 on a printing device context; it is applied to the screen's whole
// quotient (textSize / 200, truncated as on the screen), so that a gap the view
// shows is never truncated away on paper.
double TabGapInches(const TextContext& context) {
  constexpr int32_t kScreenDivisor = 200;
  const int64_t scaled =
      (int64_t{context.state.textSize / kScreenDivisor} * context.state.textScaleY) / 65536;
  const double factor = context.page.InchesFactor();
  const double inches = static_cast<double>(scaled) * factor / context.scale;
  return std::isfinite(inches) ? inches : 0.0;
}

// textAngle is 16.16 degrees; the runs want tenths of a degree. Angles outside
// [0, 360) are brought into it, so that -90 degrees draws as 270.
int32_t RunEscapement(int32_t textAngle) {
  int64_t tenths = (int64_t{textAngle} * 10) >> 16;
  tenths %= 3600;
  if (tenths < 0) tenths += 3600;
  return static_cast<int32_t>(tenths);
}

// The decoder's work while one record is decoded.
class TextDecoder {
 public:
  explicit TextDecoder(TextContext& context) : context_(context), state_(context.state) {}

  // Throws std::bad_alloc when memory runs out.
  bool Decode(std::span<const uint8_t> data);
  TextLineList& Lines() { return lines_; }

 private:
  void NewLine() {
    lines_.push_back(std::make_unique<TextLine>());
    line_ = lines_.back().get();
    line_->page = context_.page;
  }
  void Gather(uint8_t character) { state_.textBuffer[pending_++] = character; }
  bool ClosePending();
  void Append(std::unique_ptr<DrawElement> run) { line_->runs.push_back(std::move(run)); }
  bool PlayVariableFunction(const VariableFunction& f);
  void SetTypeface(std::span<const uint8_t> block);
  bool PlayFixedFunction(std::span<const uint8_t> item);

  TextContext& context_;
  TextState& state_;
  TextLineList lines_;
  TextLine* line_ = nullptr;
  size_t pending_ = 0;
};

bool TextDecoder::ClosePending() {
  if (pending_ == 0) return true;
  auto run = MakeTextRun(context_, pending_);
  if (!run) return false;
  Append(std::move(run));
  pending_ = 0;
  return true;
}

bool TextDecoder::Decode(std::span<const uint8_t> data) {
  // Every character item is one byte, so the data's length bounds what is
  // gathered; one more for the terminating zero.
  if (state_.textBuffer.size() < data.size() + 1) state_.textBuffer.resize(data.size() + 1);
  state_.textBufferHeld = true;
  NewLine();

  size_t at = 0;
  while (at < data.size()) {
    const std::span<const uint8_t> item = data.subspan(at);
    const uint8_t code = item[0];
    size_t length = 1;
    if (code == kCodeNothing) {
      // ignored
    } else if (code <= kCodeLastControl) {
      Gather(kControlStandIn);
    } else if (code <= kCodeLastCharacter) {
      Gather(code);
    } else if (code == kCodeSpace || code == kCodeSpaceAlt) {
      Gather(' ');
    } else if (code == kCodeLineEnd || code == kCodeLineEndAlt) {
      if (!ClosePending()) return false;
      NewLine();
    } else if (code >= kCodeFirstVariable && code <= kCodeLastVariable) {
      VariableFunction function;
      if (!ReadVariableFunction(item, function)) break;
      if (!PlayVariableFunction(function)) return false;
      length = function.size;
    } else if (code >= kCodeExtendedCharacter && code <= kCodeLastFixed) {
      length = kFixedLength[code - kCodeExtendedCharacter];
      if (length > item.size()) break;
      if (!PlayFixedFunction(item.first(length))) return false;
    }
    // Everything else is one byte and means nothing here.
    at += length;
  }
  return ClosePending();
}

bool TextDecoder::PlayVariableFunction(const VariableFunction& f) {
  switch (f.code) {
    case kCodeVariableLineEnd:
      if (!ClosePending()) return false;
      NewLine();
      return true;
    case kCodeJustification:
      // Applies to the whole current line; the characters gathered stay one run.
      if (f.subfunction == kSubJustification && !f.fixed.empty()) line_->alignment = f.fixed[0];
      return true;
    case kCodeFont:
      if (f.subfunction == kSubSize) {
        if (!ClosePending()) return false;
        if (f.fixed.size() >= 2) state_.textSize = Word(f.fixed, 0);
      } else if (f.subfunction == kSubTypeface) {
        if (!ClosePending()) return false;
        SetTypeface(f.rest);
      }
      return true;
    case kCodeTab:
      switch (f.subfunction & 0xC0) {
        case kTabCentre:
          line_->alignment = kAlignCentre;
          return true;
        case kTabRight:
          line_->alignment = kAlignRight;
          return true;
        default: {
          if (!ClosePending()) return false;
          auto gap = std::make_unique<SpaceRun>();
          gap->inches = TabGapInches(context_);
          gap->page = context_.page;
          Append(std::move(gap));
          return true;
        }
      }
    case kCodeColor:
      if (!ClosePending()) return false;
      // A first byte other than 0 announces a colour list, which is not used.
      if (f.subfunction == kSubColor && f.fixed.size() >= 5 && f.fixed[0] == 0) {
        state_.textColor = Dword(f.fixed, 1) & 0x00FFFFFF;
      }
      return true;
    default:
      return true;
  }
}

void TextDecoder::SetTypeface(std::span<const uint8_t> block) {
  if (block.size() < kTypefaceBlock) return;
  const size_t values = (size_t{Word(block, kTypefaceNameLength)} + 1) / 2;
  // The name's 16-bit characters, as many as lie inside the function.
  const size_t available = std::min(values, (block.size() - kTypefaceBlock) / 2);
  std::string name;
  for (size_t i = 0; i < available; ++i) {
    const uint8_t character = static_cast<uint8_t>(Word(block, kTypefaceBlock + 2 * i) & 0xFF);
    if (character != 0) {
      name.push_back(static_cast<char>(character));
      continue;
    }
    // The face's style word sets bold and italic afresh; underline stays.
    SplitStyleSuffix(name, state_.textBold, state_.textItalic);
    if (name.size() > TextState::kFaceCapacity - 1) name.resize(TextState::kFaceCapacity - 1);
    std::fill(std::begin(state_.textFace), std::end(state_.textFace), '\0');
    std::copy(name.begin(), name.end(), state_.textFace);
    return;
  }
  // A name that does not end inside its values changes nothing.
}

bool TextDecoder::PlayFixedFunction(std::span<const uint8_t> item) {
  switch (item[0]) {
    case kCodeExtendedCharacter: {
      if (!ClosePending()) return false;
      // Laid out as code, character, character set, code.
      auto run = MakeCharacterRun(item[2], item[1]);
      if (!run) return false;
      run->runColor = state_.textColor;
      run->pointSize = RunPointSize(context_);
      run->page = context_.page;
      Append(std::move(run));
      return true;
    }
    case kCodeAttributeOn:
    case kCodeAttributeOff: {
      if (!ClosePending()) return false;
      const uint32_t on = item[0] == kCodeAttributeOn ? 1 : 0;
      switch (item[1]) {
        case kAttributeItalic:
          state_.textItalic = on;
          break;
        case kAttributeBold:
          state_.textBold = on;
          break;
        case kAttributeUnderline:
          state_.textUnderline = on;
          break;
        default:
          break;
      }
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

std::unique_ptr<TextRun> MakeTextRun(const TextContext& context, size_t count) {
  TextState& state = context.state;
  if (count + 1 > state.textBuffer.size()) return nullptr;
  try {
    auto run = std::make_unique<TextRun>();
    state.textBuffer[count] = 0;
    run->pointSize = RunPointSize(context);
    run->page = context.page;
    run->faceName.assign(state.textFace,
                         std::find(std::begin(state.textFace), std::end(state.textFace), '\0'));
    uint32_t style = 0;
    if (state.textBold) style |= kStyleBold;
    if (state.textItalic) style |= kStyleItalic;
    if (state.textUnderline) style |= kStyleUnderline;
    run->SetStyle(style);
    run->runColor = state.textColor;
    run->escapement = run->orientation = RunEscapement(context.textAngle);
    run->text.assign(state.textBuffer.begin(),
                     state.textBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    return run;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool PlayTextRecord(TextContext& context, std::span<const uint8_t> data) {
  if (data.size() > kMaxTextRecordSize) return false;
  try {
    TextDecoder decoder(context);
    if (!decoder.Decode(data)) return false;
    const gdi::Rect frame = context.state.textFrame;
    DrawTextLines(context, frame.left, frame.top, frame.right, frame.bottom, decoder.Lines());
    FreeTextLines(decoder.Lines());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace qsx::text
