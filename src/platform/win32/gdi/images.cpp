// Images of the Windows backend: DIB sections that the platform draws into,
// written and read as PNG files (png_codec.h), and device contexts on them.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win32/gdi/gdi_backend.h"
#include "platform/win32/gdi/png_codec.h"

namespace qsx::gdi {

// Keeps each image as one 32-bit DIB section that is reached in two ways: GDI draws through its
// device context, while the code here reads and writes the same memory through bits. GDI may hold
// drawing calls back in a batch, so methods working on an existing image's bits call GdiFlush
// first; otherwise they could miss earlier drawing or be overwritten by it. Image::Create yields a
// white image, ReadPng fills one from a file, and CreateImageDC wraps one for drawing.
bool DibPixels::Create(int32_t w, int32_t h) {
  Release();
  if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide) return false;
  // The product is taken in 64 bits, so the comparison does not depend on it fitting int32_t.
  if (static_cast<int64_t>(w) * h > kPixelBudget) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // rows top down
  info.bmiHeader.biPlanes = 1;
  // Four bytes a pixel leave no padding at the end of a row, so pixel (x, y) is simply bits[y *
  // width + x].
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* data = nullptr;
  bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
  if (bitmap == nullptr || data == nullptr) {
    Release();
    return false;
  }
  dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    Release();
    return false;
  }
  // The bitmap first held by the context is kept, because Release must put it back before deleting
  // ours.
  previous = SelectObject(dc, bitmap);
  bits = static_cast<uint32_t*>(data);
  width = w;
  height = h;
  return true;
}

// Undoes Create in reverse order, since a bitmap still selected into a device context cannot be
// deleted. Each handle is tested and then cleared, so this also serves a half-finished Create and
// repeated calls.
void DibPixels::Release() {
  if (dc != nullptr) {
    if (previous != nullptr) SelectObject(dc, previous);
    DeleteDC(dc);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  bitmap = nullptr;
  dc = nullptr;
  previous = nullptr;
  bits = nullptr;
  width = height = 0;
  lastUser = nullptr;
}

// --- Image ------------------------------------------------------------------------

Image::Image() : impl_(std::make_unique<Impl>()) {}

Image::~Image() = default;

std::unique_ptr<Image> Image::Create(int32_t width, int32_t height, const TaskRunner&) {
  std::unique_ptr<Image> image;
  try {
    image.reset(new Image());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Failing here keeps an image without pixels from reaching the caller; the other methods use
  // bits without a null check.
  if (!image->impl_->pixels.Create(width, height)) return nullptr;
  image->Fill(0xFFFFFF);
  return image;
}

int32_t Image::Width() const { return impl_->pixels.width; }
int32_t Image::Height() const { return impl_->pixels.height; }

ColorRef Image::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  GdiFlush();
  const uint32_t pixel = impl_->pixels.bits[static_cast<int64_t>(y) * Width() + x];
  return Rgb(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
             static_cast<uint8_t>(pixel));
}

void Image::Fill(ColorRef color) {
  GdiFlush();
  // Red 0x12, green 0x34 and blue 0x56 give 0x00123456; the top byte stays zero.
  const uint32_t pixel =
      (uint32_t{RedOf(color)} << 16) | (uint32_t{GreenOf(color)} << 8) | BlueOf(color);
  std::fill_n(impl_->pixels.bits, static_cast<size_t>(Width()) * static_cast<size_t>(Height()),
              pixel);
}

bool Image::WritePng(const std::string& path, const TaskRunner&) const {
  GdiFlush();
  return WriteRgbPng(path, impl_->pixels.bits, Width(), Height());
}

// Encodes the whole file in memory and hands it to the sink in one call. An empty result means the
// encoder failed, and the sink is then not called.
bool Image::WritePng(const ByteSink& sink, const TaskRunner&) const {
  GdiFlush();
  const std::vector<uint8_t> png = EncodeRgbPng(impl_->pixels.bits, Width(), Height());
  return !png.empty() && sink(png.data(), png.size());
}

// The platform's images are written as PNG only: this build offers no JPEG
// (qsx.exe lists the formats it writes).
bool Image::WritesJpeg() { return false; }
bool Image::WriteJpeg(const ByteSink&, int) const { return false; }

std::unique_ptr<Image> Image::ReadPng(const std::string& path) {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  try {
    if (!ReadRgbPng(path, &pixels, &width, &height)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::unique_ptr<Image> image = Create(width, height);
  // A flat copy suffices because both sides hold 0x00RRGGBB rows, top down and unpadded. The Fill
  // within Create has already flushed GDI.
  if (image) std::copy(pixels.begin(), pixels.end(), image->impl_->pixels.bits);
  return image;
}

// Copies only the overlap, and nothing when there is none. With x = -3, a source 10 wide and a
// target 5 wide, columns 0 to 4 are written from source columns 3 to 7. The far edges are summed
// in 64 bits so that a large offset cannot overflow.
void Image::Blit(const Image& src, int32_t x, int32_t y) {
  GdiFlush();
  const int32_t left = std::max(0, x), top = std::max(0, y);
  const int32_t right = static_cast<int32_t>(std::min<int64_t>(Width(), int64_t{x} + src.Width()));
  const int32_t bottom =
      static_cast<int32_t>(std::min<int64_t>(Height(), int64_t{y} + src.Height()));
  for (int32_t row = top; row < bottom; ++row) {
    const uint32_t* from = src.impl_->pixels.bits + static_cast<int64_t>(row - y) * src.Width();
    uint32_t* to = impl_->pixels.bits + static_cast<int64_t>(row) * Width();
    for (int32_t col = left; col < right; ++col) to[col] = from[col - x];
  }
}

// The target carries the image's own device context handle and the address of its pixels, so the
// image must outlive the context returned.
std::unique_ptr<DeviceContext> CreateImageDC(Image& image, const CairoOptions& options,
                                             Point origin, Rect clip) {
  DibPixels& pixels = image.GetImpl().pixels;
  GdiTarget target;
  target.dc = pixels.dc;
  target.shared = &pixels;
  target.origin = origin;
  target.antialiasText = options.antialias;
  const Rect whole{0, 0, image.Width(), image.Height()};
  DeviceCaps caps;
  caps.horzRes = image.Width();
  caps.vertRes = image.Height();
  if (!clip.IsEmpty()) {
    target.clipped = true;
    // Drawing is limited to the part inside the image, yet the reported size is that of the full
    // clip: for x from 80 to 130 on an image 100 wide, drawing stops at 100 while horzRes is 50.
    target.clip = clip.Normalized().Intersect(whole);
    caps.horzRes = clip.Normalized().Width();
    caps.vertRes = clip.Normalized().Height();
  }
  caps.logPixelsX = caps.logPixelsY = options.dpi;
  caps.rasterCaps = kRcStretchBlt;
  auto device = CreateGdiDevice(target, caps);
  if (!device) return nullptr;
  try {
    auto dc =
        std::make_unique<DeviceContext>(std::move(device), DeviceContextOptions{options.printing});
    dc->SetAntialias(options.antialias);
    return dc;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qsx::gdi
