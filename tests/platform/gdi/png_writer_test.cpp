#include "platform/native/gdi/png_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/show_builder.h"

namespace qsx::gdi {
namespace {

// An image in the layer's pixel layout, with a stride wider than its rows so
// that a writer reading past a row's end is caught.
struct TestImage {
  int32_t width;
  int32_t height;
  ptrdiff_t stride;
  std::vector<uint8_t> bytes;

  TestImage(int32_t w, int32_t h)
      : width(w), height(h), stride(4 * w + 12), bytes(stride * h, 0xEE) {}
  void Set(int32_t x, int32_t y, uint32_t rgb) {
    // The top byte is not the writer's to read: fill it with noise.
    const uint32_t pixel = (rgb & 0xFFFFFF) | (static_cast<uint32_t>(x * 7 + y) << 24);
    std::memcpy(bytes.data() + y * stride + 4 * x, &pixel, 4);
  }
  uint32_t Get(int32_t x, int32_t y) const {
    uint32_t pixel;
    std::memcpy(&pixel, bytes.data() + y * stride + 4 * x, 4);
    return pixel & 0xFFFFFF;
  }
  RgbRows Rows() const { return RgbRows{bytes.data(), stride, width, height}; }
};

TestImage Flat(int32_t w, int32_t h) {
  TestImage image(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.Set(x, y, 0x3366CC);
  return image;
}

// Bands of colour, as a slide's background gradient paints them.
TestImage Bands(int32_t w, int32_t h) {
  TestImage image(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.Set(x, y, static_cast<uint32_t>((y / 3) * 0x010305) + (x > w / 2 ? 0x400000 : 0));
  return image;
}

// Every byte value next to every other: what breaks a filter's arithmetic.
TestImage Noise(int32_t w, int32_t h) {
  TestImage image(w, h);
  std::mt19937 random(12345);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.Set(x, y, random());
  return image;
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The CRC-32 of the PNG format, bit by bit: a check that owes nothing to the
// writer's library.
uint32_t Crc32(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  bool crcGood;
};

// The chunks of a PNG file; empty when the signature is wrong or a chunk
// runs past the end.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<Chunk> chunks;
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = Be32(&png[at]);
    if (at + 12 + length > png.size()) return {};
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    c.data.assign(png.begin() + at + 8, png.begin() + at + 8 + length);
    c.crcGood = Crc32(&png[at + 4], length + 4) == Be32(&png[at + 8 + length]);
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  if (at != png.size()) return {};
  return chunks;
}

// Decodes with the layer's PNG reader (libpng underneath) and counts the
// pixels that differ from `image`; -1 when the file does not decode to an
// image of its size.
int64_t DifferingPixels(const std::vector<uint8_t>& png, const TestImage& image) {
  test::TempDir dir;
  const std::unique_ptr<Image> back = Image::ReadPng(dir.Write("x.png", png));
  if (!back || back->Width() != image.width || back->Height() != image.height) return -1;
  int64_t differing = 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      // PixelAt answers 0x00BBGGRR; the image holds 0x00RRGGBB.
      const ColorRef c = back->PixelAt(x, y);
      const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      if (rgb != image.Get(x, y)) ++differing;
    }
  return differing;
}

const PngFilter kFilters[] = {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp,
                              PngFilter::kAverage, PngFilter::kPaeth};

TEST(PngWriterTest, DecodedPixelsAreTheImagesForEveryFilterAndShape) {
  struct Case {
    const char* name;
    TestImage image;
  };
  const Case cases[] = {
      {"one pixel", Noise(1, 1)}, {"one column", Noise(1, 9)}, {"one row", Noise(9, 1)},
      {"odd sizes", Noise(7, 5)}, {"flat", Flat(64, 48)},      {"bands", Bands(300, 200)},
      {"noise", Noise(257, 130)},
  };
  for (const Case& c : cases) {
    for (PngFilter filter : kFilters) {
      for (int level : {1, 6}) {
        SCOPED_TRACE(std::string(c.name) + ", filter " + std::to_string(static_cast<int>(filter)) +
                     ", level " + std::to_string(level));
        PngWriter writer({filter, level});
        std::vector<uint8_t> png;
        ASSERT_TRUE(writer.Encode(c.image.Rows(), png));
        EXPECT_EQ(DifferingPixels(png, c.image), 0);
      }
    }
  }
}

TEST(PngWriterTest, OneWriterEncodesImagesOfDifferentSizesInTurn) {
  // The buffers kept from a larger image must not leak into a smaller one.
  PngWriter writer;
  std::vector<uint8_t> png;
  const TestImage images[] = {Noise(200, 150), Bands(31, 17), Noise(200, 150), Flat(1, 1)};
  for (const TestImage& image : images) {
    ASSERT_TRUE(writer.Encode(image.Rows(), png));
    EXPECT_EQ(DifferingPixels(png, image), 0) << image.width << "x" << image.height;
  }
}

TEST(PngWriterTest, FileHoldsHeaderColourSpaceDataAndEnd) {
  const TestImage image = Noise(1000, 400);  // over one IDAT chunk of data
  PngWriter writer;
  std::vector<uint8_t> png;
  ASSERT_TRUE(writer.Encode(image.Rows(), png));
  const std::vector<Chunk> chunks = Chunks(png);
  ASSERT_GE(chunks.size(), 5u);
  for (const Chunk& c : chunks) EXPECT_TRUE(c.crcGood) << c.type;

  EXPECT_EQ(chunks.front().type, "IHDR");
  ASSERT_EQ(chunks.front().data.size(), 13u);
  const std::vector<uint8_t>& ihdr = chunks.front().data;
  EXPECT_EQ(Be32(&ihdr[0]), 1000u);
  EXPECT_EQ(Be32(&ihdr[4]), 400u);
  // 8 bits, RGB, deflate, the adaptive filter method, no interlace.
  EXPECT_EQ(std::vector<uint8_t>(ihdr.begin() + 8, ihdr.end()),
            (std::vector<uint8_t>{8, 2, 0, 0, 0}));

  EXPECT_EQ(chunks[1].type, "sRGB");
  EXPECT_EQ(chunks[1].data, std::vector<uint8_t>{0});  // perceptual

  size_t idat = 0;
  for (size_t i = 2; i + 1 < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].type, "IDAT");
    ++idat;
  }
  EXPECT_GE(idat, 2u);  // 1.2 MB of noise does not fit one chunk
  EXPECT_EQ(chunks.back().type, "IEND");
  EXPECT_TRUE(chunks.back().data.empty());
}

TEST(PngWriterTest, RefusesImagesItCannotDescribe) {
  const TestImage image = Flat(4, 4);
  struct Case {
    const char* name;
    RgbRows rows;
  };
  const Case cases[] = {
      {"no pixels", RgbRows{nullptr, 16, 4, 4}},
      {"zero width", RgbRows{image.bytes.data(), 16, 0, 4}},
      {"zero height", RgbRows{image.bytes.data(), 16, 4, 0}},
      {"negative size", RgbRows{image.bytes.data(), 16, -4, 4}},
      {"rows overlapping", RgbRows{image.bytes.data(), 12, 4, 4}},
  };
  PngWriter writer;
  for (const Case& c : cases) {
    std::vector<uint8_t> png = {1, 2, 3};
    EXPECT_FALSE(writer.Encode(c.rows, png)) << c.name;
    EXPECT_TRUE(png.empty()) << c.name;
  }
  // And it still works afterwards.
  std::vector<uint8_t> png;
  EXPECT_TRUE(writer.Encode(image.Rows(), png));
}

TEST(PngWriterTest, WriteFailsForAFolderThatDoesNotExist) {
  const TestImage image = Flat(4, 4);
  PngWriter writer;
  EXPECT_FALSE(writer.Write(image.Rows(), "/nonexistent-folder/x.png"));
}

}  // namespace
}  // namespace qsx::gdi
