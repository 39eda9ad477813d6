// PDF and SVG documents from the cairo device.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/rasterise.h"

namespace qsx::gdi {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Page objects, not the page tree ("/Type /Pages").
int CountPages(const std::string& pdf) {
  int pages = 0;
  const std::string key = "/Type /Page";
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
    if (at + key.size() < pdf.size() && pdf[at + key.size()] != 's') ++pages;
  return pages;
}

void DrawPage(DeviceContext& dc, int n) {
  SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(Rgb(200, 30, 30)));
  dc.Rectangle(10, 10, 200, 100);
  LogFont logFont;
  logFont.height = -24;
  logFont.faceName = "Times New Roman";
  SelectionGuard<Font> font(dc, std::make_unique<Font>(logFont));
  dc.TextOut(20, 120, "Page " + std::to_string(n) + " \x80");
}

TEST(VectorDocument, PdfHasOnePagePerStartPage) {
  const std::string path = std::string(QSX_BINARY_DIR) + "/vector_document_test.pdf";
  CairoOptions options;
  options.dpi = 96;
  auto doc = VectorDocument::Create(VectorDocument::Kind::kPdf, path, 640, 480, options);
  ASSERT_NE(doc, nullptr);
  for (int n = 1; n <= 3; ++n) {
    DeviceContext* dc = doc->StartPage();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetDeviceCaps(kHorzRes), 640);
    EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsY), 96);
    DrawPage(*dc, n);
    doc->EndPage();
  }
  ASSERT_TRUE(doc->Close());
  const std::string pdf = Slurp(path);
  ASSERT_GT(pdf.size(), 100u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(CountPages(pdf), 3);
  // 640 x 480 device units at 96 dpi are 480 x 360 points.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 480 360 ]"), std::string::npos);
}

TEST(VectorDocument, PdfPageSizeCanBeGiven) {
  const std::string path = std::string(QSX_BINARY_DIR) + "/vector_document_a4.pdf";
  auto doc = VectorDocument::Create(VectorDocument::Kind::kPdf, path, 2480, 3508,
                                    CairoOptions{true, 300}, 595, 842);
  ASSERT_NE(doc, nullptr);
  DeviceContext* dc = doc->StartPage();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsX), 300);
  DrawPage(*dc, 1);
  doc->EndPage();
  ASSERT_TRUE(doc->Close());
  const std::string pdf = Slurp(path);
  EXPECT_EQ(CountPages(pdf), 1);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 595 842 ]"), std::string::npos);
}

TEST(VectorDocument, SvgHasOnePage) {
  const std::string path = std::string(QSX_BINARY_DIR) + "/vector_document_test.svg";
  auto doc = VectorDocument::Create(VectorDocument::Kind::kSvg, path, 320, 240);
  ASSERT_NE(doc, nullptr);
  DeviceContext* dc = doc->StartPage();
  ASSERT_NE(dc, nullptr);
  DrawPage(*dc, 1);
  doc->EndPage();
  EXPECT_EQ(doc->StartPage(), nullptr);
  ASSERT_TRUE(doc->Close());
  const std::string svg = Slurp(path);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_NE(svg.find("width=\"240pt\""), std::string::npos);
  EXPECT_NE(svg.find("height=\"180pt\""), std::string::npos);
}

TEST(VectorDocument, UnwritablePathIsRefused) {
  EXPECT_EQ(VectorDocument::Create(VectorDocument::Kind::kPdf, "/nonexistent-dir/x.pdf", 10, 10),
            nullptr);
  EXPECT_EQ(VectorDocument::Create(VectorDocument::Kind::kPdf,
                                   std::string(QSX_BINARY_DIR) + "/zero.pdf", 0, 10),
            nullptr);
}

// At 1 dpi a device unit is 72 points: a large font would exceed what the font
// engine renders; such text is left out and the page still completes.
TEST(VectorDocument, TextTooLargeForTheSurfaceIsLeftOut) {
  const std::string path = std::string(QSX_BINARY_DIR) + "/vector_document_huge.pdf";
  auto doc =
      VectorDocument::Create(VectorDocument::Kind::kPdf, path, 10, 10, CairoOptions{true, 1});
  ASSERT_NE(doc, nullptr);
  DeviceContext* dc = doc->StartPage();
  ASSERT_NE(dc, nullptr);
  LogFont logFont;
  logFont.height = -5000;
  {
    SelectionGuard<Font> font(*dc, std::make_unique<Font>(logFont));
    dc->TextOut(0, 0, "Huge");
  }
  logFont.height = -2;
  {
    SelectionGuard<Font> font(*dc, std::make_unique<Font>(logFont));
    dc->TextOut(0, 5, "Small");
  }
  doc->EndPage();
  ASSERT_TRUE(doc->Close());
  EXPECT_EQ(CountPages(Slurp(path)), 1);
}

TEST(VectorDocument, BitmapsDrawnThroughMemoryContextsReachThePageAsVectors) {
  // A bitmap of a memory context compatible with the page records what is
  // drawn into it: blitted, it is the same drawing on the page, stretched,
  // and no image. What was not drawn into it is black, as in a new bitmap.
  const std::string path = std::string(QSX_BINARY_DIR) + "/vector_document_bitmap.pdf";
  auto doc = VectorDocument::Create(VectorDocument::Kind::kPdf, path, 100, 100);
  ASSERT_NE(doc, nullptr);
  DeviceContext* dc = doc->StartPage();
  ASSERT_NE(dc, nullptr);
  auto mem = dc->CreateCompatibleDC();
  ASSERT_NE(mem, nullptr);
  auto bitmap = mem->CreateCompatibleBitmap(4, 4);
  ASSERT_NE(bitmap, nullptr);
  Bitmap* old = mem->SelectBitmap(bitmap.get());
  mem->FillRect(Rect{0, 0, 4, 2}, Brush(0xFF));
  EXPECT_TRUE(dc->StretchBlt(0, 0, 100, 100, *mem, 0, 0, 4, 4, kSrcCopy));
  mem->SelectBitmap(old);
  doc->EndPage();
  ASSERT_TRUE(doc->Close());
  EXPECT_EQ(Slurp(path).find("/Subtype /Image"), std::string::npos);
  std::string error;
  const auto page = test::RasterisePdfPage(path, 1, 100, 100, &error);
  ASSERT_NE(page, nullptr) << error;
  EXPECT_EQ(page->PixelAt(50, 20), Rgb(255, 0, 0));
  EXPECT_EQ(page->PixelAt(50, 80), Rgb(0, 0, 0));
}

// The dashed outline of a rectangle drawn from its bottom left corner, as on
// `dc`: the inked pixels of the top and the bottom rows of the outline.
void DashedRectangle(DeviceContext& dc) {
  SelectionGuard<Pen> pen(dc, std::make_unique<Pen>(kPsDash, 1, Rgb(0, 0, 0)));
  SelectionGuard<Brush> brush(dc, std::make_unique<Brush>(Rgb(255, 255, 255)));
  const Point points[] = {{20, 140}, {141, 140}, {141, 20}, {20, 20}, {20, 140}};
  dc.Polygon(points);
}

std::vector<bool> InkedRow(const Image& image, int32_t y) {
  std::vector<bool> row;
  for (int32_t x = 24; x < 138; ++x) row.push_back(RedOf(image.PixelAt(x, y)) < 128);
  return row;
}

TEST(VectorDocument, DashesOfARectangleRunAsOnTheImage) {
  // PDF writers turn a closed four-cornered path into a rectangle operator,
  // which starts at another corner and goes the other way round: the dashes
  // would move along the edges.
  auto image = Image::Create(160, 160);
  ASSERT_NE(image, nullptr);
  DashedRectangle(*CreateImageDC(*image));
  const std::string path = std::string(QSX_BINARY_DIR) + "/vector_document_dashes.pdf";
  auto doc = VectorDocument::Create(VectorDocument::Kind::kPdf, path, 160, 160);
  ASSERT_NE(doc, nullptr);
  DeviceContext* dc = doc->StartPage();
  ASSERT_NE(dc, nullptr);
  DashedRectangle(*dc);
  doc->EndPage();
  ASSERT_TRUE(doc->Close());
  std::string error;
  const auto page = test::RasterisePdfPage(path, 1, 160, 160, &error);
  ASSERT_NE(page, nullptr) << error;
  for (const int32_t y : {20, 140}) {
    const std::vector<bool> want = InkedRow(*image, y), got = InkedRow(*page, y);
    int32_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i] ? 1 : 0;
    // A pixel at either end of the five dashes in reach.
    EXPECT_LE(differ, 10) << "row " << y;
  }
}

}  // namespace
}  // namespace qsx::gdi
