// qsx render and qsx trace, run end to end through the built binary on
// generated shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/jpeg_pixels.h"
#include "support/png_files.h"
#include "support/record_builder.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::Format2Figure;
using test::Rec;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;

// Writes small shows into a temporary folder, runs the qsx program on them and judges it from
// outside, by its exit code, its output text and the files it leaves. WriteShow supplies the
// three-slide show most tests use, built from two-colour gradients, so the expected pixel at a
// given row can be worked out by hand. Where a run should succeed, the exit code is asserted
// before the output is examined, so a failed run stops the test with the program's own error text.
// ReadFile and Count serve the checks on text and raw bytes.
test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(QSX_BINARY_DIR "/qsx", args);
}

// A ColorRef holds red in its lowest byte and blue in its third, so 0x0000FF is red and 0xFF0000
// is blue.
constexpr gdi::ColorRef kWhite = 0xFFFFFF;
constexpr gdi::ColorRef kBlack = 0x000000;
constexpr gdi::ColorRef kRed = 0x0000FF;
constexpr gdi::ColorRef kBlue = 0xFF0000;

// A figure that paints a background from `top` to `bottom`.
Bytes BackgroundFigure(gdi::ColorRef top, gdi::ColorRef bottom) {
  Format2Figure f;
  // The frame is 4:3, like the sizes passed with -s in the pixel tests, such as 200x150, so the
  // gradient spans the whole picture from first to last row.
  f.Header({0, 0, 1000, 750});
  // A gradient (1) of two colours as the background fill, drawn by the image
  // state record.
  f.Add(
      Rec(player::kRecFill).Class(player::kBackgroundClass).U8(1).U16(2).Color(top).Color(bottom));
  f.Add(Rec(player::kRecImageState).U8(0).U32(0));
  f.End();
  return f.Records();
}

// Slide 1: white to blue. Slide 2: black to red, then a second figure whose
// own background (blue to white) is not drawn. Slide 3: a figure that draws
// nothing.
std::string WriteShow(const TempDir& dir) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(kWhite, kBlue)));
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(kBlack, kRed)));
  show.AddFigure(ShowTableId::kFigures8, Figure(BackgroundFigure(kBlue, kWhite)));
  show.AddFigure(ShowTableId::kFigures11, Figure(Bytes{}));
  // Figure numbers count from 0 within their own table, so Figure7(0) and Figure8(0) name
  // different figures. The slide numbers given to -p count from 1.
  show.AddSlide(Slide().Figure7(0));
  show.AddSlide(Slide().Figure7(1).Figure8(0));
  show.AddSlide(Slide().Figure11(0));
  return dir.Write("show.qsx", show.Build());
}

// A file that cannot be opened gives an empty string, not an error. The tests rely on this to
// check that a file was not written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after the start of a match, so overlapping matches count. A
  // pattern that begins and ends with a newline is therefore found on two adjacent lines, although
  // they share the newline between them.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(QsxRender, PngPerSlideWithItsOwnBackground) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  const auto r = Qsx({"render", show, "-o", dir.File("slide-%d.png"), "-s", "200x150"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  auto first = gdi::Image::ReadPng(dir.File("slide-1.png"));
  auto second = gdi::Image::ReadPng(dir.File("slide-2.png"));
  auto third = gdi::Image::ReadPng(dir.File("slide-3.png"));
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->Width(), 200);
  EXPECT_EQ(first->Height(), 150);
  // The image pointers are borrowed from first, second and third, which must outlive the table.
  struct Probe {
    const gdi::Image* image;
    int32_t x, y;
    gdi::ColorRef color;
  };
  // A row's colour is top + (bottom - top) * y / 150, with the fraction dropped. White to blue at
  // row 75 gives red 255 - 127.5, so 127; black to red at row 149 gives 253.3, so 253. The last
  // row thus stops just short of the bottom colour. The black pixel at the top of slide 2 also
  // shows that its second figure left the background alone.
  const Probe probes[] = {
      {first.get(), 0, 0, kWhite},
      {first.get(), 199, 75, gdi::Rgb(127, 127, 255)},
      {first.get(), 100, 149, gdi::Rgb(1, 1, 255)},
      {second.get(), 0, 0, kBlack},
      {second.get(), 100, 75, gdi::Rgb(127, 0, 0)},
      {second.get(), 199, 149, gdi::Rgb(253, 0, 0)},
      {third.get(), 100, 75, kWhite},  // what no figure paints is white
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(p.image->PixelAt(p.x, p.y), p.color);
  }
}

TEST(QsxRender, PageListAndFormatOption) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  // N stands for the last slide, here 3, so the list picks slides 3 and 1, out of order. The .img
  // ending names no image format, hence -F png.
  auto r = Qsx({"render", show, "-o", dir.File("s%d.img"), "-F", "png", "-p", "N,1", "-s", "64x48",
                "--no-antialias"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(gdi::Image::ReadPng(dir.File("s3.img")), nullptr);
  EXPECT_NE(gdi::Image::ReadPng(dir.File("s1.img")), nullptr);
  EXPECT_TRUE(ReadFile(dir.File("s2.img")).empty());

  // With a single slide selected, the output name needs no %d.
  r = Qsx({"render", show, "-o", dir.File("one.png"), "-p", "2", "-s", "64x48"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto one = gdi::Image::ReadPng(dir.File("one.png"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->PixelAt(0, 0), kBlack);
}

TEST(QsxRender, SvgPerSlide) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  const auto r = Qsx({"render", show, "-o", dir.File("s-%d.svg"), "-p", "1-2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"s-1.svg", "s-2.svg"}) {
    const std::string svg = ReadFile(dir.File(name));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << name;
    // 1024 x 768 pixels at 96 per inch.
    EXPECT_NE(svg.find("width=\"768pt\" height=\"576pt\""), std::string::npos) << name;
  }
}

TEST(QsxRender, PdfOfPagesAtTheSlideSize) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  // The resolution given by -r must not change the page size, which the MediaBox check below
  // confirms.
  const auto r = Qsx({"render", show, "-o", dir.File("show.pdf"), "-r", "150"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string pdf = ReadFile(dir.File("show.pdf"));
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  // The trailing blank keeps the page tree's "/Type /Pages" out of the count.
  EXPECT_EQ(Count(pdf, "/Type /Page "), 3u);
  // 1024 x 768 pixels at 96 per inch: 10.67 x 8 inches, 768 x 576 points.
  EXPECT_EQ(Count(pdf, "/MediaBox [ 0 0 768 576 ]"), 3u);

  const auto small = Qsx({"render", show, "-o", dir.File("small.pdf"), "-s", "480x360", "-p", "2"});
  ASSERT_EQ(small.exitCode, 0) << small.err;
  const std::string smallPdf = ReadFile(dir.File("small.pdf"));
  EXPECT_EQ(Count(smallPdf, "/Type /Page "), 1u);
  // 480x360 pixels at 96 per inch are 360 x 270 points.
  EXPECT_EQ(Count(smallPdf, "/MediaBox [ 0 0 360 270 ]"), 1u);
}

TEST(QsxRender, Errors) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* inErr;
  };
  const Case cases[] = {
      {{"render", show}, 2, "-o OUT is required"},
      {{"render", show, "-o", dir.File("x.png")}, 2, "%d"},
      {{"render", show, "-o", dir.File("x.png"), "-p", "4"}, 2, "slide 4 does not exist"},
      {{"render", show, "-o", dir.File("x.png"), "-p", "0"}, 2, "slides count from 1"},
      {{"render", show, "-o", dir.File("x.tif")}, 2, "-F"},
      {{"render", show, "-o", dir.File("x.png"), "-F", "gif"}, 2, "unknown format"},
      {{"render", show, "-o", dir.File("x.pdf"), "-r", "0"}, 2, "bad resolution"},
      {{"render", show, "-o", dir.File("x-%d.png"), "-s", "0x10"}, 2, "bad size"},
      {{"render", show, "-o", dir.File("x-%d.png"), "-j", "0"}, 2, "bad thread count"},
      {{"render", dir.File("missing.qsx"), "-o", dir.File("x.png")}, 1, "missing.qsx: "},
      {{"render", show, "-o", dir.File("no/such/dir/x-%d.png")}, 1, "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = Qsx(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
}

// A JPEG of a slide shows what its PNG shows, within what the compression
// changes: colours in another order, or rows out of place, would differ
// across the whole gradient. A lower quality makes a smaller file.
TEST(QsxRender, JpegShowsWhatThePngShows) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  size_t previousSize = SIZE_MAX;
  for (const auto& [quality, tolerance] : {std::pair{"95", 8}, std::pair{"30", 24}}) {
    SCOPED_TRACE(quality);
    const std::string jpeg = dir.File(std::string("q") + quality + "-%d.jpg");
    auto r =
        Qsx({"render", show, "-p", "1,2", "-s", "160x120", "--jpeg-quality", quality, "-o", jpeg});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Qsx({"render", show, "-p", "1,2", "-s", "160x120", "-o", dir.File("p-%d.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    size_t size = 0;
    for (const char* slide : {"1", "2"}) {
      const std::string bytes =
          ReadFile(dir.File(std::string("q") + quality + "-" + slide + ".jpg"));
      size += bytes.size();
      const auto pixels = test::DecodeJpeg(bytes);
      const auto png = gdi::Image::ReadPng(dir.File(std::string("p-") + slide + ".png"));
      ASSERT_TRUE(pixels && png);
      ASSERT_EQ(pixels->width, 160);
      ASSERT_EQ(pixels->height, 120);
      int worst = 0;
      for (int32_t y = 0; y < 120; ++y) {
        for (int32_t x = 0; x < 160; ++x) {
          const gdi::ColorRef a = pixels->At(x, y), b = png->PixelAt(x, y);
          worst = std::max({worst, std::abs(gdi::RedOf(a) - gdi::RedOf(b)),
                            std::abs(gdi::GreenOf(a) - gdi::GreenOf(b)),
                            std::abs(gdi::BlueOf(a) - gdi::BlueOf(b))});
        }
      }
      EXPECT_LE(worst, tolerance) << "slide " << slide;
    }
    EXPECT_LT(size, previousSize);
    previousSize = size;
  }
}

TEST(QsxRender, SlidesOnSeveralThreadsComeOutAsOnOne) {
  // Twelve slides, each from the generated show's three, in the order
  // 1, 2, 3, 1, 2, 3 ...: on several threads they finish in any order.
  TempDir dir;
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(kWhite, kBlue)));
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(kBlack, kRed)));
  show.AddFigure(ShowTableId::kFigures8, Figure(BackgroundFigure(kBlue, kWhite)));
  // Slides whose k leaves the same remainder by 3 have the same content, which the last check of
  // this test depends on.
  for (int k = 0; k < 12; ++k) {
    if (k % 3 == 0) show.AddSlide(Slide().Figure7(0));
    if (k % 3 == 1) show.AddSlide(Slide().Figure7(1).Figure8(0));
    if (k % 3 == 2) show.AddSlide(Slide().Figure8(0));
  }
  const std::string path = dir.Write("twelve.qsx", show.Build());
  for (const char* format : {"png", "svg"}) {
    SCOPED_TRACE(format);
    const std::string ext = std::string(".") + format;
    auto r = Qsx({"render", path, "-o", dir.File("one-%d" + ext), "-s", "120x90", "-j", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Qsx({"render", path, "-o", dir.File("four-%d" + ext), "-s", "120x90", "-j", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int page = 1; page <= 12; ++page) {
      // Slide numbers are padded to the width of the last.
      const std::string number = (page < 10 ? "0" : "") + std::to_string(page);
      const std::string one = ReadFile(dir.File("one-" + number + ext));
      // Two missing files would both read as empty and compare equal, so the single-thread file
      // must have content first.
      ASSERT_FALSE(one.empty()) << page;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole image files into the
      // test log.
      EXPECT_TRUE(one == ReadFile(dir.File("four-" + number + ext))) << page;
    }
  }
  // The slides repeat: slide 4 is slide 1 drawn after three others.
  EXPECT_TRUE(ReadFile(dir.File("four-01.png")) == ReadFile(dir.File("four-04.png")));
}

TEST(QsxRender, OneLargeSlideIsTheSameFileOnAnyNumberOfThreads) {
  // At 1800x1350 a PNG is a dozen strips, and the image is whitened in bands:
  // on several threads both are done at once, into the same bytes. Slide 1 is
  // a background from black to red, slide 2 an ellipse on white. The
  // thumbnail of that size is made on every core and reads as well.
  TempDir dir;
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(kBlack, kRed)));
  Format2Figure ellipse;
  ellipse.Header({0, 0, 1000, 750});
  ellipse.Add(Rec(player::kRecFill).U8(0).Color(kBlue));
  ellipse.Add(test::Ellipse(test::Obj(), {500, 375}, {200, 150}));
  ellipse.End();
  show.AddFigure(ShowTableId::kFigures7, Figure(ellipse.Records()));
  show.AddSlide(Slide().Figure7(0));
  show.AddSlide(Slide().Figure7(1));
  const std::string path = dir.Write("two.qsx", show.Build());
  for (const char* slide : {"1", "2"}) {
    std::string first;
    for (const char* threads : {"1", "3", "8"}) {
      SCOPED_TRACE(std::string("slide ") + slide + ", -j " + threads);
      const std::string out = dir.File(std::string("s") + slide + "-j" + threads + ".png");
      const auto r =
          Qsx({"render", path, "-p", slide, "-s", "1800x1350", "-o", out, "-j", threads});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string bytes = ReadFile(out);
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first);
      EXPECT_EQ(test::PngCheckFaults(out), "");
    }
    const auto decoded = test::DecodePng(std::vector<uint8_t>(first.begin(), first.end()));
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.width, 1800);
    if (std::string(slide) == "1") {
      EXPECT_EQ(decoded.rgb.front(), 0x000000u);   // black at the top
      EXPECT_GT(decoded.rgb.back() >> 16, 0xF0u);  // red at the bottom
    } else {
      EXPECT_EQ(decoded.rgb.front(), 0xFFFFFFu);  // white around the ellipse
      EXPECT_EQ(decoded.rgb.back(), 0xFFFFFFu);
      EXPECT_EQ(decoded.rgb[675 * 1800 + 900], 0x0000FFu);  // blue in its middle
    }
  }
  const auto r = Qsx({"thumbnail", "-s", "1800", path, dir.File("thumb.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::PngCheckFaults(dir.File("thumb.png")), "");
  const auto thumb = gdi::Image::ReadPng(dir.File("thumb.png"));
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->PixelAt(900, 0), kBlack);
}

TEST(QsxRender, OnSeveralThreadsTheFirstFailingSlideIsReported) {
  // Slide 1 goes into a folder that exists; slides 2 and 3 into folders that
  // do not: one line, for slide 2, whichever thread failed first.
  TempDir dir;
  const std::string show = WriteShow(dir);
  std::filesystem::create_directory(dir.File("d1"));
  const auto r = Qsx({"render", show, "-o", dir.File("d%d/s.png"), "-j", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "qsx: " + dir.File("d2/s.png") + ": the folder " + dir.File("d2") +
                       " does not exist\n");
  EXPECT_NE(gdi::Image::ReadPng(dir.File("d1/s.png")), nullptr);
}

TEST(QsxTrace, PrintsTheCallsOfEachSlide) {
  TempDir dir;
  const std::string show = WriteShow(dir);
  const auto r = Qsx({"trace", show, "-s", "200x150", "-p", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("# slide 2\n", 0), 0u);
  EXPECT_NE(r.out.find("CreateCompatibleBitmap 200 150 1\n"), std::string::npos);
  // The gradient is painted in strips; the first is one pixel high and has the top colour, black.
  EXPECT_NE(r.out.find("mem1: FillRect 0 0 200 1 | brush #000000\n"), std::string::npos);
  // The leading newline ties the match to the start of a line, so calls prefixed with a name such
  // as "mem1: " are not counted.
  EXPECT_EQ(Count(r.out, "\nStretchBlt 0 0 200 150 0 0 200 150 1\n"), 1u);  // one background
  EXPECT_EQ(Count(r.out, "# slide"), 1u);

  const auto all = Qsx({"trace", show});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(Count(all.out, "# slide"), 3u);
  // Without -s the slides are traced at 1024 x 768. Slides 1 and 2 each copy one background and
  // slide 3 draws nothing, which makes two.
  EXPECT_EQ(Count(all.out, "StretchBlt 0 0 1024 768"), 2u);

  EXPECT_EQ(Qsx({"trace", show, "-p", "7"}).exitCode, 2);
  EXPECT_EQ(Qsx({"trace"}).exitCode, 2);
}

}  // namespace
}  // namespace qsx
