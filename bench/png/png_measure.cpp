// Measures PNG encoders on slide images: cairo's writer against the libdeflate
// writer with each fixed filter and levels 1 to 6. For every combination: the
// encoding time and the file size summed over the slides, as ratios to cairo's,
// and whether every decoded pixel equals the image's.
//   png_measure SHOW.qsx WIDTHxHEIGHT [FIRST LAST]
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/cairo_device.h"
#include "platform/gdi/devices.h"
#include "platform/gdi/png_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Draws each chosen slide once and encodes that same image with cairo and with every combination
// of filter and level. Each encoding is repeated, and its median time and its size are added to
// that encoder's Totals. The PNG of each PngWriter is then decoded through cairo and compared with
// the drawn surface. Entry 0 of the totals belongs to cairo and entry i + 1 to writer i, an order
// that the set-up, the loop and the final ratios all rely on.
constexpr int kRepeats = 3;

// Cairo hands over the PNG in pieces, which are added to whatever the vector already holds, so the
// caller empties it before each encoding.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A read position in bytes it does not own; the vector must outlive the decoding.
struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};
cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // Cairo expects exactly `length` bytes, so a short remainder is an error and not a partial read.
  if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Whether `png` decodes to the pixels of `surface`.
bool SamePixels(const std::vector<uint8_t>& png, cairo_surface_t* surface) {
  Reader reader{&png};
  // On failure cairo returns a surface in an error state, not null, so the status can be asked and
  // the surface destroyed on either path.
  cairo_surface_t* back = cairo_image_surface_create_from_png_stream(Read, &reader);
  bool same = cairo_surface_status(back) == CAIRO_STATUS_SUCCESS &&
              cairo_image_surface_get_width(back) == cairo_image_surface_get_width(surface) &&
              cairo_image_surface_get_height(back) == cairo_image_surface_get_height(surface);
  if (same) {
    cairo_surface_flush(back);
    const int w = cairo_image_surface_get_width(surface),
              h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h && same; ++y) {
      const auto* a = reinterpret_cast<const uint32_t*>(
          cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
      const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(back) +
                                                        y * cairo_image_surface_get_stride(back));
      // The top byte is masked off, so 0xFF102030 and 0x00102030 count as equal: only the colour
      // is compared.
      for (int x = 0; x < w; ++x)
        if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) {
          same = false;
          break;
        }
    }
  }
  cairo_surface_destroy(back);
  return same;
}

// Runs f kRepeats times and returns the middle time, so one slow run does not count. What f leaves
// behind is the result of its last run.
template <typename F>
double MedianSeconds(F&& f) {
  std::vector<double> t;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = Clock::now();
    f();
    t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Totals {
  std::string name;
  double seconds = 0;
  uint64_t bytes = 0;
  // Starts true and is only ever cleared, so one differing slide marks the encoder for the whole
  // run.
  bool same = true;
};

}  // namespace

int main(int argc, char** argv) {
  // FIRST and LAST come together or not at all, so four arguments in argv are refused.
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: png_measure SHOW.qsx WIDTHxHEIGHT [FIRST LAST]\n");
    return 2;
  }
  int w = 0, h = 0;
  if (std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
  qsx::ShowDocument document;
  if (document.Load(argv[1]) != 0) return 1;
  int first = 1, last = document.GetPageCount(nullptr);
  if (argc == 5) {
    first = std::atoi(argv[3]);
    // Slides count from 1 and LAST is included; it is cut to the show's length, so 10 20 on 15
    // slides measures 10 to 15.
    last = std::min(last, std::atoi(argv[4]));
  }

  const qsx::gdi::PngFilter filters[] = {qsx::gdi::PngFilter::kNone, qsx::gdi::PngFilter::kSub,
                                         qsx::gdi::PngFilter::kUp, qsx::gdi::PngFilter::kAverage,
                                         qsx::gdi::PngFilter::kPaeth};
  // Same order as `filters`, since one index picks both.
  const char* filterNames[] = {"none", "sub", "up", "average", "paeth"};
  std::vector<Totals> totals;
  std::vector<std::unique_ptr<qsx::gdi::PngWriter>> writers;
  totals.push_back({"cairo"});
  for (int f = 0; f < 5; ++f)
    for (int level = 1; level <= 6; ++level) {
      totals.push_back({std::string(filterNames[f]) + " " + std::to_string(level)});
      // Pushed together with its totals entry to keep the two lists in step: "up 3" is writer 14
      // and totals entry 15.
      writers.push_back(
          std::make_unique<qsx::gdi::PngWriter>(qsx::gdi::PngOptions{filters[f], level}));
    }

  auto image = qsx::gdi::Image::Create(w, h);
  std::vector<uint8_t> png;
  for (int page = first; page <= last; ++page) {
    // The image is reused, so white must cover the previous slide first.
    image->Fill(0xFFFFFF);
    {
      // The inner block destroys the device context before the surface's pixels are read.
      auto dc = qsx::gdi::CreateImageDC(*image);
      document.DrawSlide(*dc, page - 1, qsx::gdi::Rect{0, 0, w, h});
    }
    cairo_surface_t* surface = image->GetImpl().surface;
    cairo_surface_flush(surface);
    totals[0].seconds += MedianSeconds([&] {
      // Inside the repeated call, since otherwise the three repeats would pile up and triple the
      // size.
      png.clear();
      cairo_surface_write_to_png_stream(surface, Append, &png);
    });
    totals[0].bytes += png.size();
    // Points straight into the surface without a copy, so the image must stay unchanged while the
    // writers run.
    const qsx::gdi::RgbRows rows{cairo_image_surface_get_data(surface),
                                 cairo_image_surface_get_stride(surface), w, h};
    for (size_t i = 0; i < writers.size(); ++i) {
      bool ok = true;
      totals[i + 1].seconds += MedianSeconds([&] { ok = writers[i]->Encode(rows, png); });
      totals[i + 1].bytes += png.size();
      // The decoding check lies outside the timed call and adds nothing to the seconds.
      if (!ok || !SamePixels(png, surface)) totals[i + 1].same = false;
    }
  }
  std::printf("%s at %dx%d, slides %d-%d\n", argv[1], w, h, first, last);
  std::printf("%-10s %10s %12s %8s %8s %s\n", "encoder", "seconds", "bytes", "time", "size",
              "pixels");
  // Cairo's own row shows 1.000 for both ratios; below that means faster or smaller.
  for (const Totals& t : totals)
    std::printf("%-10s %10.4f %12llu %8.3f %8.3f %s\n", t.name.c_str(), t.seconds,
                static_cast<unsigned long long>(t.bytes), t.seconds / totals[0].seconds,
                static_cast<double>(t.bytes) / totals[0].bytes, t.same ? "same" : "DIFFER");
  return 0;
}
