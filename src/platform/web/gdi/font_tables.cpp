/*
 * Turns the bytes of a TrueType font into design-unit metrics and one set of glyph data per
 * Windows-1252 byte, and computes advances in whole pixels from them. FontTables::Read locates the
 * tables, picks a character map, then takes each byte through code point, glyph index and phantom
 * points. The table views borrow the input bytes, while the result receives plain numbers.
 * GlyphAdvancePixels works on a filled FontTables, so Read has to succeed first. It repeats
 * FreeType's fixed-point steps through FreeTypeDivFix and FreeTypeMulFix, because a different
 * rounding order could shift an advance by a pixel.
 */
#include "platform/web/gdi/font_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/cp1252.h"

namespace qsx::gdi {

namespace {

// Big-endian reads that answer nothing outside the data.
class BigEndian {
 public:
  explicit BigEndian(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Contains(uint64_t offset, uint64_t length) const {
    // Subtracting after the first test keeps a huge offset plus length from wrapping. With 100
    // bytes, offset 98 and length 4 fail because 4 exceeds the 2 bytes left.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<uint16_t> U16(uint64_t at) const {
    if (!Contains(at, 2)) return std::nullopt;
    return static_cast<uint16_t>((bytes_[at] << 8) | bytes_[at + 1]);
  }
  std::optional<uint8_t> ByteAt(uint64_t at) const {
    if (!Contains(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  std::optional<int16_t> I16(uint64_t at) const {
    const auto v = U16(at);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<uint32_t> U32(uint64_t at) const {
    if (!Contains(at, 4)) return std::nullopt;
    // The bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    return (uint32_t{bytes_[at]} << 24) | (uint32_t{bytes_[at + 1]} << 16) |
           (uint32_t{bytes_[at + 2]} << 8) | bytes_[at + 3];
  }
  BigEndian Sub(uint64_t offset, uint64_t length) const {
    // A bad range gives an empty view, so later reads from it answer nullopt and callers need no
    // separate check.
    if (!Contains(offset, length)) return BigEndian({});
    return BigEndian(bytes_.subspan(offset, length));
  }
  size_t Size() const { return bytes_.size(); }

 private:
  // Borrowed, not owned: the font data must outlive this view and those made by Sub.
  std::span<const uint8_t> bytes_;
};

// Packs four characters in the byte order U32 reads, so "head" becomes 0x68656164 and compares
// directly. The array size of 5 counts the terminator, and uint8_t stops a negative char from
// spreading its sign bits.
constexpr uint32_t Tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// Whether a browser draws the font's glyph for `code` when given it alone:
// not for control codes and the soft hyphen, which it treats as invisible.
bool DrawnAsItself(char32_t code) {
  // The upper limit matters because Read stores accepted codes in 16 bits.
  return code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && code != 0xAD && code <= 0xFFFF;
}

// Glyph flags of composite glyphs.
enum CompositeFlag : uint16_t {
  kArgsAreWords = 0x0001,
  kHaveScale = 0x0008,
  kMoreComponents = 0x0020,
  kHaveXYScale = 0x0040,
  kHaveTwoByTwo = 0x0080,
  kUseMyMetrics = 0x0200,
};

// Composites nest no deeper than this (FreeType stops too).
constexpr int kMaxCompositeDepth = 8;

std::optional<BigEndian> FindTable(const BigEndian& file, uint32_t tag) {
  const auto count = file.U16(4);
  if (!count) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    // Directory records are 16 bytes long after a 12-byte header, so the third starts at 44.
    const uint64_t record = 12 + uint64_t{16} * i;
    const auto t = file.U32(record);
    const auto offset = file.U32(record + 8);
    const auto length = file.U32(record + 12);
    if (!t || !offset || !length) return std::nullopt;
    if (*t != tag) continue;
    // The first record with the tag decides: if its range leaves the file, the table counts as
    // absent.
    if (!file.Contains(*offset, *length)) return std::nullopt;
    return file.Sub(*offset, *length);
  }
  return std::nullopt;
}

// A format-4 or format-12 subtable: the glyph of a code point (0: none).
uint32_t MapCode(const BigEndian& sub, char32_t code) {
  const auto format = sub.U16(0);
  if (!format) return 0;
  if (*format == 4) {
    const auto segX2 = sub.U16(6);
    if (!segX2 || *segX2 == 0 || code > 0xFFFF) return 0;
    const uint64_t segs = *segX2 / 2;
    // Four parallel arrays, with 2 bytes of padding after the first. Four segments put ends at 14,
    // starts at 24, deltas at 32 and ranges at 40.
    const uint64_t ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                   ranges = deltas + 2 * segs;
    for (uint64_t i = 0; i < segs; ++i) {
      const auto end = sub.U16(ends + 2 * i);
      if (!end) return 0;
      // Segments are sorted by end code, so the first one that reaches the code is the sole
      // candidate. If it starts above the code, the code has no glyph.
      if (code > *end) continue;
      const auto start = sub.U16(starts + 2 * i);
      const auto delta = sub.U16(deltas + 2 * i);
      const auto range = sub.U16(ranges + 2 * i);
      if (!start || !delta || !range || code < *start) return 0;
      // Deltas work modulo 65536, which lets them be negative: code 0x41 with delta 0xFFE3 gives
      // 0x10024, masked to glyph 0x24.
      if (*range == 0) return (code + *delta) & 0xFFFF;
      // The range value is a byte distance from its own place in the array. With ranges at 40,
      // segment 1, value 6 and a code 3 past the start, the glyph is read at 40 + 2 + 6 + 6 = 54.
      const uint64_t at = ranges + 2 * i + *range + 2 * (uint64_t{code} - *start);
      const auto glyph = sub.U16(at);
      // Zero must be caught before the delta is added, or a missing glyph would turn into an
      // unrelated one.
      if (!glyph || *glyph == 0) return 0;
      return (*glyph + *delta) & 0xFFFF;
    }
    return 0;
  }
  if (*format == 12) {
    const auto groups = sub.U32(12);
    if (!groups) return 0;
    for (uint64_t i = 0; i < *groups; ++i) {
      const uint64_t at = 16 + 12 * i;
      const auto first = sub.U32(at), last = sub.U32(at + 4), glyph = sub.U32(at + 8);
      // This also bounds the loop when the group count is larger than the data.
      if (!first || !last || !glyph) return 0;
      // Glyphs run in step with codes: a group from 0x20 starting at glyph 3 maps 0x41 to 3 + 33 =
      // 36.
      if (code >= *first && code <= *last) return *glyph + (code - *first);
    }
  }
  return 0;
}

// The Unicode subtable FreeType selects: a full-repertoire one (3,10) when
// there is one, else the BMP one (3,1 or 0,x).
std::optional<BigEndian> UnicodeSubtable(const BigEndian& cmap) {
  const auto count = cmap.U16(2);
  if (!count) return std::nullopt;
  std::optional<BigEndian> bmp, full;
  for (uint32_t i = 0; i < *count; ++i) {
    const uint64_t record = 4 + uint64_t{8} * i;
    const auto platform = cmap.U16(record), encoding = cmap.U16(record + 2);
    const auto offset = cmap.U32(record + 4);
    if (!platform || !encoding || !offset || *offset >= cmap.Size()) continue;
    BigEndian sub = cmap.Sub(*offset, cmap.Size() - *offset);
    const auto format = sub.U16(0);
    if (!format || (*format != 4 && *format != 12)) continue;
    if ((*platform == 3 && *encoding == 10) || (*platform == 0 && *encoding >= 4)) {
      // A later full table replaces an earlier one, whereas the first BMP table is kept. A
      // full-repertoire record in format 4 is passed over and does not serve as the BMP table.
      if (*format == 12) full = sub;
    } else if ((*platform == 3 && *encoding == 1) || *platform == 0) {
      if (!bmp) bmp = sub;
    }
  }
  return full ? full : bmp;
}

// Views on the tables that give a glyph its width and shape. Read keeps numHMetrics at or below
// numGlyphs. loca and glyf stay empty when the font lacks them, and then outlines are empty too.
struct GlyphTables {
  BigEndian hmtx{{}};
  BigEndian loca{{}};
  BigEndian glyf{{}};
  uint32_t numGlyphs = 0;
  uint32_t numHMetrics = 0;
  bool longLoca = false;

  // Advance and left side bearing from hmtx.
  bool HMetrics(uint32_t glyph, int32_t& advance, int32_t& lsb) const {
    // Guards the subtraction below, which would wrap for an unsigned zero.
    if (numHMetrics == 0) return false;
    const uint32_t last = numHMetrics - 1;
    // Glyphs past the last full record share its advance and have just a bearing in the array that
    // follows. With 3 records, glyph 5 takes its advance at 8 and its bearing at 12 + 4 = 16.
    const auto adv = hmtx.U16(4 * uint64_t{std::min(glyph, last)});
    if (!adv) return false;
    advance = *adv;
    std::optional<int16_t> side;
    if (glyph < numHMetrics) {
      side = hmtx.I16(4 * uint64_t{glyph} + 2);
    } else {
      side = hmtx.I16(4 * uint64_t{numHMetrics} + 2 * uint64_t{glyph - numHMetrics});
    }
    lsb = side.value_or(0);
    return true;
  }

  // The glyph's bytes in glyf (empty for a glyph without outline).
  BigEndian Outline(uint32_t glyph) const {
    if (glyph >= numGlyphs) return BigEndian({});
    std::optional<uint32_t> start, end;
    if (longLoca) {
      start = loca.U32(4 * uint64_t{glyph});
      // A glyph ends where the next one starts, so loca holds one entry more than there are
      // glyphs.
      end = loca.U32(4 * uint64_t{glyph} + 4);
    } else {
      const auto s = loca.U16(2 * uint64_t{glyph}), e = loca.U16(2 * uint64_t{glyph} + 2);
      // The short form stores half the offset: an entry of 150 means byte 300.
      if (s) start = uint32_t{*s} * 2;
      if (e) end = uint32_t{*e} * 2;
    }
    if (!start || !end || *end <= *start) return BigEndian({});
    return glyf.Sub(*start, *end - *start);
  }

  // FreeType's phantom points of a glyph: the left one at xMin - lsb and the
  // right one an advance further; a composite takes them from the last
  // component that is marked to give its metrics.
  bool Phantoms(uint32_t glyph, int depth, int32_t& left, int32_t& advance) const {
    int32_t lsb = 0;
    if (!HMetrics(glyph, advance, lsb)) return false;
    const BigEndian outline = Outline(glyph);
    const auto contours = outline.I16(0);
    const int32_t xMin = contours ? outline.I16(2).value_or(0) : 0;
    left = xMin - lsb;
    // A negative contour count marks a composite. The depth limit ends the recursion when
    // components refer back to each other, and the glyph's own metrics then stand.
    if (!contours || *contours >= 0 || depth >= kMaxCompositeDepth) return true;
    uint64_t at = 10;
    for (;;) {
      const auto flags = outline.U16(at), component = outline.U16(at + 2);
      if (!flags || !component) break;
      // Component records vary in length, so unused parts must still be stepped over to find the
      // next one. Word arguments with a single scale take 4 + 4 + 2 = 10 bytes.
      at += 4 + ((*flags & kArgsAreWords) ? 4 : 2);
      if (*flags & kHaveScale) {
        at += 2;
      } else if (*flags & kHaveXYScale) {
        at += 4;
      } else if (*flags & kHaveTwoByTwo) {
        at += 8;
      }
      if (*flags & kUseMyMetrics) {
        int32_t l = 0, a = 0;
        // A component without readable metrics leaves the values found so far.
        if (Phantoms(*component, depth + 1, l, a)) {
          left = l;
          advance = a;
        }
      }
      if (!(*flags & kMoreComponents)) break;
    }
    return true;
  }
};

// The contours of a simple glyph; empty for a composite or damaged one.
std::vector<std::vector<FontTables::OutlinePoint>> SimpleOutline(const BigEndian& glyph) {
  std::vector<std::vector<FontTables::OutlinePoint>> contours;
  const auto count = glyph.I16(0);
  if (!count || *count <= 0) return contours;
  std::vector<uint16_t> ends;
  for (int i = 0; i < *count; ++i) {
    const auto end = glyph.U16(10 + 2 * uint64_t(i));
    // End points must rise strictly. This makes the last one the highest and keeps the indices of
    // the contour loop below within the point arrays.
    if (!end || (!ends.empty() && *end <= ends.back())) return {};
    ends.push_back(*end);
  }
  // Ends of 3 and 7 mean 8 points. The sum is 32-bit so that an end of 65535 does not wrap to
  // zero.
  const uint32_t points = uint32_t{ends.back()} + 1;
  uint64_t at = 10 + 2 * uint64_t(*count);
  const auto instructions = glyph.U16(at);
  if (!instructions) return {};
  at += 2 + *instructions;
  enum : uint8_t { kOnCurve = 1, kXShort = 2, kYShort = 4, kRepeat = 8, kXSame = 16, kYSame = 32 };
  std::vector<uint8_t> flags;
  while (flags.size() < points) {
    const auto flag = glyph.ByteAt(at);
    if (!flag) return {};
    ++at;
    flags.push_back(*flag);
    if (*flag & kRepeat) {
      const auto repeat = glyph.ByteAt(at++);
      if (!repeat) return {};
      // The count is of extra copies, so a repeat of 3 covers 4 points; a run past the last point
      // is cut off.
      for (int r = 0; r < *repeat && flags.size() < points; ++r) flags.push_back(*flag);
    }
  }
  std::vector<int32_t> xs(points), ys(points);
  // All x values are stored before the y values, so the read position carries over from the first
  // pass to the second.
  for (int axis = 0; axis < 2; ++axis) {
    const uint8_t shortBit = axis == 0 ? kXShort : kYShort;
    const uint8_t sameBit = axis == 0 ? kXSame : kYSame;
    int32_t value = 0;
    for (uint32_t i = 0; i < points; ++i) {
      if (flags[i] & shortBit) {
        const auto d = glyph.ByteAt(at++);
        if (!d) return {};
        // Coordinates are differences from the previous point. For a one-byte difference the same
        // bit gives the sign, set for plus; without the short bit it means an unchanged coordinate
        // that takes no bytes.
        value += (flags[i] & sameBit) ? *d : -int32_t{*d};
      } else if (!(flags[i] & sameBit)) {
        const auto d = glyph.I16(at);
        if (!d) return {};
        at += 2;
        value += *d;
      }
      (axis == 0 ? xs : ys)[i] = value;
    }
  }
  uint32_t first = 0;
  for (uint16_t end : ends) {
    std::vector<FontTables::OutlinePoint> contour;
    for (uint32_t i = first; i <= end; ++i)
      contour.push_back({xs[i], ys[i], (flags[i] & kOnCurve) != 0});
    contours.push_back(std::move(contour));
    first = uint32_t{end} + 1;
  }
  return contours;
}

}  // namespace

// Multiplies by a 16.16 factor and rounds halves away from zero. Working on magnitudes keeps both
// signs symmetric: -3 times 0x8000 (one half) gives -2, as 3 gives 2.
int64_t FreeTypeMulFix(int64_t a, int64_t b) {
  const bool negative = (a < 0) != (b < 0);
  const int64_t c = (std::llabs(a) * std::llabs(b) + 0x8000) >> 16;
  return negative ? -c : c;
}

int64_t FreeTypeDivFix(int64_t a, int64_t b) {
  const bool negative = (a < 0) != (b < 0);
  a = std::llabs(a);
  b = std::llabs(b);
  // Adding half the divisor rounds to nearest. A zero divisor yields the largest 32-bit value
  // instead of dividing.
  const int64_t q = b > 0 ? ((a << 16) + (b >> 1)) / b : 0x7FFFFFFF;
  return negative ? -q : q;
}

std::optional<FontTables> FontTables::Read(std::span<const uint8_t> data) {
  const BigEndian file(data);
  const auto version = file.U32(0);
  if (!version || (*version != 0x00010000 && *version != Tag("true"))) return std::nullopt;
  const auto head = FindTable(file, Tag("head"));
  const auto hhea = FindTable(file, Tag("hhea"));
  const auto maxp = FindTable(file, Tag("maxp"));
  const auto cmap = FindTable(file, Tag("cmap"));
  const auto hmtx = FindTable(file, Tag("hmtx"));
  // These five tables are required. The others are optional and have fallbacks below.
  if (!head || !hhea || !maxp || !cmap || !hmtx) return std::nullopt;

  FontTables t;
  const auto upem = head->U16(18);
  if (!upem) return std::nullopt;
  // A zero would later become the divisor of the pixel scale.
  t.metrics.unitsPerEm = *upem > 0 ? *upem : 2048;

  GlyphTables g;
  g.hmtx = *hmtx;
  g.numGlyphs = maxp->U16(4).value_or(0);
  g.numHMetrics = std::min<uint32_t>(hhea->U16(34).value_or(0), g.numGlyphs);
  g.longLoca = head->I16(50).value_or(0) != 0;
  if (const auto loca = FindTable(file, Tag("loca"))) g.loca = *loca;
  if (const auto glyf = FindTable(file, Tag("glyf"))) g.glyf = *glyf;

  // The cell: OS/2's Windows ascent and descent, else hhea's.
  const auto os2 = FindTable(file, Tag("OS/2"));
  const auto winAscent = os2 ? os2->U16(74) : std::nullopt;
  const auto winDescent = os2 ? os2->U16(76) : std::nullopt;
  const auto hheaAscent = hhea->I16(4), hheaDescent = hhea->I16(6);
  bool strikeout = false;
  if (winAscent && winDescent && *winAscent + *winDescent > 0) {
    t.metrics.ascent = *winAscent;
    t.metrics.descent = *winDescent;
    t.metrics.avgCharWidth = std::max<double>(0, os2->I16(2).value_or(0));
    const auto size = os2->I16(26), position = os2->I16(28);
    if (size && position && *size > 0) {
      t.metrics.strikeoutSize = *size;
      t.metrics.strikeoutPosition = *position;
      strikeout = true;
    }
  } else if (hheaAscent && hheaDescent && *hheaAscent - *hheaDescent > 0) {
    t.metrics.ascent = *hheaAscent;
    // hhea counts descent as negative below the baseline, while metrics.descent is positive: -483
    // is stored as 483.
    t.metrics.descent = -*hheaDescent;
  } else {
    t.metrics.ascent = 0.8 * t.metrics.unitsPerEm;
    t.metrics.descent = 0.2 * t.metrics.unitsPerEm;
  }
  if (!strikeout) {
    t.metrics.strikeoutPosition = 0.25 * t.metrics.unitsPerEm;
    t.metrics.strikeoutSize = 0.05 * t.metrics.unitsPerEm;
  }
  const auto post = FindTable(file, Tag("post"));
  const auto underlinePosition = post ? post->I16(8) : std::nullopt;
  const auto underlineThickness = post ? post->I16(10) : std::nullopt;
  // A position of -100 with thickness 50 is stored as -125. Both values fall back together if
  // either is missing or the thickness is not positive.
  if (underlinePosition && underlineThickness && *underlineThickness > 0) {
    // FreeType moves the line's top edge to its middle.
    t.metrics.underlinePosition = *underlinePosition - *underlineThickness / 2;
    t.metrics.underlineThickness = *underlineThickness;
  } else {
    t.metrics.underlinePosition = -0.1 * t.metrics.unitsPerEm;
    t.metrics.underlineThickness = 0.05 * t.metrics.unitsPerEm;
  }

  const auto unicode = UnicodeSubtable(*cmap);
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t code = Cp1252ToUnicode(static_cast<uint8_t>(b));
    if (DrawnAsItself(code)) t.drawCodes[b] = static_cast<uint16_t>(code);
    uint32_t glyph = unicode ? MapCode(*unicode, code) : 0;
    // An index beyond the font's glyph count becomes glyph 0, the missing glyph, as does an
    // unmapped code.
    if (glyph >= g.numGlyphs) glyph = 0;
    t.glyphs[b] = glyph;
    int32_t left = 0, advance = 0;
    if (g.Phantoms(glyph, 0, left, advance)) {
      t.phantomLeft[b] = left;
      t.advance[b] = advance;
    }
  }
  t.missingGlyph = SimpleOutline(g.Outline(0));
  // A soft hyphen is drawn under a hyphen that the font gives the same glyph,
  // else as the hyphen it looks like.
  constexpr uint8_t kSoftHyphen = 0xAD;
  if (t.glyphs[kSoftHyphen] != 0) {
    t.drawCodes[kSoftHyphen] = '-';
    // The order sets the preference: if several hyphens share the glyph, U+2010 is taken.
    for (const char32_t hyphen : {U'\u2010', U'\u2011', U'-'})
      if (unicode && MapCode(*unicode, hyphen) == t.glyphs[kSoftHyphen]) {
        t.drawCodes[kSoftHyphen] = static_cast<uint16_t>(hyphen);
        break;
      }
  }
  return t;
}

double GlyphAdvancePixels(const FontTables& font, uint8_t byte, double em, double xScale) {
  const double wanted = em * xScale;
  // cairo asks FreeType for at least one pixel and leaves the rest of the
  // scale to the font matrix; FreeType takes the size in 26.6 units.
  const double size = std::max(1.0, wanted);
  const auto size26 = static_cast<int64_t>(size * 64.0 + 0.5);
  const int64_t scale = FreeTypeDivFix(size26, static_cast<int64_t>(font.metrics.unitsPerEm));
  const int64_t left = font.phantomLeft[byte];
  // Both edges are scaled and rounded separately, so the difference can be one unit off from
  // scaling the advance alone.
  const int64_t advance26 =
      FreeTypeMulFix(left + font.advance[byte], scale) - FreeTypeMulFix(left, scale);
  // Hinted metrics: the advance rounded to whole pixels, then back to the
  // font's own scale.
  const int64_t rounded = (advance26 + 32) & ~int64_t{63};
  // Below one pixel this shrinks the hinted advance again: at em 0.5 the font above gives 64
  // units, thus 1 pixel at size 1, scaled to 0.5 and rounded up to 1.
  const double advance = static_cast<double>(rounded) / 64.0 / size * wanted;
  return std::round(advance);
}

}  // namespace qsx::gdi
