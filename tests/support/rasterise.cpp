/*
 * Runs external converters on PDF and SVG files and measures the images that result. Each
 * converter function makes a temporary directory, has the tool write PNG there and loads the
 * pixels before the directory object goes out of scope. The single-image functions share one path
 * for exit codes and missing output, while the whole-document function collects and orders many
 * files itself. Failure comes back as a null pointer or an empty vector, with a reason in the
 * optional error string. The measuring functions run no tool and look only at pixels, so they work
 * on images from any source.
 */
#include "support/rasterise.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx::test {

namespace {

// The exit code is checked before the file is read, so a failing tool is reported with its own
// stderr. A tool that exits with 0 but leaves no readable PNG gives the second message. `error`
// may be null and is left untouched on success.
std::unique_ptr<gdi::Image> Run(const std::string& program, const std::vector<std::string>& args,
                                const std::string& png, std::string* error) {
  const CommandResult result = RunCommand(program, args);
  if (result.exitCode != 0) {
    if (error)
      *error = program + " failed (" + std::to_string(result.exitCode) + "): " + result.err;
    return nullptr;
  }
  auto image = gdi::Image::ReadPng(png);
  if (!image && error) *error = program + " wrote no image";
  return image;
}

// All three components must be below the limit, so a saturated colour is no ink: at 160, pure red
// (255, 0, 0) fails on its red component while (90, 90, 90) passes.
bool Inked(gdi::ColorRef c, int inkBelow) {
  return gdi::RedOf(c) < inkBelow && gdi::GreenOf(c) < inkBelow && gdi::BlueOf(c) < inkBelow;
}

}  // namespace

std::unique_ptr<gdi::Image> RasterisePdfPage(const std::string& path, int page, int width,
                                             int height, std::string* error) {
  TempDir dir;
  const std::string base = dir.File("page");
  // With -singlefile pdftoppm adds no page number to the output name, so the result is exactly
  // base + ".png". First and last page are the same, and a height of 0 or less becomes -1, which
  // makes pdftoppm derive the height from the page's proportions.
  std::vector<std::string> args{"-png",        "-singlefile",
                                "-f",          std::to_string(page),
                                "-l",          std::to_string(page),
                                "-scale-to-x", std::to_string(width),
                                "-scale-to-y", std::to_string(height > 0 ? height : -1)};
  args.push_back(path);
  args.push_back(base);
  return Run("/usr/bin/pdftoppm", args, base + ".png", error);
}

std::vector<std::unique_ptr<gdi::Image>> RasterisePdf(const std::string& path, int width,
                                                      int height, std::string* error) {
  TempDir dir;
  const std::string base = dir.File("page");
  std::vector<std::unique_ptr<gdi::Image>> pages;
  const CommandResult result =
      RunCommand("/usr/bin/pdftoppm", {"-png", "-scale-to-x", std::to_string(width), "-scale-to-y",
                                       std::to_string(height), path, base});
  if (result.exitCode != 0) {
    if (error) *error = "pdftoppm failed (" + std::to_string(result.exitCode) + "): " + result.err;
    return pages;
  }
  // pdftoppm numbers the files with as many digits as the last page needs.
  std::vector<std::string> files;
  // The directory was created for this run and holds nothing but the tool's output, so each entry
  // is taken as a page.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    files.push_back(entry.path().string());
  // Directory iteration has no defined order. Shorter names go first and equal lengths compare as
  // text, so page-9.png comes before page-10.png whether or not the numbers are padded.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& file : files) {
    auto image = gdi::Image::ReadPng(file);
    if (!image) {
      if (error) *error = "pdftoppm wrote an unreadable page: " + file;
      // The pages already loaded are dropped, so a caller never takes a partial list for a shorter
      // document.
      return {};
    }
    pages.push_back(std::move(image));
  }
  return pages;
}

std::unique_ptr<gdi::Image> RasteriseSvg(const std::string& path, int width, int height,
                                         std::string* error) {
  TempDir dir;
  const std::string png = dir.File("svg.png");
  return Run("/usr/bin/rsvg-convert",
             {"-w", std::to_string(width), "-h", std::to_string(height), "-o", png, path}, png,
             error);
}

std::unique_ptr<gdi::Image> RasterisePdfPageWithMupdf(const std::string& path, int page, int width,
                                                      int height, std::string* error) {
  TempDir dir;
  const std::string png = dir.File("page.png");
  // -q: MuPDF's note that it was built without colour management is no failure.
  return Run("/usr/bin/mutool",
             {"draw", "-q", "-w", std::to_string(width), "-h", std::to_string(height), "-o", png,
              path, std::to_string(page)},
             png, error);
}

std::unique_ptr<gdi::Image> RasteriseSvgInChromium(const std::string& path, int width, int height,
                                                   std::string* error) {
  TempDir dir;
  const std::string page = dir.File("page.html");
  {
    // The inner scope closes the stream, which puts the whole page on disk before Chromium opens
    // it. The SVG's path is made absolute because the page lies in another directory, and the zero
    // margin and block display keep the picture at the window's top left corner with no offset.
    std::ofstream html(page);
    html << "<!doctype html><html><body style=\"margin:0\"><img src=\"file://"
         << std::filesystem::absolute(path).string() << "\" style=\"display:block;width:" << width
         << "px;height:" << height << "px\"></body></html>\n";
  }
  const std::string png = dir.File("shot.png");
  // The profile goes into the temporary directory, so a run shares no state with a user's browser
  // or with another run. The window has the image's size because the screenshot covers the window.
  std::vector<std::string> args{
      "--headless",
      "--disable-gpu",
      "--hide-scrollbars",
      "--user-data-dir=" + dir.File("profile"),
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--screenshot=" + png};
  // Chromium's sandbox does not run as root.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("file://" + page);
  return Run("/usr/bin/chromium", args, png, error);
}

// Only the area common to both images is compared. Without any common column or row the result
// keeps row -1. Of several rows equally far apart the topmost is returned.
RowDistance FarthestRow(const gdi::Image& a, const gdi::Image& b) {
  RowDistance farthest;
  const int32_t width = std::min(a.Width(), b.Width());
  const int32_t height = std::min(a.Height(), b.Height());
  if (width <= 0) return farthest;
  for (int32_t y = 0; y < height; ++y) {
    std::array<int64_t, 3> sums{};
    for (int32_t x = 0; x < width; ++x) {
      const gdi::ColorRef p = a.PixelAt(x, y), q = b.PixelAt(x, y);
      // Absolute differences are summed, so a darker pixel cannot cancel a lighter one. In a row 4
      // pixels wide, red differences of 10, 10, 0 and 0 give 20 / 4 = 5.
      sums[0] += std::abs(gdi::RedOf(p) - gdi::RedOf(q));
      sums[1] += std::abs(gdi::GreenOf(p) - gdi::GreenOf(q));
      sums[2] += std::abs(gdi::BlueOf(p) - gdi::BlueOf(q));
    }
    const double distance =
        static_cast<double>(*std::max_element(sums.begin(), sums.end())) / width;
    // The first row is taken even at distance 0, so identical images give row 0 and distance 0.
    if (farthest.row < 0 || distance > farthest.distance) farthest = RowDistance{y, distance};
  }
  return farthest;
}

int64_t DifferingPixels(const gdi::Image& a, const gdi::Image& b, int tolerance) {
  // Images of unequal size count as wholly different, measured on the larger width and height:
  // 10x20 against 12x18 gives 12 * 20 = 240.
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return static_cast<int64_t>(std::max(a.Width(), b.Width())) * std::max(a.Height(), b.Height());
  int64_t differing = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t x = 0; x < a.Width(); ++x) {
      const gdi::ColorRef p = a.PixelAt(x, y), q = b.PixelAt(x, y);
      const int d = std::max({std::abs(gdi::RedOf(p) - gdi::RedOf(q)),
                              std::abs(gdi::GreenOf(p) - gdi::GreenOf(q)),
                              std::abs(gdi::BlueOf(p) - gdi::BlueOf(q))});
      // The comparison is strict: with tolerance 2, a component off by 2 still matches and one off
      // by 3 counts the pixel once.
      if (d > tolerance) ++differing;
    }
  }
  return differing;
}

// Goes down the rows once, gathering in inkedColumns the union of the columns inked since the band
// began. When enough blank rows follow, or the image ends, `finish` turns that union into column
// runs and clears it for the next band.
std::vector<InkBand> InkBands(const gdi::Image& image, int inkBelow, int columnGap, int rowGap) {
  std::vector<InkBand> bands;
  const int32_t width = image.Width();
  std::vector<bool> inkedColumns(static_cast<size_t>(width));
  const auto finish = [&](int32_t top, int32_t bottom) {
    InkBand band;
    // The box starts inside out (left at the width, right at 0) so that the first run sets both
    // sides through min and max. `finish` is called only for bands holding ink, so the box always
    // ends up proper.
    band.box = gdi::Rect{width, top, 0, bottom};
    for (int32_t x = 0; x < width;) {
      if (!inkedColumns[x]) {
        ++x;
        continue;
      }
      int32_t end = x + 1;
      // A column runs on over gaps narrower than columnGap.
      for (int32_t next = end; next < width && next - end < columnGap; ++next) {
        if (inkedColumns[next]) end = next + 1;
      }
      band.columns.push_back(gdi::Rect{x, top, end, bottom});
      band.box.left = std::min(band.box.left, x);
      band.box.right = std::max(band.box.right, end);
      x = end;
    }
    bands.push_back(band);
    std::fill(inkedColumns.begin(), inkedColumns.end(), false);
  };
  int32_t top = -1;
  int32_t bottom = -1;  // below the last inked row of the band
  for (int32_t y = 0; y < image.Height(); ++y) {
    bool any = false;
    for (int32_t x = 0; x < width; ++x) {
      if (Inked(image.PixelAt(x, y), inkBelow)) {
        inkedColumns[x] = true;
        any = true;
      }
    }
    if (any) {
      if (top < 0) top = y;
      bottom = y + 1;
    } else if (top >= 0 && y - bottom + 1 >= rowGap) {
      finish(top, bottom);
      top = -1;
    }
  }
  // A band that reaches the last rows has no gap after it to close it.
  if (top >= 0) finish(top, bottom);
  return bands;
}

// x1 is exclusive, and a run that touches either limit is cut there. Ink at 3, 4 and 7 within 0 to
// 10 gives {2, 1}.
std::vector<int32_t> InkRuns(const gdi::Image& image, int32_t y, int32_t x0, int32_t x1,
                             int inkBelow) {
  std::vector<int32_t> runs;
  int32_t run = 0;
  for (int32_t x = x0; x < x1; ++x) {
    if (Inked(image.PixelAt(x, y), inkBelow)) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run > 0) runs.push_back(run);
  return runs;
}

// The order is top left, top right, bottom left, bottom right, centre. Width - 3 mirrors column 2:
// in a 100 pixel row, column 97 also has two pixels outside it.
std::vector<std::string> CornerColours(const gdi::Image& image) {
  const int32_t r = image.Width() - 3, b = image.Height() - 3;
  std::vector<std::string> colours;
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{r, 2}, std::pair{2, b}, std::pair{r, b},
                             std::pair{image.Width() / 2, image.Height() / 2}}) {
    const gdi::ColorRef c = image.PixelAt(x, y);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
    colours.push_back(hex);
  }
  return colours;
}

}  // namespace qsx::test
