// Inside the Windows backend of the graphics layer: the device whose calls go to
// the platform's own graphics interface on a device context handle, the pixels
// behind images and compatible bitmaps (DIB sections), and the platform fonts
// made from the layer's fonts. Only backend files include this header: it
// brings in <windows.h>, whose macros would rename the layer's own calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/row_raster.h"
#include "platform/win32/windows_api.h"

namespace qsx::gdi {

using win32::WideText;

// 32-bit pixels (0x00RRGGBB), rows top down, selected into a memory device
// context of their own for as long as they live. Devices that draw on the
// pixels share that device context and put their settings back on it when
// another one drew last.
struct DibPixels {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;  // what `dc` held before `bitmap`
  uint32_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  const void* lastUser = nullptr;  // the device that set up `dc` last

  // False when the size is refused or the platform has no memory for it.
  bool Create(int32_t w, int32_t h);
  void Release();
  ~DibPixels() { Release(); }
};

struct Image::Impl {
  DibPixels pixels;
};

// Pixels of a compatible bitmap.
class GdiBitmap final : public Bitmap::Storage {
 public:
  DibPixels pixels;
};

// Where a GDI device draws.
struct GdiTarget {
  HDC dc = nullptr;             // the device context drawn on
  bool ownsDc = false;          // deleted with the device (memory device contexts)
  DibPixels* shared = nullptr;  // pixels whose device context `dc` is, when shared
  Point origin;                 // where device (0, 0) lies on `dc`
  bool clipped = false;         // drawing kept inside `clip` (in `dc` coordinates)
  Rect clip;
  bool antialiasText = true;  // glyph edges smoothed (else one colour per pixel)
};

// A device drawing on `target`, answering `caps`. A memory device (no `dc`)
// draws once a bitmap is selected.
std::unique_ptr<Device> CreateGdiDevice(const GdiTarget& target, const DeviceCaps& caps);

// The device context a printer device context wraps: its device capabilities
// as the platform reports them.
DeviceCaps CapsOf(HDC dc);

// Tells a device that CreateGdiDevice made what its device context answers
// now (a printer's, after its page was turned), and that the settings it put
// on it may be gone.
void SetDeviceCaps(Device& device, const DeviceCaps& caps);

// A new platform font with the arguments of `params` (the caller deletes it);
// null when the platform refuses them. `antialias` false asks for glyphs
// without smoothed edges.
HFONT MakePlatformFont(const LogFont& params, bool antialias);

// The platform fonts of one user: a device, drawn on by one thread at a time,
// or the layer's measuring context, under its lock. A font is selected only
// during a call, never in between, so the cache may delete it when it fills.
class PlatformFonts {
 public:
  PlatformFonts() = default;
  ~PlatformFonts();
  PlatformFonts(const PlatformFonts&) = delete;
  PlatformFonts& operator=(const PlatformFonts&) = delete;
  // The platform font for `font` (null: the layer's default font); a stock
  // font when the platform refuses it.
  HFONT Get(const Font* font, bool antialias);

 private:
  void Clear();
  std::vector<std::tuple<LogFont, bool, HFONT>> fonts_;
};

// Text in a font laid out as on the view (Font::Layout, a printed page's):
// each byte advances by the view's whole pixels (GetTextExtentPoint32 of the
// byte in the same font at the view's size on the screen), enlarged to the
// device's units and rounded where it ends, so that text breaks, stacks and
// spaces on paper as on the screen.
struct ViewText {
  std::vector<INT> advances;  // device units per byte (ExtTextOut's spacing)
  int32_t width = 0;          // their sum
  double ascent = 0;          // the view's, enlarged: where the baseline lies below the top
  double descent = 0;
  int32_t lineHeight = 0;  // the view's line, enlarged
};
// False (nothing laid out) when `font` lays its text out by its own metrics.
bool LayOutAsOnView(const Font* font, std::string_view text, bool antialias, ViewText& out);

// Outlines whose edges many rows meet: the platform's polygon fill and region
// making cost grows with the square of the edges a row meets, so the device
// fills such outlines row by row itself (RasteriseRows) and hands the rows to
// the platform as a region of rectangles, which it makes in linear time.
//
// The edges of closed polygons (coordinates held as the device holds them).
std::vector<Edge> EdgesOf(const std::vector<std::vector<Point>>& polygons);
// Whether the rows of `reach` meet too many pairs of the edges (CrossingBound)
// for the platform.
bool IsCrowded(const std::vector<Edge>& edges, Rect reach);
// The pixels within `reach` whose centres lie inside the outline by its fill
// rule, as a region of one rectangle per run of pixels, moved by `origin`.
// Null when memory runs out; an empty region when nothing is covered.
HRGN RowRegion(const std::vector<Edge>& edges, bool winding, Rect reach, Point origin);

}  // namespace qsx::gdi
