// The checks of the Windows face that need the native build, run by
// `make win-test` after the Windows programs ran under Wine:
//
//   win32_face_check pixels SHOW DIR NAME    each DIR/NAME-K.png (slide K as the Windows
//                                            build drew it, at its own size) against the
//                                            native build's drawing of slide K at that size
//   win32_face_check traces NATIVE WINDOWS   the `qsx trace` of both builds
//
// One line per slide or finding; the exit code is 1 when a check fails.
//
// Pixels. The two builds draw the same calls with different rasterisers:
// GDI's shapes have hard edges where cairo's are smoothed, the glyphs come
// from two renderings of the same font files (Wine's hinted FreeType, cairo's
// unhinted one), Wine rounds a font's ascent and descent each on its own (a
// line one pixel shorter at some sizes), and a face nobody has falls back to
// the platform's choice (Liberation Sans under Wine, DejaVu Serif through
// fontconfig). GDI draws no shape smoothed, so the native picture it is held
// against is drawn without smoothing too. A pixel matches when a pixel of the
// other picture within one pixel of it has each channel within
// kChannelSlack; the check is that few pixels match nowhere, both ways: on a
// slide without text at most kShapeShare, on one with text at most
// kTextShare. (Where things are drawn is checked exactly by the traces.)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"

namespace {

using qsx::gdi::ColorRef;
using qsx::gdi::Image;

// Half of one channel's step between a covered and an uncovered edge pixel of
// a smoothed shape: a pixel that cairo covered half matches GDI's either way.
constexpr int kChannelSlack = 48;
// Measured on the example show (view captures of 483 x 300, renders of
// 1024 x 768): slides without text leave at most 0.29 % unmatched (slide 12:
// where a gradient painted through a clip region meets the shape's outline,
// the platform's region takes other pixels along slanted and curved edges
// than cairo's clip); slides with text up to 1.13 % (slide 15, whose text asks
// for no face: Wine gives it a sans face, fontconfig a serif one). The bounds
// hold these with room for other hinting, and catch a missing shape, a wrong
// colour or a picture turned the wrong way (each several percent of a slide).
constexpr double kShapeShare = 0.005;
constexpr double kTextShare = 0.015;

// Whether drawing slide `index` makes text calls.
bool HasText(qsx::ShowDocument& document, int32_t index, int32_t width, int32_t height) {
  qsx::gdi::TraceLog log;
  {
    auto dc = qsx::gdi::CreateTraceDC(log, {width, height, 96, qsx::gdi::kRcStretchBlt});
    document.DrawSlide(*dc, index, qsx::gdi::Rect{0, 0, width, height});
  }
  return !log.Calls("TextOut").empty() || !log.Calls("DrawText").empty();
}

bool Near(ColorRef a, ColorRef b) {
  const auto d = [](int x, int y) { return std::abs(x - y) <= kChannelSlack; };
  return d(qsx::gdi::RedOf(a), qsx::gdi::RedOf(b)) &&
         d(qsx::gdi::GreenOf(a), qsx::gdi::GreenOf(b)) &&
         d(qsx::gdi::BlueOf(a), qsx::gdi::BlueOf(b));
}

// Pixels of `a` without a near pixel in `b` within one pixel.
int64_t Unmatched(const Image& a, const Image& b) {
  int64_t count = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t x = 0; x < a.Width(); ++x) {
      const ColorRef p = a.PixelAt(x, y);
      bool found = false;
      for (int32_t dy = -1; dy <= 1 && !found; ++dy)
        for (int32_t dx = -1; dx <= 1 && !found; ++dx) {
          const int32_t bx = x + dx, by = y + dy;
          if (bx < 0 || by < 0 || bx >= b.Width() || by >= b.Height()) continue;
          found = Near(p, b.PixelAt(bx, by));
        }
      count += !found;
    }
  }
  return count;
}

int CheckPixels(const std::string& show, const std::string& dir, const std::string& name) {
  qsx::ShowDocument document;
  if (document.Load(show) != qsx::kStatusLoaded) {
    std::printf("FAIL cannot load %s\n", show.c_str());
    return 1;
  }
  const int32_t slides = document.GetPageCount(nullptr);
  int failed = 0;
  double worst = 0;
  for (int32_t k = 1; k <= slides; ++k) {
    // NAME-K.png, or with K padded to the width of the last slide's number
    // (as qsx render names its files).
    std::string number = std::to_string(k);
    std::string path = dir + "/" + name + "-" + number + ".png";
    std::unique_ptr<Image> windows = Image::ReadPng(path);
    if (!windows) {
      number.insert(0, std::to_string(slides).size() - number.size(), '0');
      path = dir + "/" + name + "-" + number + ".png";
      windows = Image::ReadPng(path);
    }
    if (!windows) {
      std::printf("FAIL slide %d: no picture %s\n", k, path.c_str());
      ++failed;
      continue;
    }
    std::unique_ptr<Image> native = Image::Create(windows->Width(), windows->Height());
    {
      auto dc = qsx::gdi::CreateImageDC(*native, qsx::gdi::CairoOptions{.antialias = false});
      document.DrawSlide(*dc, k - 1, qsx::gdi::Rect{0, 0, windows->Width(), windows->Height()});
    }
    const double pixels = static_cast<double>(windows->Width()) * windows->Height();
    const double share =
        std::max(Unmatched(*windows, *native), Unmatched(*native, *windows)) / pixels;
    worst = std::max(worst, share);
    const bool text = HasText(document, k - 1, windows->Width(), windows->Height());
    const double bound = text ? kTextShare : kShapeShare;
    const bool ok = share <= bound;
    failed += !ok;
    std::printf("%s slide %d %dx%d%s: %.3f %% of the pixels unmatched (at most %.1f %%)\n",
                ok ? "ok" : "FAIL", k, windows->Width(), windows->Height(),
                text ? " with text" : "", 100 * share, 100 * bound);
  }
  std::printf("%s %s: %d slides, worst %.3f %% unmatched\n", failed ? "FAIL" : "ok", name.c_str(),
              slides, 100 * worst);
  return failed ? 1 : 0;
}

// --- traces -----------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsText(const std::string& line) {
  static const std::regex text(R"(^(mem\d+: )?(TextOut|DrawText) )");
  return std::regex_search(line, text);
}

// A text call without its position and without the face each platform
// resolved: its text and the font asked for.
std::string TextContent(const std::string& line) {
  static const std::regex position(R"(^((?:mem\d+: )?(?:TextOut|DrawText))( -?\d+)+ )");
  static const std::regex resolved(R"(->"[^"]*")");
  return std::regex_replace(std::regex_replace(line, position, "$1 "), resolved, "");
}

std::vector<int64_t> Numbers(const std::string& line) {
  static const std::regex number(R"(-?\d+)");
  std::vector<int64_t> out;
  const std::string head = line.substr(0, line.find(" \""));
  for (auto it = std::sregex_iterator(head.begin(), head.end(), number);
       it != std::sregex_iterator(); ++it)
    out.push_back(std::stoll(it->str()));
  return out;
}

int CheckTraces(const std::string& nativePath, const std::string& windowsPath) {
  const auto native = Lines(nativePath), windows = Lines(windowsPath);
  if (native.size() != windows.size()) {
    std::printf("FAIL the traces have %zu and %zu lines\n", native.size(), windows.size());
    return 1;
  }
  int64_t shapes = 0, texts = 0, moved = 0, worst = 0;
  int failed = 0;
  for (size_t i = 0; i < native.size(); ++i) {
    const std::string& a = native[i];
    const std::string& b = windows[i];
    if (!IsText(a)) {
      ++shapes;
      if (a != b) {
        if (failed++ < 5) std::printf("FAIL line %zu:\n  %s\n  %s\n", i + 1, a.c_str(), b.c_str());
      }
      continue;
    }
    ++texts;
    if (TextContent(a) != TextContent(b)) {
      if (failed++ < 5) std::printf("FAIL line %zu:\n  %s\n  %s\n", i + 1, a.c_str(), b.c_str());
      continue;
    }
    const auto na = Numbers(a), nb = Numbers(b);
    int64_t delta = 0;
    for (size_t k = 0; k < std::min(na.size(), nb.size()); ++k)
      delta = std::max<int64_t>(delta, std::llabs(na[k] - nb[k]));
    moved += delta != 0;
    worst = std::max(worst, delta);
  }
  std::printf(
      "%s traces: %lld calls other than text %s; %lld text calls with the same text and "
      "font asked, %lld placed otherwise by the platform's text measures (at most %lld "
      "pixels off)\n",
      failed ? "FAIL" : "ok", static_cast<long long>(shapes), failed ? "differ" : "identical",
      static_cast<long long>(texts), static_cast<long long>(moved), static_cast<long long>(worst));
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "pixels") return CheckPixels(args[1], args[2], args[3]);
  if (args.size() == 3 && args[0] == "traces") return CheckTraces(args[1], args[2]);
  std::fprintf(stderr, "usage: win32_face_check pixels SHOW DIR NAME | traces NATIVE WINDOWS\n");
  return 2;
}
