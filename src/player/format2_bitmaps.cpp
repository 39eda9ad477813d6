// Format-2 images: the image box that places the next bitmap, and the bitmap
// record whose rows are decoded into a device-independent bitmap and drawn
// into that box.
#include <algorithm>

#include "player/bitmap_rows.h"
#include "player/dib.h"
#include "player/format2_player.h"

namespace qsx::player {

namespace {

// Width, height, kind and coding of a bitmap record.
constexpr int64_t kBitmapHeadBytes = 6;

}  // namespace

bool Format2Player::PlayImageBox(const RecordHeader& rec, RecordReader& in) {
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  if (ReadObjectHeader(in.Cursor(), flags, id, t) < 0) return Cut(rec, in);
  gdi::Point a, b;
  ReadPoint(in, a);
  ReadPoint(in, b);
  // The corner with the larger figure y is the top once the axis is flipped.
  const gdi::Point topLeft{a.x, b.y};
  const gdi::Point bottomRight{b.x, a.y};
  ComposeTransform(t, t, transform);
  const gdi::Point c0 = MapPoint(t, topLeft);
  const gdi::Point c1 = MapPoint(t, bottomRight);
  imageRect = gdi::Rect{c0.x, c0.y, c1.x, c1.y};

  // A box whose data runs past the end of the figure has no children after
  // it: the rest is consumed, and children it claims fail (and say so).
  if (!in.SkipRest()) {
    if (rec.childCount == 0) SkipFailed(rec, in);
    in.Skip(in.Available());
  }
  return rec.childCount == 0 || PlayRecords(rec.childCount, rec);
}

bool Format2Player::DecodeBitmap(const RecordHeader& rec, RecordReader& in) {
  const auto format = Format2PixelFormat(image.bitmapKind);
  if (!format) {
    Warn(WarningKind::kUnknownKind, rec.offset, rec.type, {image.bitmapKind});
    return SkipRest(rec, in);
  }
  const std::span<const gdi::RgbQuad> table =
      format->grey ? std::span<const gdi::RgbQuad>(GreyTable())
                   : std::span<const gdi::RgbQuad>(image.colorTable).first(format->colorCount);
  const int64_t pixels = int64_t{image.bitmapWidth} * image.bitmapHeight;
  if (!bitmaps.Allows(pixels)) {
    if (pixels > gdi::kPixelBudget) {
      Warn(WarningKind::kBitmapTooLarge, rec.offset, rec.type,
           {image.bitmapWidth, image.bitmapHeight});
    } else {
      Warn(WarningKind::kBitmapBudget, rec.offset, rec.type, {pixels, bitmaps.Left()});
    }
    return SkipRest(rec, in);
  }
  // Charged also where the pixels are not decoded, so that the slide stops
  // where it stops when drawn.
  if (!TakeWork(gdi::WorkCount{.bitmapPixels = static_cast<double>(pixels)})) {
    return SkipRest(rec, in);
  }
  if (options.skipBitmapPixels) {
    bitmaps.Take(pixels);
    return SkipRest(rec, in);
  }
  image.dibMemory =
      CreateDib(format->bitCount, format->colorCount, image.bitmapWidth, image.bitmapHeight, table);
  if (!image.dibMemory) {
    // A bitmap of no size has nothing to lose.
    if (pixels > gdi::kPixelBudget) {
      Warn(WarningKind::kBitmapTooLarge, rec.offset, rec.type,
           {image.bitmapWidth, image.bitmapHeight});
    } else if (pixels > 0) {
      Warn(WarningKind::kNoMemory, rec.offset, rec.type);
    }
    return SkipRest(rec, in);
  }
  bitmaps.Take(pixels);
  image.dibMemory->StartRows((imageFlags & kImageRowsBottomFirst) != 0);
  const size_t available = std::min<int64_t>(std::max<int64_t>(in.Left(), 0), in.Available());
  DecodeBitmapRows(in.Unread().first(available),
                   image.bitmapPacked ? RowCoding::kPacked : RowCoding::kRaw, *image.dibMemory);
  // The rows were read in place; the whole of the data is passed over here.
  return SkipRest(rec, in);
}

bool Format2Player::PlayBitmap(const RecordHeader& rec, RecordReader& in) {
  if (in.Length() < kBitmapHeadBytes) {
    return Fail(rec, WarningKind::kRecordTooShort, {rec.length, kBitmapHeadBytes});
  }
  if (!in.ReadWord(image.bitmapWidth) || !in.ReadWord(image.bitmapHeight) ||
      !in.ReadByte(image.bitmapKind) || !in.ReadByte(image.bitmapPacked)) {
    return Cut(rec, in);
  }
  if (!DecodeBitmap(rec, in)) {
    image.dibMemory.reset();
    return false;
  }
  if (image.dibMemory) {
    const std::span<const uint8_t> block = image.dibMemory->Block();
    DrawDib(dc, imageRect, block, gdi::Rect{0, 0, DibWidth(block), DibHeight(block)}, nullptr);
    image.dibMemory.reset();
  }
  return true;  // the record's children are not played
}

}  // namespace qsx::player
