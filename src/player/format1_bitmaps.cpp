// Format-1 colour maps, bitmaps and backgrounds: the player's own 256-colour
// palette, run-length packed raster images laid into device-independent
// bitmaps, and the background record with its gradient.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "player/dib.h"
#include "player/format1_player.h"

namespace qsx::player {

namespace {

constexpr uint32_t kPaletteSize = 256;

// Bits per pixel of the bitmap record; any other value is 24-bit colour.
enum Format1Depth : int32_t { kDepth1 = 1, kDepth2 = 2, kDepth4 = 4, kDepth8 = 8, kDepth24 = 24 };

// Codes of the packed rows.
constexpr uint8_t kCodeRepeatRow = 0x00;
constexpr uint8_t kCodeFilled = 0x80;

// Sub-record kinds of the background record.
enum BackgroundKind : uint8_t {
  kBgColorPair = 0,
  kBgBlock1 = 1,
  kBgBlock2 = 2,
  kBgBlock3 = 3,
  kBgBlock4 = 4,
  kBgGradient = 5,
  kBgBlock7 = 7,
  kBgColorMap = 8,
  kBgBlock9 = 9,
  kBgLists = 10,
};
// Bytes the player reads of each kind that it passes over (0: none).
constexpr uint16_t BackgroundFieldBytes(uint8_t kind) {
  switch (kind) {
    case kBgColorPair:
      return 2;
    case kBgBlock1:
      return 89;
    case kBgBlock2:
      return 61;
    case kBgBlock3:
      return 3;
    case kBgBlock4:
      return 6;
    case kBgBlock7:
      return 18;
    case kBgBlock9:
      return 12;
    default:
      return 0;
  }
}
constexpr uint16_t kShortGradientSize = 11;
constexpr uint8_t kTrailingColorMap = 14;

// Row bytes by depth, in the signed 16-bit arithmetic of the record.
int32_t Format1RowBytes(int32_t depth, int16_t width) {
  switch (depth) {
    case kDepth1:
      return static_cast<int16_t>((width + 7) / 8);
    case kDepth2:
      return static_cast<int16_t>((width + 3) / 4);
    case kDepth4:
      return static_cast<int16_t>((width + 1) / 2);
    case kDepth8:
      return width;
    default:
      return static_cast<int16_t>(3 * width);
  }
}

uint32_t DepthColors(int32_t depth) {
  switch (depth) {
    case kDepth1:
      return 2;
    case kDepth4:
      return 16;
    case kDepth8:
      return 256;
    default:
      return 0;
  }
}

}  // namespace

void Format1Player::ReadColorMap(RecordReader& in) {
  uint16_t first = 0;
  uint16_t count = 0;
  in.ReadWord(first);
  in.ReadWord(count);
  if (count == 0 || uint32_t{first} + count > kPaletteSize) return;

  PaletteState& p = paletteState;
  if (p.paletteMemory.empty()) {
    try {
      p.paletteMemory.assign(kPaletteSize, gdi::PaletteEntry{});
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  for (uint32_t i = first; i < uint32_t{first} + count; ++i) {
    gdi::PaletteEntry& e = p.paletteMemory[i];
    in.ReadByte(e.red);
    in.ReadByte(e.green);
    in.ReadByte(e.blue);
    e.flags = 0;
  }
  if (count < kPaletteSize) {
    // Entries outside the map come from the palette in force; those it does
    // not have are black.
    const auto selected = dc.PaletteEntries();
    for (uint32_t i = 0; i < kPaletteSize; ++i) {
      if (i >= first && i < uint32_t{first} + count) continue;
      p.paletteMemory[i] = i < selected.size() ? selected[i] : gdi::PaletteEntry{};
      p.paletteMemory[i].flags = 0;
    }
  }
  if (p.previousPalette != nullptr) dc.SelectPalette(p.previousPalette, false);
  // One palette object serves every colour map: another device context (a
  // printer's, between pages) may still hold it, so it is refilled rather than
  // deleted.
  try {
    if (p.palette) {
      p.palette->SetEntries(p.paletteMemory);
    } else {
      p.palette = std::make_unique<gdi::Palette>(p.paletteMemory);
    }
  } catch (const std::bad_alloc&) {
    Warn1(WarningKind::kNoMemory);
    return;
  }
  const gdi::Palette* replaced = dc.SelectPalette(p.palette.get(), false);
  if (replaced == nullptr) return;
  // Only a palette that outlives every player is remembered: one that belongs
  // to another show's player may be gone by the next colour map.
  if (replaced != p.palette.get()) {
    p.previousPalette = replaced == &gdi::Palette::SystemDefault() ? replaced : nullptr;
  }
  dc.RealizePalette();
}

bool Format1Player::DecodeFormat1Bitmap(RecordReader& in) {
  // The record's length is not looked at: the rows decide where it ends.
  Format1BitmapWork& work = bitmapWork;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t depth = 0;
  uint16_t unused = 0;
  in.ReadWord(width);
  in.ReadWord(height);
  in.ReadWord(depth);
  in.ReadWord(unused);
  in.ReadWord(unused);
  work.width = static_cast<int16_t>(width);
  work.height = static_cast<int16_t>(height);
  work.depth = depth;
  work.rowBytes = Format1RowBytes(depth, static_cast<int16_t>(width));
  // Sizes with the top bit set are negative in the record's arithmetic: such a
  // bitmap has no rows.
  if (work.width <= 0 || work.height <= 0 || work.rowBytes <= 0) return false;
  // The bitmaps of a slide share one budget (see BitmapBudget).
  const int64_t pixels = int64_t{work.width} * work.height;
  if (pixels > gdi::kPixelBudget) {
    Warn1(WarningKind::kBitmapTooLarge, {work.width, work.height});
    return false;
  }
  if (!bitmaps.Allows(pixels)) {
    Warn1(WarningKind::kBitmapBudget, {pixels, bitmaps.Left()});
    return false;
  }
  if (!TakeWork(gdi::WorkCount{.bitmapPixels = static_cast<double>(pixels)})) return false;
  const size_t rowBytes = static_cast<size_t>(work.rowBytes);
  // Without pixels to keep, the rows are still walked: they decide where the
  // record ends.
  const size_t size = options.skipBitmapPixels ? 0 : rowBytes * static_cast<size_t>(work.height);
  try {
    work.pixels.assign(size, 0);
  } catch (const std::bad_alloc&) {
    Warn1(WarningKind::kNoMemory);
    return false;
  }
  bitmaps.Take(pixels);

  // Writes beyond the buffer are dropped; rows the data does not reach stay 0.
  std::vector<uint8_t>& buf = work.pixels;
  size_t pos = 0;
  auto put = [&](uint8_t v) {
    if (pos < size) buf[pos++] = v;
  };
  int32_t rows = work.height;
  size_t count = 0;
  auto countBytes = [&](size_t n) {
    count += n;
    if (count >= rowBytes) {
      --rows;
      count = 0;
    }
  };
  while (rows > 0) {
    uint8_t b = 0;
    uint8_t v = 0;
    if (!in.ReadByte(b)) break;
    if (b > kCodeFilled) {
      if (!in.ReadByte(v)) break;
      for (int i = 0; i < (b & 0x7F); ++i) put(v);
      countBytes(b & 0x7F);
    } else if (b == kCodeFilled) {
      if (!in.ReadByte(v)) break;
      for (int i = 0; i < v; ++i) put(0xFF);
      countBytes(v);
    } else if (b != kCodeRepeatRow) {
      for (int i = 0; i < b; ++i) {
        if (!in.ReadByte(v)) break;
        put(v);
      }
      countBytes(b);
    } else {
      if (!in.ReadByte(v)) break;
      const int32_t copies = std::min<int32_t>(v, rows);
      for (int32_t k = 0; k < copies; ++k) {
        // Before a whole row has been written the copy is of zeros.
        if (pos >= rowBytes) {
          for (size_t i = 0; i < rowBytes && pos < size; ++i) put(buf[pos - rowBytes]);
        } else {
          pos = std::min(pos + rowBytes, size);
        }
      }
      rows -= copies;
    }
  }
  return true;
}

void Format1Player::PlayFormat1Bitmap(RecordReader& in) {
  Format1BitmapWork& work = bitmapWork;
  uint16_t flags = 0;
  gdi::Point a;
  gdi::Point b;
  in.ReadWord(flags);
  ReadPoint(in, a);
  ReadPoint(in, b);
  const gdi::Point topLeft = ApplyObjectMatrix(FlipFormat1Point({a.x, b.y}));
  const gdi::Point bottomRight = ApplyObjectMatrix(FlipFormat1Point({b.x, a.y}));
  work.deviceRect = gdi::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};

  if (!DecodeFormat1Bitmap(in) || options.skipBitmapPixels) return;
  const bool drawable = work.depth == kDepth1 || work.depth == kDepth4 || work.depth == kDepth8 ||
                        work.depth == kDepth24;
  if (!drawable) {
    Warn1(WarningKind::kUnknownKind, {work.depth});
    return;
  }

  std::array<gdi::RgbQuad, 256> table{};
  const uint32_t colors = DepthColors(work.depth);
  const auto selected = dc.PaletteEntries();
  for (uint32_t i = 0; i < colors && i < selected.size(); ++i) {
    table[i] = gdi::RgbQuad{selected[i].blue, selected[i].green, selected[i].red, 0};
  }
  const int32_t bitCount = work.depth == kDepth24 ? kDib24Bit : work.depth;
  std::optional<Dib> dibImage = CreateDib(bitCount, colors, work.width, work.height,
                                          std::span<const gdi::RgbQuad>(table.data(), colors));
  if (!dibImage) {
    Warn1(WarningKind::kNoMemory);
    return;
  }

  // The first decoded row goes into the first row in memory; the stride's
  // padding stays zero.
  const size_t rowBytes = static_cast<size_t>(work.rowBytes);
  for (int32_t row = 0; row < work.height; ++row) {
    std::span<uint8_t> dest = dibImage->MemoryRow(row);
    const size_t n = std::min(rowBytes, dest.size());
    std::copy_n(work.pixels.begin() + static_cast<ptrdiff_t>(row * rowBytes), n, dest.begin());
  }
  const int32_t w = DibWidth(dibImage->Block());
  const int32_t h = DibHeight(dibImage->Block());
  // The source runs upward, so the first row in memory shows at the top; it
  // spans every row, the first one included.
  DrawDib(dc, work.deviceRect, dibImage->Block(), gdi::Rect{0, h, w, 0}, dc.CurrentPalette());
  work.pixels.clear();
}

void Format1Player::PlayBackgroundRecord(RecordReader& in) {
  bool trailing = false;
  // The sub-records, each its kind, its size and its data, as far as the
  // record's length says.
  int64_t left = in.Length();
  while (left > 0) {
    uint8_t kind = 0;
    uint16_t size = 0;
    if (!in.ReadByte(kind) || !in.ReadWord(size)) break;
    left -= 3 + int64_t{size};
    RecordReader sub(cursor, size);
    switch (kind) {
      case kBgColorPair:
      case kBgBlock1:
      case kBgBlock2:
      case kBgBlock3:
        sub.Skip(BackgroundFieldBytes(kind));
        trailing = true;
        break;
      case kBgGradient: {
        std::array<uint8_t, 15> f{};
        const uint32_t n = size == kShortGradientSize ? 11 : 15;
        if (!sub.ReadBytes(f.data(), n)) {
          trailing = false;
          break;
        }
        // Each colour is red, green, blue.
        const gdi::ColorRef bottom = gdi::Rgb(f[0], f[1], f[2]);
        const gdi::ColorRef top = gdi::Rgb(f[3], f[4], f[5]);
        const uint8_t on = size == kShortGradientSize ? f[7] : f[6];
        trailing = false;
        if (on != 0 && !backgrounds.DrawBackgroundGradient(dc, target, top, bottom)) {
          Warn1(WarningKind::kNoMemory);
        }
        break;
      }
      case kBgColorMap:
        ReadColorMap(sub);
        break;
      default:
        sub.Skip(BackgroundFieldBytes(kind));
        break;
    }
    if (sub.Left() > 0 && !sub.SkipRest()) sub.Skip(sub.Available());
  }
  if (!trailing) return;
  // A colour map without a record length may follow; it is read only from the
  // figure's own data.
  uint8_t next = 0;
  if (in.ReadByte(next) && next == kTrailingColorMap) ReadColorMap(in);
}

}  // namespace qsx::player
