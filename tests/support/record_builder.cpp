/*
 * Builds binary figure records in memory through chained calls, for two record formats. The lowest
 * layer appends little-endian fields to a byte vector; records and object headers are built on it,
 * and the shape functions fill in records of fixed types. Format-2 records are trees: a parent's
 * own data is written first, then its children in turn. Format-1 records are flat and go straight
 * into the figure's buffer, so the order of calls is the order of bytes. Either figure can return
 * its bytes with a figure prefix in front. Counts and lengths follow from what was added unless a
 * caller overrides them, and raw bytes go in unchecked, which allows deliberately malformed input.
 */
#include "support/record_builder.h"

#include <cmath>
#include <stdexcept>

#include "base/byte_reader.h"

namespace qsx::test {

// --- ByteWriter ---------------------------------------------------------------

ByteWriter& ByteWriter::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::U16(uint16_t v) {
  AppendU16(bytes_, v);
  return *this;
}

ByteWriter& ByteWriter::U32(uint32_t v) {
  AppendU32(bytes_, v);
  return *this;
}

ByteWriter& ByteWriter::Fixed(double v) {
  return I32(static_cast<int32_t>(std::llround(v * 65536.0)));
}

ByteWriter& ByteWriter::Append(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::Append(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::Text(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

// With size 0 the shortest form is chosen: 254 takes one byte, 300 becomes FF 2C 01. The value
// 0xFF itself needs the 3-byte form, since a first byte of 0xFF announces the longer ones. A
// forced size too small for the value throws std::invalid_argument.
ByteWriter& ByteWriter::VarLength(uint32_t value, int size) {
  if (size == 0) size = value < 0xFF ? 1 : value < 0x8000 ? 3 : 5;
  if (size == 1) {
    if (value >= 0xFF) throw std::invalid_argument("value does not fit one byte");
    return U8(static_cast<uint8_t>(value));
  }
  U8(0xFF);
  if (size == 3) {
    if (value >= 0x8000) throw std::invalid_argument("value does not fit the 3-byte form");
    return U16(static_cast<uint16_t>(value));
  }
  if (value > 0x7FFFFFFF) throw std::invalid_argument("value does not fit the 5-byte form");
  // The top bit of the first word tells the 5-byte form from the 3-byte one, which is why the
  // latter stops below 0x8000 and this one at 31 bits. 0x12345 gives the words 0x8001 and 0x2345.
  U16(static_cast<uint16_t>(0x8000 | (value >> 16)));
  return U16(static_cast<uint16_t>(value & 0xFFFF));
}

// --- Obj ------------------------------------------------------------------------

Obj& Obj::Id(uint32_t id) {
  flags_ |= 0x0020;
  id_ = id;
  return *this;
}

// Rotation, scale and skew share the matrix fields, so where they are combined the last call sets
// the values. The angle is stored beside the factors and neither is computed from the other; the
// caller supplies a matching pair, or a contradictory one.
Obj& Obj::Rotate(double degrees, double m11, double m22, double m21, double m12) {
  flags_ |= 0x0010;
  angle_ = degrees;
  m11_ = m11;
  m22_ = m22;
  m21_ = m21;
  m12_ = m12;
  return *this;
}

Obj& Obj::Scale(double m11, double m22) {
  flags_ |= 0x0008;
  m11_ = m11;
  m22_ = m22;
  return *this;
}

Obj& Obj::Skew(double m21, double m12) {
  flags_ |= 0x0004;
  m21_ = m21;
  m12_ = m12;
  return *this;
}

Obj& Obj::Translate(double dx, double dy) {
  flags_ |= 0x0002;
  dx_ = dx;
  dy_ = dy;
  return *this;
}

Obj& Obj::Bounds(uint32_t a, uint32_t b) {
  flags_ |= 0x0001;
  bounds_[0] = a;
  bounds_[1] = b;
  return *this;
}

Obj& Obj::Extra(uint32_t v) {
  flags_ |= 0x0080;
  extra_ = v;
  return *this;
}

// The parts are written in a fixed order, whatever the order of the calls that set them. A bit set
// through the constructor or Flags also brings its fields along, with their defaults: 0x0008 alone
// writes factors of 1 and 1.
std::vector<uint8_t> Obj::Encode() const {
  ByteWriter w;
  w.U16(flags_);
  if (flags_ & 0x0080) w.U32(extra_);
  if (flags_ & 0x0020) {
    // Uses the same top-bit escape as the long variable length, but without a leading 0xFF: 0x7FFF
    // is one word, 0x8000 becomes 0x8000 and 0x8000.
    if (id_ > 0x7FFF) {
      w.U16(static_cast<uint16_t>(0x8000 | (id_ >> 16)));
      w.U16(static_cast<uint16_t>(id_ & 0xFFFF));
    } else {
      w.U16(static_cast<uint16_t>(id_));
    }
  }
  if (flags_ & 0x0010) w.Fixed(angle_);
  // The masks cover two flags each: 0x0018 is rotate or scale, 0x0014 rotate or skew. A header
  // with several of them still holds each pair of factors once.
  if (flags_ & 0x0018) w.Fixed(m11_).Fixed(m22_);
  if (flags_ & 0x0014) w.Fixed(m21_).Fixed(m12_);
  if (flags_ & 0x0002) {
    // Integer part rounded down, the unsigned fraction written first.
    auto split = [](double v, int32_t& whole, uint16_t& frac) {
      // Rounding down keeps the fraction positive for negative offsets: -1.25 splits into -2 and
      // 0.75, written as 0xC000 and then 0xFFFFFFFE.
      const double f = std::floor(v);
      whole = static_cast<int32_t>(f);
      frac = static_cast<uint16_t>(std::lround((v - f) * 65536.0) & 0xFFFF);
    };
    int32_t dxInt = 0, dyInt = 0;
    uint16_t dxFrac = 0, dyFrac = 0;
    split(dx_, dxInt, dxFrac);
    split(dy_, dyInt, dyFrac);
    w.U16(dxFrac).I32(dxInt).U16(dyFrac).I32(dyInt);
  }
  if (flags_ & 0x0001) w.U32(bounds_[0]).U32(bounds_[1]);
  return w.Bytes();
}

// --- Rec --------------------------------------------------------------------------

Rec& Rec::U8(uint8_t v) {
  data_.U8(v);
  return *this;
}
Rec& Rec::U16(uint16_t v) {
  data_.U16(v);
  return *this;
}
Rec& Rec::U32(uint32_t v) {
  data_.U32(v);
  return *this;
}
Rec& Rec::I16(int16_t v) {
  data_.I16(v);
  return *this;
}
Rec& Rec::I32(int32_t v) {
  data_.I32(v);
  return *this;
}
Rec& Rec::Fixed(double v) {
  data_.Fixed(v);
  return *this;
}
Rec& Rec::Bytes(std::initializer_list<uint8_t> bytes) {
  data_.Append(bytes);
  return *this;
}
Rec& Rec::Bytes(std::span<const uint8_t> bytes) {
  data_.Append(bytes);
  return *this;
}
Rec& Rec::Zeros(size_t n) {
  for (size_t i = 0; i < n; ++i) data_.U8(0);
  return *this;
}
// The lowest byte of the value is red, so 0x0000FF is written as FF 00 00 00.
Rec& Rec::Color(uint32_t colorRef) {
  data_.U8(static_cast<uint8_t>(colorRef & 0xFF))
      .U8(static_cast<uint8_t>((colorRef >> 8) & 0xFF))
      .U8(static_cast<uint8_t>((colorRef >> 16) & 0xFF))
      .U8(0);
  return *this;
}
Rec& Rec::WideColor(uint16_t r, uint16_t g, uint16_t b, uint16_t unused) {
  data_.U16(r).U16(g).U16(b).U16(unused);
  return *this;
}
Rec& Rec::Point(int16_t x, int16_t y) {
  data_.I16(x).I16(y);
  return *this;
}
Rec& Rec::WidePoint(double x, double y) {
  data_.Fixed(x).Fixed(y);
  return *this;
}
Rec& Rec::Object(const Obj& header) {
  data_.Append(header.Encode());
  return *this;
}
// The child is held as its own copy, so changes made to the caller's record afterwards do not
// reach the parent.
Rec& Rec::Child(Rec child) {
  children_.push_back(std::move(child));
  return *this;
}

// The length counts this record's own data and not the bytes of its children, which follow after
// it. Overrides replace only the numbers written: LengthAs(100) on 4 bytes of data still writes 4
// bytes. A forced size applies to both the count and the length.
void Rec::EncodeTo(ByteWriter& out) const {
  out.U8(class_).U8(type_);
  const uint32_t count = childCount_.value_or(static_cast<uint32_t>(children_.size()));
  const uint32_t length = length_.value_or(static_cast<uint32_t>(data_.Size()));
  out.VarLength(count, varSize_);
  out.VarLength(length, varSize_);
  out.Append(data_.Bytes());
  for (const Rec& child : children_) child.EncodeTo(out);
}

std::vector<uint8_t> Rec::Encode() const {
  ByteWriter out;
  EncodeTo(out);
  return out.Bytes();
}

// --- shapes ------------------------------------------------------------------------

Rec Polyline(const Obj& header, std::initializer_list<Pt> points) {
  // The explicit vector selects the other overload; passing the list on as it is would call this
  // function again.
  return Polyline(header, std::vector<Pt>(points));
}

Rec Polyline(const Obj& header, const std::vector<Pt>& points) {
  Rec r(21);
  r.Object(header).U16(static_cast<uint16_t>(points.size()));
  for (const Pt& p : points) r.Point(p.x, p.y);
  return r;
}

Rec BackgroundGradient(uint32_t top, uint32_t bottom) {
  // Eleven bytes of data, the top colour before the bottom one. The format-1 Background takes and
  // writes them the other way round.
  return Rec(49).Class(3).U8(1).U16(2).Color(top).Color(bottom);
}

// Five zero bytes, in the default class 0 rather than the class 3 of the fill record.
Rec DrawBackground() { return Rec(57).U8(0).U32(0); }

Rec Curve(const Obj& header, const std::vector<Pt>& points) {
  Rec r(23);
  // The count is in nodes while all points are written, so the list should hold a multiple of
  // three: 6 points give a count of 2 and 24 bytes.
  r.Object(header).U16(static_cast<uint16_t>(points.size() / 3));
  for (const Pt& p : points) r.Point(p.x, p.y);
  return r;
}

Rec RoundRect(const Obj& header, Pt a, Pt b, Pt corner) {
  return Rec(24).Object(header).Point(a.x, a.y).Point(b.x, b.y).Point(corner.x, corner.y);
}

Rec Ellipse(const Obj& header, Pt centre, Pt radii, Pt start, Pt end) {
  return Rec(25)
      .Object(header)
      .Point(centre.x, centre.y)
      .Point(radii.x, radii.y)
      .Point(start.x, start.y)
      .Point(end.x, end.y)
      .U16(0);
}

// --- Format2Figure ------------------------------------------------------------------

Format2Figure& Format2Figure::Header(Box box, Box box2) {
  hasHeader_ = true;
  wide_ = false;
  box_ = box;
  box2_ = box2;
  return *this;
}

Format2Figure& Format2Figure::WideHeader(Box box, Box box2) {
  hasHeader_ = true;
  wide_ = true;
  box_ = box;
  box2_ = box2;
  return *this;
}

Format2Figure& Format2Figure::HeaderPadding(size_t n) {
  padding_ = n;
  return *this;
}

Format2Figure& Format2Figure::HeaderChild(Rec child) {
  headerChildren_.push_back(std::move(child));
  return *this;
}

// The record is encoded at once, so it is final here, whereas header children stay records until
// the figure is read out.
Format2Figure& Format2Figure::Add(Rec rec) {
  rec.EncodeTo(body_);
  return *this;
}

// A record of type 2 with neither data nor children: 00 02 00 00. Nothing adds it automatically,
// so a figure without this call has no such record.
Format2Figure& Format2Figure::End() { return Add(Rec(2)); }

Format2Figure& Format2Figure::Raw(std::initializer_list<uint8_t> bytes) {
  body_.Append(bytes);
  return *this;
}

std::vector<uint8_t> Format2Figure::Records() const {
  ByteWriter out;
  // Without a header call only the body is returned, and any padding or header children set are
  // not written.
  if (hasHeader_) {
    Rec header(1);
    // The fifth byte tells wide boxes from narrow ones. Narrow data is 4 + 1 + 8 * 2 + 2 = 23
    // bytes, wide data 4 + 1 + 8 * 4 + 2 = 39, before padding.
    header.Zeros(4).U8(wide_ ? 1 : 0);
    for (const Box& b : {box_, box2_}) {
      for (int32_t v : {b.left, b.top, b.right, b.bottom}) {
        if (wide_) {
          header.Fixed(v);
        } else {
          // Negative coordinates keep their low 16 bits: -1 is written as 0xFFFF.
          header.U16(static_cast<uint16_t>(v));
        }
      }
    }
    header.U16(0).Zeros(padding_);
    for (const Rec& child : headerChildren_) header.Child(child);
    header.EncodeTo(out);
  }
  out.Append(body_.Bytes());
  return out.Bytes();
}

std::vector<uint8_t> FigurePrefix(uint8_t generation, uint16_t protection, uint8_t productType,
                                  uint8_t fileType) {
  ByteWriter w;
  // Together with the next line this makes 4 + 4 + 4 * 1 + 2 * 2 = 16 bytes; with the ten zeros
  // below, records start at offset 26.
  w.Append({0xFF, 'Q', 'X', 'V'}).U32(0).U8(productType).U8(fileType).U8(generation).U8(0);
  w.U16(protection).U16(0);
  for (int i = 0; i < 10; ++i) w.U8(0);
  return w.Bytes();
}

std::vector<uint8_t> Format2Figure::Embedded() const {
  std::vector<uint8_t> out = FigurePrefix(2);
  const std::vector<uint8_t> records = Records();
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// --- format 1 -------------------------------------------------------------------------

std::vector<uint8_t> Format1Record(uint8_t type, std::span<const uint8_t> data, int lengthSize) {
  ByteWriter w;
  w.U8(type).VarLength(static_cast<uint32_t>(data.size()), lengthSize).Append(data);
  return w.Bytes();
}

Format1Figure& Format1Figure::Add(uint8_t type, std::initializer_list<uint8_t> data) {
  body_.Append(Format1Record(type, std::span<const uint8_t>(data.begin(), data.size())));
  return *this;
}

Format1Figure& Format1Figure::Add(uint8_t type, const ByteWriter& data) {
  body_.Append(Format1Record(type, data.Bytes()));
  return *this;
}

// The empty list selects the initializer_list overload and gives a record without data: 10 00.
Format1Figure& Format1Figure::End() { return Add(16, {}); }

Format1Figure& Format1Figure::Raw(std::initializer_list<uint8_t> bytes) {
  body_.Append(bytes);
  return *this;
}

Format1Figure& Format1Figure::Extent(uint16_t width, uint16_t height) {
  return Add(15, ByteWriter().U16(0).U16(width).U16(height));
}

Format1Figure& Format1Figure::Fill(uint8_t style, uint8_t index) { return Add(1, {style, index}); }

Format1Figure& Format1Figure::LineColor(uint8_t index) {
  return Add(2, ByteWriter().U8(0).U8(index).U16(1));
}

// The type decides what the points mean; the layout is the same for both. Three points make 2 + 3
// * 4 = 14 bytes of data.
Format1Figure& Format1Figure::Poly(uint8_t type, const std::vector<Pt>& points) {
  ByteWriter w;
  w.U16(static_cast<uint16_t>(points.size()));
  for (const Pt& p : points) w.I16(p.x).I16(p.y);
  return Add(type, w);
}

Format1Figure& Format1Figure::Rectangle(Pt a, Pt b) {
  return Add(7, ByteWriter().I16(a.x).I16(a.y).I16(b.x).I16(b.y));
}

Format1Figure& Format1Figure::RoundRect(Pt a, Pt b, Pt corner) {
  return Add(32, ByteWriter().I16(a.x).I16(a.y).I16(b.x).I16(b.y).I16(corner.x).I16(corner.y));
}

Format1Figure& Format1Figure::Ellipse(Pt centre, Pt radii, uint16_t start, uint16_t end) {
  return Add(9, ByteWriter()
                    .I16(centre.x)
                    .I16(centre.y)
                    .I16(radii.x)
                    .I16(radii.y)
                    .U16(0)
                    .U16(start)
                    .U16(end)
                    .U16(0));
}

// Four zero bytes stand before the count here and not in the closed curve. Both count single
// points, unlike the format-2 Curve, which counts nodes of three.
Format1Figure& Format1Figure::OpenCurve(const std::vector<Pt>& points) {
  ByteWriter w;
  w.U32(0).U16(static_cast<uint16_t>(points.size()));
  for (const Pt& p : points) w.I16(p.x).I16(p.y);
  return Add(19, w);
}

Format1Figure& Format1Figure::ClosedCurve(const std::vector<Pt>& points) {
  ByteWriter w;
  w.U16(static_cast<uint16_t>(points.size()));
  for (const Pt& p : points) w.I16(p.x).I16(p.y);
  return Add(31, w);
}

// Entries are three bytes each with no fourth byte, unlike the colours written by Rec::Color.
Format1Figure& Format1Figure::ColorMap(uint16_t first, const std::vector<Rgb>& entries) {
  ByteWriter w;
  w.U16(first).U16(static_cast<uint16_t>(entries.size()));
  for (const Rgb& e : entries) w.U8(e.red).U8(e.green).U8(e.blue);
  return Add(14, w);
}

// Each offset is a zero fraction followed by a 32-bit integer, the layout Obj uses for its
// translation. Widening keeps the sign, so -3 is written as 0xFFFFFFFD.
Format1Figure& Format1Figure::Shadow(int16_t dx, int16_t dy, uint32_t colorRef) {
  return Add(44, ByteWriter().U16(0).I32(dx).U16(0).I32(dy).U32(colorRef));
}

Format1Figure& Format1Figure::Gradient(uint8_t level, const std::vector<uint32_t>& colors) {
  ByteWriter w;
  w.U16(0x0040 | 0x0008).U8(level).U8(0).I16(static_cast<int16_t>(colors.size()));
  // The angle word is present only with two or more colours. Two colours make 2 + 1 + 1 + 2 + 2 +
  // 8 = 16 bytes, a single one 6 + 4 = 10.
  if (colors.size() > 1) w.U16(0);  // angle
  for (uint32_t c : colors) w.U32(c);
  return Add(36, w);
}

Format1Figure& Format1Figure::Translate(int32_t dx, int32_t dy) {
  return Add(46, ByteWriter().U16(0x0002).U16(0).I32(dx).U16(0).I32(dy));
}

// The angle is a plain 16-bit number of degrees, where Obj::Rotate writes 16.16. The factors stay
// 1, 1, 0, 0 whatever the angle, so the record's matrix does not turn anything by itself.
Format1Figure& Format1Figure::Angle(uint16_t degrees) {
  return Add(46, ByteWriter().U16(0x0010).U16(degrees).Fixed(1).Fixed(1).Fixed(0).Fixed(0));
}

Format1Figure& Format1Figure::Bitmap(Pt a, Pt b, uint16_t width, uint16_t height, uint16_t depth,
                                     std::initializer_list<uint8_t> packed) {
  return Bitmap(a, b, width, height, depth, std::vector<uint8_t>(packed));
}

// Twenty bytes of head come before the rows. The rows are appended as given, already packed by the
// caller, and are not compared with the width, height or depth.
Format1Figure& Format1Figure::Bitmap(Pt a, Pt b, uint16_t width, uint16_t height, uint16_t depth,
                                     const std::vector<uint8_t>& packed) {
  ByteWriter w;
  w.U16(0).I16(a.x).I16(a.y).I16(b.x).I16(b.y).U16(width).U16(height).U16(depth).U16(0).U16(0);
  w.Append(packed);
  return Add(20, w);
}

Format1Figure& Format1Figure::Background(uint32_t bottom, uint32_t top, bool on) {
  ByteWriter w;
  // The size covers what follows it: 3 bytes for each colour and 5 closing bytes, of which the
  // second is the on switch, 3 + 3 + 5 = 11.
  w.U8(5).U16(11);
  w.U8(bottom & 0xFF).U8((bottom >> 8) & 0xFF).U8((bottom >> 16) & 0xFF);
  w.U8(top & 0xFF).U8((top >> 8) & 0xFF).U8((top >> 16) & 0xFF);
  w.U8(0).U8(on ? 1 : 0).U8(0).U8(0).U8(0);
  return Add(25, w);
}

// The head is 21 bytes: 4 + 2 + 2 for the zeros and the text length, 8 for the corners, 4 zeros
// and the kind. The length is a 16-bit byte count, so the text may have at most 65535 bytes.
Format1Figure& Format1Figure::Text(Pt a, Pt b, std::span<const uint8_t> text, uint8_t kind) {
  ByteWriter w;
  w.U32(0).U16(0).U16(static_cast<uint16_t>(text.size()));
  w.U16(static_cast<uint16_t>(a.x)).U16(static_cast<uint16_t>(a.y));
  w.U16(static_cast<uint16_t>(b.x)).U16(static_cast<uint16_t>(b.y));
  w.U16(0).U16(0).U8(kind).Append(text);
  return Add(24, w);
}

// The prefix names generation 1, matching the flat records after it. The body is copied as it
// stands, so End has to be called first if the figure is to have its closing record.
std::vector<uint8_t> Format1Figure::Embedded() const {
  std::vector<uint8_t> out = FigurePrefix(1);
  out.insert(out.end(), body_.Bytes().begin(), body_.Bytes().end());
  return out;
}

}  // namespace qsx::test
