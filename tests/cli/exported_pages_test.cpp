// What qsx render and qsx print write for PDF and SVG, through the built
// binary: the example show small and with no image but its own bitmaps, its
// background at every resolution and without seams in every viewer, the text of
// a shadow found once, SVG bitmaps as crisp as in the PNG, pages that
// lie as the slides, and shows that ask for more than a page can show (a dotted
// line thrown far past the slide, a thousand gradients, a bitmap 32,692 pixels
// wide) written in what a page can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/example_show.h"
#include "support/printing/test_printer.h"
#include "support/rasterise.h"
#include "support/record_builder.h"
#include "support/run_command.h"
#include "support/show_builder.h"
#include "support/work_cases.h"

namespace qsx {
namespace {

using test::Bytes;
using test::ByteWriter;
using test::Format1Figure;
using test::Format2Figure;
using test::Obj;
using test::Pt;
using test::Rec;
using test::TempDir;

test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(QSX_BINARY_DIR "/qsx", args);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The images `pdfimages -list` finds in a PDF: page, width and height each.
struct ListedImage {
  int page = 0;
  int width = 0;
  int height = 0;
};
std::vector<ListedImage> PdfImages(const std::string& path) {
  const auto listed = test::RunCommand("/usr/bin/pdfimages", {"-list", path});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  std::vector<ListedImage> images;
  std::istringstream lines(listed.out);
  std::string line;
  std::getline(lines, line);  // the heading
  std::getline(lines, line);  // its rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ListedImage image;
    int number = 0;
    std::string type;
    if (fields >> image.page >> number >> type >> image.width >> image.height)
      images.push_back(image);
  }
  return images;
}

Bytes OneFigureShow(const Format2Figure& figure) {
  test::ShowBuilder show;
  show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(
      show.AddFigure(ShowTableId::kFigures7, test::Figure(figure.Records())))));
  return show.Build();
}

// A polyline of 100 segments in a dotted pen (style 8), its transform throwing
// every point 9,000,000 figure units left or right of the slide: each segment
// crosses the slide once.
Bytes ThrownDottedLine() {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(Rec(player::kRecPenColor).Color(gdi::Rgb(0xC0, 0, 0)));
  f.Add(Rec(player::kRecPenStyle).U16(8));
  std::vector<Pt> points;
  for (int i = 0; i <= 100; ++i)
    points.push_back({static_cast<int16_t>(i % 2 ? 30000 : -30000), static_cast<int16_t>(i * 7)});
  f.Add(test::Polyline(Obj().Scale(300, 1), points));
  f.End();
  return OneFigureShow(f);
}

// 1,000 rectangles filled with a gradient from red to green.
Bytes ThousandGradients() {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(Rec(player::kRecFill).U8(1).U16(2).Color(gdi::Rgb(255, 0, 0)).Color(gdi::Rgb(0, 255, 0)));
  for (int i = 0; i < 1000; ++i) {
    const auto l = static_cast<int16_t>((i * 7) % 900), b = static_cast<int16_t>((i * 3) % 650);
    const auto r = static_cast<int16_t>(l + 100), t = static_cast<int16_t>(b + 100);
    f.Add(test::Polyline(Obj(0x4000), {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}}));
  }
  f.End();
  return OneFigureShow(f);
}

// A bitmap of 2 rows of 32,692 pixels (24 bits), inside the side and pixel
// bounds, in a box 800 figure units wide.
Bytes WideBitmap() {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  Rec bitmap(player::kRecBitmap);
  bitmap.U16(32692).U16(2).U8(8).U8(0);
  std::vector<uint8_t> rows;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 32692; ++x) {
      rows.push_back(static_cast<uint8_t>(x));
      rows.push_back(static_cast<uint8_t>(x / 128));
      rows.push_back(static_cast<uint8_t>(y * 255));
    }
  }
  bitmap.Bytes(rows);
  f.Add(Rec(player::kRecImageBox).Object(Obj()).Point(100, 300).Point(900, 400).Child(bitmap));
  f.End();
  return OneFigureShow(f);
}

// A closed curve of 6,000 Bézier segments over the whole slide, filled with a
// gradient: flattened, its outline is about 1.5 million points.
Bytes GradientCurve() { return test::GradientCurveShow({.nodes = 6000}); }

struct BoundCase {
  const char* name;
  Bytes (*show)();
  const char* format;  // png, svg, pdf, or print (qsx print -o)
  int64_t mostBytes;   // what the output may take
  int widestImage;     // the widest image a PDF may embed (0: none)
};

class ExportBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ExportBounds, AreWrittenInWhatAPageCanShow) {
  const BoundCase& c = GetParam();
  TempDir dir;
  const std::string show = dir.Write("show.qsx", c.show());
  const bool printing = std::string(c.format) == "print";
  const std::string out = dir.File(printing ? "page-%d.pdf" : std::string("out.") + c.format);
  const auto result =
      printing ? Qsx({"print", show, "-o", out, "-q"}) : Qsx({"render", show, "-o", out, "-q"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string written = printing ? dir.File("page-1.pdf") : out;
  const int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(written));
  EXPECT_LE(bytes, c.mostBytes) << written;
  if (std::string(c.format) == "png") return;
  if (std::string(c.format) == "svg") {
    // One gradient each, not a rectangle per row.
    const std::string svg = Slurp(written);
    size_t gradients = 0;
    for (size_t at = svg.find("<linearGradient"); at != std::string::npos;
         at = svg.find("<linearGradient", at + 1))
      ++gradients;
    EXPECT_LE(gradients, 1000u);
    return;
  }
  const auto images = PdfImages(written);
  for (const ListedImage& image : images) EXPECT_LE(image.width, c.widestImage) << written;
  if (c.widestImage == 0) {
    EXPECT_TRUE(images.empty()) << written;
  }
}

// The PDF pages are 3200 dots wide (render, 300 dpi) or 2480 (print, A4 at
// 300 dpi): a bitmap is kept at no more than twice the dots it covers.
INSTANTIATE_TEST_SUITE_P(
    Shows, ExportBounds,
    ::testing::Values(BoundCase{"thrown_dotted_line_png", ThrownDottedLine, "png", 1 << 20, 0},
                      BoundCase{"thrown_dotted_line_pdf", ThrownDottedLine, "pdf", 1 << 16, 0},
                      BoundCase{"thrown_dotted_line_svg", ThrownDottedLine, "svg", 1 << 20, 0},
                      BoundCase{"thrown_dotted_line_print", ThrownDottedLine, "print", 1 << 16, 0},
                      BoundCase{"gradients_pdf", ThousandGradients, "pdf", 1 << 20, 0},
                      BoundCase{"gradients_svg", ThousandGradients, "svg", 2 << 20, 0},
                      BoundCase{"gradients_print", ThousandGradients, "print", 1 << 20, 0},
                      // The curve's gradient is clipped by the curve itself, not by
                      // its flattened points (7 MB of PDF, 13 MB of SVG).
                      BoundCase{"gradient_curve_pdf", GradientCurve, "pdf", 1 << 20, 0},
                      BoundCase{"gradient_curve_svg", GradientCurve, "svg", 2 << 20, 0},
                      BoundCase{"wide_bitmap_pdf", WideBitmap, "pdf", 1 << 20, 2 * 3200},
                      BoundCase{"wide_bitmap_print", WideBitmap, "print", 1 << 20, 2 * 2480}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportedPages, TheExamplePdfIsSmallAndHoldsNoImageButTheShowsBitmaps) {
  TempDir dir;
  const std::string show = dir.Write("tour.qsx", test::ExampleShow());
  const std::string pdf = dir.File("tour.pdf");
  const auto result = Qsx({"render", show, "-o", pdf, "-q"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_LT(std::filesystem::file_size(pdf), 1u << 20);
  // The pictures of slide 9 (32 x 32) and the checks of slide 14 (8 x 8):
  // nothing else, no background or gradient as an image.
  const auto images = PdfImages(pdf);
  EXPECT_FALSE(images.empty());
  for (const ListedImage& image : images) {
    EXPECT_TRUE(image.page == 9 || image.page == 14) << "an image on page " << image.page;
    EXPECT_LE(image.width, 32);
    EXPECT_LE(image.height, 32);
  }
}

TEST(ExportedPages, TheBackgroundIsThereAtEveryResolution) {
  // Slide 1's background, top to bottom, as the PNG has it: a page of 1200
  // dots per inch is 12,800 x 9,600 dots, beyond what one bitmap may be.
  TempDir dir;
  const std::string show = dir.Write("tour.qsx", test::ExampleShow());
  ASSERT_EQ(Qsx({"render", show, "-p", "1", "-o", dir.File("view.png")}).exitCode, 0);
  const auto view = gdi::Image::ReadPng(dir.File("view.png"));
  ASSERT_NE(view, nullptr);
  for (const char* dpi : {"72", "300", "1200"}) {
    SCOPED_TRACE(std::string(dpi) + " dpi");
    const std::string pdf = dir.File(std::string("slide-") + dpi + ".pdf");
    const auto result = Qsx({"render", show, "-p", "1", "-r", dpi, "-o", pdf, "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(PdfImages(pdf).empty());
    std::string error;
    const auto page = test::RasterisePdfPage(pdf, 1, 1024, 768, &error);
    ASSERT_NE(page, nullptr) << error;
    for (const int32_t y : {2, 384, 765}) {
      const gdi::ColorRef p = page->PixelAt(2, y), v = view->PixelAt(2, y);
      EXPECT_NEAR(gdi::RedOf(p), gdi::RedOf(v), 2) << y;
      EXPECT_NEAR(gdi::GreenOf(p), gdi::GreenOf(v), 2) << y;
      EXPECT_NEAR(gdi::BlueOf(p), gdi::BlueOf(v), 2) << y;
    }
  }
}

// One slide that is only its background: from dark blue at the top to pale
// yellow at the bottom, every component changing.
Bytes OneBackgroundShow() {
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(test::BackgroundGradient(gdi::Rgb(0x10, 0x20, 0x70), gdi::Rgb(0xF0, 0xE8, 0x90)));
  f.Add(test::DrawBackground());
  f.End();
  return OneFigureShow(f);
}

TEST(ExportedPages, BackgroundsHaveNoSeamsInAnyViewerAtAnySize) {
  // The slide's PDF and SVG as MuPDF, poppler, librsvg and Chromium draw them
  // at thumbnail to full size (in the slide's proportions, so that none leaves
  // a margin), row by row against the PNG of the same size. Rows drawn as
  // abutting bands leave seams (rows up to 67/255 darker than those around
  // them) wherever a band's edge falls inside a pixel.
  TempDir dir;
  const std::string show = dir.Write("background.qsx", OneBackgroundShow());
  const std::string pdf = dir.File("slide.pdf");
  const std::string svg = dir.File("slide.svg");
  ASSERT_EQ(Qsx({"render", show, "-o", pdf}).exitCode, 0);
  ASSERT_EQ(Qsx({"render", show, "-o", svg}).exitCode, 0);
  using Rasterise = std::unique_ptr<gdi::Image> (*)(const std::string&, int, int, std::string*);
  struct Viewer {
    const char* name;
    const std::string& document;
    Rasterise draw;
  };
  const Viewer viewers[] = {
      {"mutool (PDF)", pdf,
       [](const std::string& path, int w, int h, std::string* error) {
         return test::RasterisePdfPageWithMupdf(path, 1, w, h, error);
       }},
      {"pdftoppm (PDF)", pdf,
       [](const std::string& path, int w, int h, std::string* error) {
         return test::RasterisePdfPage(path, 1, w, h, error);
       }},
      {"rsvg-convert (SVG)", svg, test::RasteriseSvg},
      {"Chromium (SVG)", svg, test::RasteriseSvgInChromium},
  };
  for (const gdi::Size size :
       {gdi::Size{256, 192}, gdi::Size{332, 249}, gdi::Size{748, 561}, gdi::Size{1024, 768}}) {
    const std::string dimensions = std::to_string(size.cx) + "x" + std::to_string(size.cy);
    const std::string png = dir.File("view-" + dimensions + ".png");
    ASSERT_EQ(Qsx({"render", show, "-s", dimensions, "-o", png}).exitCode, 0);
    const auto view = gdi::Image::ReadPng(png);
    ASSERT_NE(view, nullptr);
    for (const Viewer& viewer : viewers) {
      SCOPED_TRACE(std::string(viewer.name) + " at " + dimensions);
      std::string error;
      const auto drawn = viewer.draw(viewer.document, size.cx, size.cy, &error);
      ASSERT_NE(drawn, nullptr) << error;
      ASSERT_EQ(drawn->Width(), size.cx);
      ASSERT_EQ(drawn->Height(), size.cy);
      const test::RowDistance farthest = test::FarthestRow(*view, *drawn);
      std::printf("%s at %s: row %d is %.2f/255 from the PNG's\n", viewer.name, dimensions.c_str(),
                  farthest.row, farthest.distance);
      EXPECT_LE(farthest.distance, 4.0) << "row " << farthest.row;
    }
  }
}

// Format-1 text in a shadow (on from record 44 on), in blue: a line, and a
// word turned by 10 degrees, each drawn twice, the shadow (black) first.
Bytes ShadowedTextShow() {
  const auto start = [](uint16_t size) {
    ByteWriter w;
    w.U8(0xD1).U8(0x01).U16(35).U8(0).U16(size).U16(0).U32(0).U32(0).U8(0xD1);
    w.U8(0xD1).U8(0x05).U16(0).U8(0).U16(0).U8(0).U16(0x0008).U16(1);
    w.U32(gdi::Rgb(0x30, 0x60, 0xF0)).U32(0);
    return w;
  };
  Format1Figure f;
  f.Extent(1000, 750);
  f.Shadow(8, -8, 0x808080);
  f.Text({60, 600}, {940, 500}, start(130).Text("with a shadow").Bytes());
  f.Angle(10);
  f.Text({500, 300}, {990, 100}, start(100).Text("turned").Bytes());
  f.End();
  test::ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, test::Figure(f.Records(), kFormat1Records));
  show.AddSlide(test::Slide().Figure7(0));
  return show.Build();
}

TEST(ExportedPages, TheTextOfAShadowIsFoundOnce) {
  // The shadow is drawn as the PNG draws it, but as shapes: what PDF viewers
  // extract and search is the text once ("with with aa shadow shadow" and
  // "ttuurrnneedd" otherwise), and it is still text.
  TempDir dir;
  const std::string show = dir.Write("shadow.qsx", ShadowedTextShow());
  const std::string pdf = dir.File("slide.pdf");
  const std::string png = dir.File("slide.png");
  ASSERT_EQ(Qsx({"render", show, "-o", pdf}).exitCode, 0);
  ASSERT_EQ(Qsx({"render", show, "-o", png}).exitCode, 0);
  const auto text = test::RunCommand("/usr/bin/pdftotext", {pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::istringstream words(text.out);
  std::vector<std::string> found;
  for (std::string word; words >> word;) found.push_back(word);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a", "shadow", "turned", "with"})) << text.out;
  // The shadow is on the page all the same, where the PNG has it: the page's
  // dark pixels are the PNG's.
  const auto view = gdi::Image::ReadPng(png);
  std::string error;
  const auto page = test::RasterisePdfPage(pdf, 1, 1024, 768, &error);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(page, nullptr) << error;
  const auto dark = [](const gdi::Image& image) {
    int64_t n = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
      for (int32_t x = 0; x < image.Width(); ++x)
        if (gdi::BlueOf(image.PixelAt(x, y)) < 64) ++n;
    return n;
  };
  const int64_t shadow = dark(*view);
  EXPECT_GT(shadow, 1000);
  EXPECT_NEAR(static_cast<double>(dark(*page)), static_cast<double>(shadow), 0.1 * shadow);
  EXPECT_LT(test::DifferingPixels(*view, *page, 96), 1024 * 768 / 200);
}

TEST(ExportedPages, APdfHasTheShowsNameAndAnOutlineEntryAndALabelPerSlide) {
  TempDir dir;
  const std::string show = dir.Write("tour.qsx", test::ExampleShow());
  const std::string pdf = dir.File("some.pdf");
  ASSERT_EQ(Qsx({"render", show, "-p", "3,10,15", "-o", pdf, "-q"}).exitCode, 0);
  const auto info = test::RunCommand("/usr/bin/pdfinfo", {pdf});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const auto field = [&](const std::string& name) {
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(name + ":", 0) != 0) continue;
      const size_t value = line.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    return std::string("(none)");
  };
  EXPECT_EQ(field("Title"), "tour");
  EXPECT_EQ(field("Creator"), std::string("qsx ") + QSX_VERSION_TEXT);
  EXPECT_NE(field("CreationDate"), "(none)");
  // The outline: an entry per page, named by the slide and its first text line.
  const auto outline = test::RunCommand("/usr/bin/mutool", {"show", pdf, "outline"});
  ASSERT_EQ(outline.exitCode, 0) << outline.err;
  std::vector<std::string> entries;
  std::istringstream lines(outline.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open)
      entries.push_back(line.substr(open + 1, close - open - 1) + " -> " +
                        line.substr(line.find("#page=") + 6, 1));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"Slide 3 -> 1", "Slide 10: Text in a show -> 2",
                                               "Slide 15: Format-1 text -> 3"}));
  // The pages are labelled by the slides' numbers: 3, 10, 15.
  const auto labels = test::RunCommand("/usr/bin/mutool", {"show", pdf, "trailer/Root/PageLabels"});
  ASSERT_EQ(labels.exitCode, 0) << labels.err;
  std::string compact;
  for (const char c : labels.out)
    if (c != ' ' && c != '\n') compact += c;
  EXPECT_NE(compact.find("0<</S/D/St3>>1<</S/D/St10>>2<</S/D/St15>>"), std::string::npos)
      << labels.out;
}

TEST(ExportedPages, SvgBitmapsAreAsCrispAsThePngs) {
  // Slides 9 and 14 hold bitmaps stretched without smoothing (32 x 32 pictures,
  // 8 x 8 checks). Their SVGs, turned into pixels by rsvg-convert, differ from
  // the PNGs in under 1 % of the pixels (a pixel differs when a component is
  // more than 2 of 255 off), and carry the hint that keeps the bitmaps crisp.
  TempDir dir;
  const std::string show = dir.Write("tour.qsx", test::ExampleShow());
  for (const char* slide : {"9", "14"}) {
    SCOPED_TRACE("slide " + std::string(slide));
    const std::string png = dir.File(std::string("s") + slide + ".png");
    const std::string svg = dir.File(std::string("s") + slide + ".svg");
    ASSERT_EQ(Qsx({"render", show, "-p", slide, "-o", png}).exitCode, 0);
    ASSERT_EQ(Qsx({"render", show, "-p", slide, "-o", svg}).exitCode, 0);
    // Every bitmap has the hint, wherever the writer's chunks fell.
    const std::string text = Slurp(svg);
    const auto count = [&](const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_GT(count("<image "), 0u);
    EXPECT_EQ(count("image-rendering:optimizeSpeed;image-rendering:pixelated"), count("<image "));
    EXPECT_EQ(count("qsx-unsmoothed"), 0u);  // the marker the device writes for the hint
    const auto view = gdi::Image::ReadPng(png);
    std::string error;
    const auto drawn = test::RasteriseSvg(svg, 1024, 768, &error);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(drawn, nullptr) << error;
    const int64_t differing = test::DifferingPixels(*view, *drawn, 2);
    std::printf("slide %s: %lld of %d pixels of the SVG differ from the PNG\n", slide,
                static_cast<long long>(differing), 1024 * 768);
    EXPECT_LT(differing, 1024 * 768 / 100);
  }
}

TEST(ExportedPages, PrintedPagesLieAsTheSlidesUnlessToldOtherwise) {
  // The example's slides are wider than tall: landscape A4, unless
  // --orientation says otherwise.
  TempDir dir;
  const std::string show = dir.Write("tour.qsx", test::ExampleShow());
  struct Case {
    std::vector<std::string> option;
    bool landscape;
  };
  const Case cases[] = {
      {{}, true}, {{"--orientation", "portrait"}, false}, {{"--orientation", "landscape"}, true}};
  for (const Case& c : cases) {
    const std::string pattern = dir.File("page-%d.pdf");
    std::vector<std::string> args{"print", show, "-p", "1", "-o", pattern, "-q"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const auto result = Qsx(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto pages = test::ReadPdfPages(dir.File("page-01.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    const double longer = 297 * 72 / 25.4, shorter = 210 * 72 / 25.4;
    EXPECT_NEAR(pages[0].width, c.landscape ? longer : shorter, 0.5);
    EXPECT_NEAR(pages[0].height, c.landscape ? shorter : longer, 0.5);
  }
  const auto wrong = Qsx({"print", show, "-o", dir.File("p-%d.pdf"), "--orientation", "upside"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("--orientation"), std::string::npos) << wrong.err;
}

TEST(ExportedPages, APrinterIsAskedForTheSlidesOrientation) {
  test::TestPrinter printer;
  ASSERT_TRUE(printer.Ok()) << printer.Error();
  TempDir dir;
  const std::string show = dir.Write("tour.qsx", test::ExampleShow());
  ASSERT_EQ(Qsx({"print", show, "-p", "1", "-P", printer.Uri(), "-q"}).exitCode, 0);
  ASSERT_EQ(Qsx({"print", show, "-p", "2", "-P", printer.Uri(), "-q", "--orientation", "portrait"})
                .exitCode,
            0);
  const auto jobs = printer.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].orientation, "landscape");
  EXPECT_EQ(jobs[1].orientation, "portrait");
  const auto turned = test::ReadPdfPages(jobs[0].file);
  const auto upright = test::ReadPdfPages(jobs[1].file);
  ASSERT_EQ(turned.size(), 1u);
  ASSERT_EQ(upright.size(), 1u);
  EXPECT_GT(turned[0].width, turned[0].height);
  EXPECT_LT(upright[0].width, upright[0].height);
}

}  // namespace
}  // namespace qsx
