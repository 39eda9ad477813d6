// Format-2 images: the image box that places the next bitmap, and the bitmap
// record whose rows are decoded into a device-independent bitmap and drawn
// into that box.
#include <algorithm>

#include "player/bitmap_rows.h"
#include "player/dib.h"
#include "player/figure_player.h"

namespace qsx::player {

namespace {

// Width, height, kind and coding of a bitmap record.
constexpr int64_t kBitmapHeadBytes = 6;

}  // namespace

bool FigurePlayer::PlayImageBox(RecordHeader& rec) {
  uint16_t flags = 0;
  uint32_t id = 0;
  Transform t;
  const int32_t headerBytes = ReadObjectHeader(flags, id, t);
  if (headerBytes < 0) return false;
  rec.length -= headerBytes;
  gdi::Point a, b;
  rec.length -= ReadPoint(a);
  rec.length -= ReadPoint(b);
  // The corner with the larger figure y is the top once the axis is flipped.
  const gdi::Point topLeft{a.x, b.y};
  const gdi::Point bottomRight{b.x, a.y};
  ComposeTransform(t, t, transform);
  const gdi::Point c0 = MapPoint(t, topLeft);
  const gdi::Point c1 = MapPoint(t, bottomRight);
  imageRect = gdi::Rect{c0.x, c0.y, c1.x, c1.y};

  // A box whose data runs past the end of the figure has no children after
  // it: the rest is consumed, and children it claims fail.
  if (!Skip(rec.length)) Skip(cursor.Available());
  if (rec.childCount > 0 && !PlayRecords(rec.childCount)) {
    errorCode = PlayError::kImageBoxChild;
    return false;
  }
  return true;
}

bool FigurePlayer::DecodeBitmap(int64_t length) {
  const auto format = Format2PixelFormat(image.bitmapKind);
  if (!format) return Skip(length);
  const std::span<const gdi::RgbQuad> table =
      format->grey ? std::span<const gdi::RgbQuad>(GreyTable())
                   : std::span<const gdi::RgbQuad>(image.colorTable).first(format->colorCount);
  const int64_t pixels = int64_t{image.bitmapWidth} * image.bitmapHeight;
  if (!bitmapBudget->Allows(pixels)) return Skip(length);
  // Charged also where the pixels are not decoded, so that the slide stops
  // where it stops when drawn.
  if (!TakeWork(gdi::WorkCount{.bitmapPixels = static_cast<double>(pixels)})) return Skip(length);
  if (options.skipBitmapPixels) {
    bitmapBudget->Take(pixels);
    return Skip(length);
  }
  image.dibMemory =
      CreateDib(format->bitCount, format->colorCount, image.bitmapWidth, image.bitmapHeight, table);
  if (!image.dibMemory) return Skip(length);
  bitmapBudget->Take(pixels);
  image.dibMemory->StartRows((imageFlags & kImageRowsBottomFirst) != 0);
  const size_t available = std::min<int64_t>(std::max<int64_t>(length, 0), cursor.Available());
  DecodeBitmapRows(std::span<const uint8_t>(cursor.readPos, available),
                   image.bitmapPacked ? RowCoding::kPacked : RowCoding::kRaw, *image.dibMemory);
  // The rows were read in place; the whole of the data is passed over here.
  return Skip(length);
}

bool FigurePlayer::PlayBitmap(RecordHeader& rec) {
  if (rec.length < kBitmapHeadBytes || !ReadWord(image.bitmapWidth) ||
      !ReadWord(image.bitmapHeight) || !ReadByte(image.bitmapKind) ||
      !ReadByte(image.bitmapPacked)) {
    errorCode = PlayError::kShortBitmap;
    return false;
  }
  rec.length -= kBitmapHeadBytes;
  if (!DecodeBitmap(rec.length)) {
    image.dibMemory.reset();
    errorCode = PlayError::kBitmapData;
    return false;
  }
  if (image.dibMemory) {
    const std::span<const uint8_t> block = image.dibMemory->Block();
    DrawDib(*dc, imageRect, block, gdi::Rect{0, 0, DibWidth(block), DibHeight(block)}, nullptr);
    image.dibMemory.reset();
  }
  return true;  // the record's children are not played
}

}  // namespace qsx::player
