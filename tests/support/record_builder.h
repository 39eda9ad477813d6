// Writers for the bytes of figure records, so that a test reads like the case
// it checks:
//
//   Format2Figure fig;
//   fig.Header({0, 0, 1000, 500});
//   fig.Add(Rec(37).Color(0x0000FF));
//   fig.Add(Rec(32).Object(Obj().Translate(100, 0)).Child(Rec(21)...));
//   std::vector<uint8_t> records = fig.Records();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The record types by their names (kRecPolyline, kF1Polygon ...), and the
// flags of object headers (kObjectClosed ...).
#include "player/format1_state.h"
#include "player/format2_records.h"
#include "player/transform.h"

namespace qsx::test {

// Little-endian bytes.
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v);
  ByteWriter& U16(uint16_t v);
  ByteWriter& U32(uint32_t v);
  ByteWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // A 16.16 fixed-point value.
  ByteWriter& Fixed(double v);
  ByteWriter& Append(std::span<const uint8_t> bytes);
  ByteWriter& Append(std::initializer_list<uint8_t> bytes);
  ByteWriter& Text(std::string_view text);
  // The variable form of lengths and counts: 1 byte below 0xFF, else 0xFF and a
  // word, else 0xFF and two words with the high half first. `size` forces the
  // 3- or 5-byte form for a value that would fit a shorter one.
  ByteWriter& VarLength(uint32_t value, int size = 0);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// The object header that opens format-2 object records. Each part sets its
// flag bit.
class Obj {
 public:
  explicit Obj(uint16_t flags = 0) : flags_(flags) {}
  Obj& Flags(uint16_t extra) {
    flags_ |= extra;
    return *this;
  }
  Obj& Id(uint32_t id);  // 0x0020; 4 bytes above 0x7FFF
  Obj& Rotate(double degrees, double m11, double m22, double m21, double m12);  // 0x0010
  Obj& Scale(double m11, double m22);                                           // 0x0008
  Obj& Skew(double m21, double m12);                                            // 0x0004
  Obj& Translate(double dx, double dy);         // 0x0002, fraction before integer
  Obj& Bounds(uint32_t a = 0, uint32_t b = 0);  // 0x0001, two values not used
  Obj& Extra(uint32_t v = 0);                   // 0x0080, one value not used

  uint16_t FlagsValue() const { return flags_; }
  std::vector<uint8_t> Encode() const;

 private:
  uint16_t flags_;
  uint32_t id_ = 0;
  double angle_ = 0, m11_ = 1, m22_ = 1, m21_ = 0, m12_ = 0, dx_ = 0, dy_ = 0;
  uint32_t bounds_[2] = {};
  uint32_t extra_ = 0;
};

// One format-2 record: class, type, child count, length, data, children.
// Data is appended field by field; the count and length are those of what was
// added unless set explicitly (to write records that lie about themselves).
class Rec {
 public:
  explicit Rec(uint8_t type) : type_(type) {}
  Rec& Class(uint8_t c) {
    class_ = c;
    return *this;
  }

  Rec& U8(uint8_t v);
  Rec& U16(uint16_t v);
  Rec& U32(uint32_t v);
  Rec& I16(int16_t v);
  Rec& I32(int32_t v);
  Rec& Fixed(double v);
  Rec& Bytes(std::initializer_list<uint8_t> bytes);
  Rec& Bytes(std::span<const uint8_t> bytes);
  Rec& Zeros(size_t n);
  // Colour, 4-byte form: red, green, blue, 0 (from a COLORREF 0x00BBGGRR).
  Rec& Color(uint32_t colorRef);
  // Colour, 8-byte form: four 16-bit values.
  Rec& WideColor(uint16_t r, uint16_t g, uint16_t b, uint16_t unused = 0);
  // Point, 16-bit form.
  Rec& Point(int16_t x, int16_t y);
  // Point, 16.16 form.
  Rec& WidePoint(double x, double y);
  Rec& Object(const Obj& header);

  Rec& Child(Rec child);
  Rec& ChildCountAs(uint32_t count) {
    childCount_ = count;
    return *this;
  }
  Rec& LengthAs(uint32_t length) {
    length_ = length;
    return *this;
  }
  // Writes the child count and the length in the 3- or 5-byte form.
  Rec& VarForm(int size) {
    varSize_ = size;
    return *this;
  }

  size_t DataSize() const { return data_.Size(); }
  std::vector<uint8_t> Encode() const;
  void EncodeTo(ByteWriter& out) const;

 private:
  uint8_t class_ = 0;
  uint8_t type_;
  ByteWriter data_;
  std::vector<Rec> children_;
  std::optional<uint32_t> childCount_;
  std::optional<uint32_t> length_;
  int varSize_ = 0;
};

// --- format-2 slide backgrounds ------------------------------------------------
// Record 49 of the background class: a gradient from `top` to `bottom` as the
// slide's background fill; and record 57, which draws it.
Rec BackgroundGradient(uint32_t top, uint32_t bottom);
Rec DrawBackground();

// --- format-2 shape records (16-bit points) ---------------------------------
struct Pt {
  int16_t x = 0;
  int16_t y = 0;
};
// Record 21: a polyline, or with kObjectClosed (0x4000) in the header a polygon.
Rec Polyline(const Obj& header, std::initializer_list<Pt> points);
Rec Polyline(const Obj& header, const std::vector<Pt>& points);
// Record 23: nodes of three points each (incoming handle, anchor, outgoing handle).
Rec Curve(const Obj& header, const std::vector<Pt>& points);
// Record 24: two corners and the corner size.
Rec RoundRect(const Obj& header, Pt a, Pt b, Pt corner);
// Record 25: centre, radii, start and end offsets from the centre.
Rec Ellipse(const Obj& header, Pt centre, Pt radii, Pt start = {}, Pt end = {});

// Box of the figure header: left, top, right (the width), bottom (the height).
struct Box {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A format-2 figure: the header record (type 1) with its boxes and children,
// then the records that follow it.
class Format2Figure {
 public:
  // Narrow header: boxes as 16-bit values, 23 bytes of data.
  Format2Figure& Header(Box box, Box box2 = {});
  // Wide header: boxes as 16.16 values, 39 bytes of data, and wide points.
  Format2Figure& WideHeader(Box box, Box box2 = {});
  // Extra bytes at the end of the header data; children of the header.
  Format2Figure& HeaderPadding(size_t n);
  Format2Figure& HeaderChild(Rec child);
  Format2Figure& Add(Rec rec);
  Format2Figure& End();
  // Raw bytes after the records (to cut or pad a figure).
  Format2Figure& Raw(std::initializer_list<uint8_t> bytes);

  // The figure's records, as the player reads them.
  std::vector<uint8_t> Records() const;
  // The embedded figure: a figure prefix of generation 2, ten bytes, the
  // records.
  std::vector<uint8_t> Embedded() const;

 private:
  bool wide_ = false;
  Box box_, box2_;
  size_t padding_ = 0;
  bool hasHeader_ = false;
  std::vector<Rec> headerChildren_;
  ByteWriter body_;
};

// A figure prefix (16 bytes) followed by 10 unread bytes: what precedes the
// records of every embedded figure. Generation 1 or 2.
std::vector<uint8_t> FigurePrefix(uint8_t generation, uint16_t protection = 0,
                                  uint8_t productType = 1, uint8_t fileType = 22);

// A format-1 record: type, length in the variable form, data.
std::vector<uint8_t> Format1Record(uint8_t type, std::span<const uint8_t> data, int lengthSize = 0);

// Colour-map entry: red, green, blue.
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// A complete format-1 figure's records.
class Format1Figure {
 public:
  Format1Figure& Add(uint8_t type, std::initializer_list<uint8_t> data);
  Format1Figure& Add(uint8_t type, const ByteWriter& data);
  Format1Figure& End();  // record 16
  // Raw bytes (to write records that lie about their length).
  Format1Figure& Raw(std::initializer_list<uint8_t> bytes);

  // The records by what they do; points are 16-bit figure values.
  Format1Figure& Extent(uint16_t width, uint16_t height);                             // 15
  Format1Figure& Fill(uint8_t style, uint8_t index);                                  // 1
  Format1Figure& LineColor(uint8_t index);                                            // 2
  Format1Figure& Poly(uint8_t type, const std::vector<Pt>& points);                   // 6 or 8
  Format1Figure& Rectangle(Pt a, Pt b);                                               // 7
  Format1Figure& RoundRect(Pt a, Pt b, Pt corner);                                    // 32
  Format1Figure& Ellipse(Pt centre, Pt radii, uint16_t start = 0, uint16_t end = 0);  // 9
  Format1Figure& OpenCurve(const std::vector<Pt>& points);                            // 19
  Format1Figure& ClosedCurve(const std::vector<Pt>& points);                          // 31
  Format1Figure& ColorMap(uint16_t first, const std::vector<Rgb>& entries);           // 14
  Format1Figure& Shadow(int16_t dx, int16_t dy, uint32_t colorRef);                   // 44
  // Record 36 with a level (flag 0x0040) and the gradient block (0x0008).
  Format1Figure& Gradient(uint8_t level, const std::vector<uint32_t>& colors);
  Format1Figure& Translate(int32_t dx, int32_t dy);  // 46, flag 0x0002
  Format1Figure& Angle(uint16_t degrees);            // 46, flag 0x0010, identity factors
  Format1Figure& GroupBegin() { return Add(47, {}); }
  Format1Figure& GroupBreak() { return Add(48, {}); }
  Format1Figure& GroupEnd() { return Add(49, {}); }
  // Record 20: corners a (left, bottom) and b (right, top), the head and the
  // packed rows.
  Format1Figure& Bitmap(Pt a, Pt b, uint16_t width, uint16_t height, uint16_t depth,
                        std::initializer_list<uint8_t> packed);
  Format1Figure& Bitmap(Pt a, Pt b, uint16_t width, uint16_t height, uint16_t depth,
                        const std::vector<uint8_t>& packed);
  // Record 25 with one sub-record of kind 5 (size 11): the gradient's bottom
  // and top colours (COLORREF).
  Format1Figure& Background(uint32_t bottom, uint32_t top, bool on = true);
  // Record 24 of kind 0: the frame's corners and the encoded text.
  Format1Figure& Text(Pt a, Pt b, std::span<const uint8_t> text, uint8_t kind = 0);
  std::vector<uint8_t> Records() const { return body_.Bytes(); }
  std::vector<uint8_t> Embedded() const;

 private:
  ByteWriter body_;
};

}  // namespace qsx::test
