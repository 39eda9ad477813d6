// The PNG writer on the slides of a show, level by level: time per slide on
// one thread and on several (the strips of one image shared by the threads),
// and the bytes of all the files, so that the level is chosen by measurement.
//   png_levels SHOW WxH [THREADS] [ROUNDS]
// Prints one line per level; levels are alternated round by round and each
// time is the median of the rounds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "platform/native/gdi/png_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A slide's pixels in the layer's layout (0x00RRGGBB).
struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  // Rows follow one another without padding, so pixel (x, y) is at y * width + x.
  std::vector<uint32_t> data;
  // Only a view: it points into data, so it must not outlive this object or a resize of data. The
  // stride is in bytes, four per pixel.
  qsx::gdi::RgbRows Rows() const {
    return {reinterpret_cast<const uint8_t*>(data.data()), 4 * static_cast<ptrdiff_t>(width),
            width, height};
  }
};

Pixels Draw(qsx::ShowDocument& show, int32_t slide, int32_t width, int32_t height) {
  Pixels p;
  p.width = width;
  p.height = height;
  auto image = qsx::gdi::Image::Create(width, height);
  if (!image) return p;
  {
    // The inner block ends the device context before the pixels are read back from the image.
    auto dc = qsx::gdi::CreateImageDC(*image);
    show.DrawSlide(*dc, slide, qsx::gdi::Rect{0, 0, width, height});
  }
  p.data.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const qsx::gdi::ColorRef c = image->PixelAt(x, y);  // 0x00BBGGRR
      // Swaps red and blue and leaves green in place: 0x00112233 becomes 0x00332211. The last
      // shift needs no mask because the top byte is zero.
      p.data[static_cast<size_t>(y) * width + x] = ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16);
    }
  return p;
}

// Runs each call's tasks on `threads` threads started for it.
qsx::gdi::TaskRunner Threads(int threads) {
  // One thread needs no helpers, so the runner returned is empty.
  if (threads <= 1) return {};
  return [threads](size_t count, const std::function<void(size_t)>& task) {
    // fetch_add hands out each index once, whichever thread asks, so uneven tasks balance
    // themselves. Each thread stops at its first index past the end: 8 tasks on 3 threads leave
    // the counter at 11.
    std::atomic<size_t> next{0};
    const auto work = [&] {
      for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
    };
    std::vector<std::thread> helpers;
    // Counting starts at 1 because the calling thread works too: 4 threads means 3 helpers.
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // The helpers use next and task by reference, so they must all finish before this call
    // returns.
    for (std::thread& h : helpers) h.join();
  };
}

// Takes a copy, as sorting would disturb the caller's order of rounds. An even count gives the
// upper of the two middle values: of 4, the third smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: png_levels SHOW WxH [THREADS] [ROUNDS]\n");
    return 2;
  }
  int32_t width = 0, height = 0;
  if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) return 2;
  // A value that is no number reads as 0 and is raised to 1.
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  qsx::ShowDocument show;
  if (show.Load(argv[1]) != 0) {
    std::fprintf(stderr, "png_levels: %s does not load\n", argv[1]);
    return 1;
  }
  std::vector<Pixels> slides;
  // All slides are drawn before any clock starts, so drawing does not count in the times.
  for (int32_t k = 0; k < show.GetPageCount(nullptr); ++k)
    slides.push_back(Draw(show, k, width, height));

  const std::vector<int> levels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The results of one level: one and many gain an entry per round, in milliseconds per slide,
  // while bytes holds the total of the latest round.
  struct Row {
    std::vector<double> one, many;
    size_t bytes = 0;
  };
  std::vector<Row> rows(levels.size());
  const qsx::gdi::TaskRunner many = Threads(threads);
  // Holds each slide's single-threaded file until the threaded pass has been compared with it.
  std::vector<std::vector<uint8_t>> files(slides.size());
  std::vector<uint8_t> other;
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < levels.size(); ++i) {
      // Odd rounds run from level 9 down to 1, so a slow drift of the machine does not always
      // weigh on the same levels. Results are stored under li, not i, to stay with their level.
      const size_t li = r % 2 == 0 ? i : levels.size() - 1 - i;
      qsx::gdi::PngWriter writer({qsx::gdi::PngFilter::kUp, levels[li]});
      size_t bytes = 0;
      auto t0 = Clock::now();
      for (size_t k = 0; k < slides.size(); ++k) {
        if (!writer.Encode(slides[k].Rows(), files[k])) return 1;
        bytes += files[k].size();
      }
      auto t1 = Clock::now();
      if (threads > 1) {
        for (size_t k = 0; k < slides.size(); ++k) {
          if (!writer.Encode(slides[k].Rows(), other, many)) return 1;
          // The strips must join into exactly the bytes that one thread writes; any difference
          // ends the run.
          if (other != files[k]) {
            std::fprintf(stderr, "png_levels: slide %zu differs on %d threads\n", k + 1, threads);
            return 1;
          }
        }
      }
      auto t2 = Clock::now();
      const double n = static_cast<double>(slides.size());
      rows[li].one.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / n);
      rows[li].many.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count() / n);
      rows[li].bytes = bytes;
    }
  }
  // This index holds only while levels starts at 1 and has no gaps; a change to that list must
  // change it too.
  const size_t reference = rows[5].bytes;  // level 6
  std::printf("PNG levels, %zu slides at %dx%d, median of %d rounds\n", slides.size(), width,
              height, rounds);
  std::printf("  level  ms/slide (1 thread)  ms/slide (%d threads)  bytes       / level 6\n",
              threads);
  for (size_t i = 0; i < levels.size(); ++i) {
    std::printf("  %5d  %19.1f  %20.1f  %10zu  %8.3f\n", levels[i], Median(rows[i].one),
                threads > 1 ? Median(rows[i].many) : 0.0, rows[i].bytes,
                static_cast<double>(rows[i].bytes) / static_cast<double>(reference));
  }
  return 0;
}
