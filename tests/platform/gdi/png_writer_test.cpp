#include "platform/native/gdi/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/devices.h"
#include "player/figure_player.h"
#include "support/example_show.h"
#include "support/png_files.h"
#include "support/record_builder.h"
#include "support/show_builder.h"
#include "support/text_show.h"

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

// Runs of rows the same as the row above, of 60 rows and of 7, as a slide's
// plain areas make them; the last run reaches the last row.
TestImage Runs(int32_t w, int32_t h) {
  TestImage image(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t band = (y % 67) < 60 ? y / 67 * 2 : y / 67 * 2 + 1 + (y % 67 - 60) / 7;
    for (int32_t x = 0; x < w; ++x)
      image.Set(x, y, static_cast<uint32_t>(band * 0x0A0B0C) + (x == (band * 13) % w ? 0x80 : 0));
  }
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

// --- Strips ----------------------------------------------------------------------

// Task runners: none (the writer's own loop), threads taking the tasks as
// they come, and one thread taking them last first.
TaskRunner OnThreads(int threads) {
  return [threads](size_t count, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
      for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
  };
}

TaskRunner LastFirst() {
  return [](size_t count, const std::function<void(size_t)>& task) {
    for (size_t i = count; i-- > 0;) task(i);
  };
}

// Where `decoded` differs from `image`: empty when nowhere.
std::string Difference(const test::DecodedPng& decoded, int32_t width, int32_t height,
                       const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  if (!decoded.error.empty()) return decoded.error;
  if (decoded.width != width || decoded.height != height) return "another size";
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (decoded.rgb[static_cast<size_t>(y) * width + x] != pixel(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
  return {};
}

TEST(PngWriterStrips, ImagesOfManyStripsAreOneStreamThatEveryReaderReads) {
  // Heights around the strip size: one strip, one strip and a row, three
  // strips and a last one of one row; a row wider than a strip; noise, whose
  // strips do not compress, and bands, whose strips compress to little.
  const int32_t rows300 = PngStripRows(300);
  ASSERT_GT(rows300, 1);
  ASSERT_EQ(PngStripRows(200000), 1);  // a row of 600 kB is a strip of its own
  struct Case {
    const char* name;
    TestImage image;
  };
  const Case cases[] = {
      {"rows the same as above, in runs", Runs(300, 3 * rows300 + 1)},
      {"one flat strip", Flat(300, rows300)},
      {"one strip", Bands(300, rows300)},
      {"a strip and a row", Noise(300, rows300 + 1)},
      {"three strips and a row", Bands(300, 3 * rows300 + 1)},
      {"noise in strips", Noise(300, 2 * rows300 + 7)},
      {"rows wider than a strip", Noise(200000, 3)},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    for (PngFilter filter : {PngFilter::kUp, PngFilter::kPaeth, PngFilter::kSub}) {
      SCOPED_TRACE(std::string(c.name) + ", filter " + std::to_string(static_cast<int>(filter)));
      PngWriter writer({filter, 6});
      std::vector<uint8_t> alone;
      ASSERT_TRUE(writer.Encode(c.image.Rows(), alone));
      // zlib's inflate and this file's unfiltering, the layer's reader
      // (libpng; it takes no image wider than the layer makes), and pngcheck.
      EXPECT_EQ(Difference(test::DecodePng(alone), c.image.width, c.image.height,
                           [&](int32_t x, int32_t y) { return c.image.Get(x, y); }),
                "");
      if (c.image.width <= kMaxSurfaceSide) {
        EXPECT_EQ(DifferingPixels(alone, c.image), 0);
      }
      EXPECT_EQ(test::PngCheckFaults(dir.Write("strips.png", alone)), "");
      // The same bytes however the strips are shared out.
      for (const TaskRunner& tasks : {OnThreads(3), OnThreads(8), LastFirst()}) {
        std::vector<uint8_t> shared;
        ASSERT_TRUE(writer.Encode(c.image.Rows(), shared, tasks));
        EXPECT_TRUE(shared == alone);
      }
    }
  }
}

// The layer's pixel of `image` as 0x00RRGGBB.
uint32_t RgbAt(const Image& image, int32_t x, int32_t y) {
  const ColorRef c = image.PixelAt(x, y);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A slide of gradients: a background from dark to light, and a shape filled
// with a gradient of its own, over a raw 24-bit bitmap.
test::Bytes GradientShow() {
  using test::Format2Figure;
  using test::Obj;
  using test::Rec;
  Format2Figure f;
  f.Header({0, 0, 1000, 750});
  f.Add(Rec(player::kRecFill)
            .Class(player::kBackgroundClass)
            .U8(1)
            .U16(2)
            .Color(Rgb(10, 20, 90))
            .Color(Rgb(250, 230, 200)));
  f.Add(Rec(player::kRecImageState).U8(0).U32(0));
  Rec bitmap(player::kRecBitmap);
  bitmap.U16(32).U16(32).U8(8).U8(0);
  test::Bytes row(32 * 3);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 96; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 13);
    bitmap.Bytes(row);
  }
  f.Add(Rec(27).Object(Obj()).Point(100, 100).Point(500, 400).Child(std::move(bitmap)));
  f.Add(Rec(player::kRecFill).U8(1).U16(2).Color(Rgb(255, 0, 0)).Color(Rgb(0, 0, 255)));
  f.Add(test::Ellipse(Obj(), {600, 400}, {300, 200}));
  f.End();
  test::ShowBuilder show;
  const int32_t n = show.AddFigure(ShowTableId::kFigures7, test::Figure(f.Records()));
  show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(n)));
  return show.Build();
}

TEST(PngWriterStrips, EverySlideOfTheExampleAndBuilderShowsDecodesToItsPixels) {
  // Each slide at 1024x768 (five strips), its PNG written on four threads:
  // what zlib and the layer's reader decode, and pngcheck accepts, is the
  // image drawn, pixel for pixel.
  struct Show {
    const char* name;
    test::Bytes bytes;
  };
  const Show shows[] = {
      {"example", test::ExampleShow()}, {"text", test::TextShow()}, {"gradients", GradientShow()}};
  test::TempDir dir;
  const TaskRunner tasks = OnThreads(4);
  int slides = 0;
  for (const Show& show : shows) {
    ASSERT_FALSE(show.bytes.empty()) << show.name;
    ShowDocument document;
    ASSERT_EQ(document.LoadFromMemory(show.bytes.data(), show.bytes.size()), 0) << show.name;
    const int32_t count = document.GetPageCount(nullptr);
    for (int32_t k = 0; k < count; ++k) {
      SCOPED_TRACE(std::string(show.name) + " slide " + std::to_string(k + 1));
      std::unique_ptr<Image> image = Image::Create(1024, 768);
      ASSERT_NE(image, nullptr);
      {
        std::unique_ptr<DeviceContext> dc = CreateImageDC(*image);
        document.DrawSlide(*dc, k, Rect{0, 0, 1024, 768});
      }
      std::vector<uint8_t> png;
      ASSERT_TRUE(image->WritePng(
          [&](const uint8_t* data, size_t size) {
            png.insert(png.end(), data, data + size);
            return true;
          },
          tasks));
      const std::string path = dir.Write("slide.png", png);
      std::vector<uint32_t> drawn;
      drawn.reserve(1024 * 768);
      for (int32_t y = 0; y < 768; ++y)
        for (int32_t x = 0; x < 1024; ++x) drawn.push_back(RgbAt(*image, x, y));
      const test::DecodedPng decoded = test::DecodePng(png);
      EXPECT_EQ(decoded.error, "");
      EXPECT_TRUE(decoded.rgb == drawn);
      // The layer's reader (libpng): what it reads, written again, is the
      // same file, so it read the same pixels.
      const std::unique_ptr<Image> back = Image::ReadPng(path);
      ASSERT_NE(back, nullptr);
      std::vector<uint8_t> again;
      ASSERT_TRUE(back->WritePng([&](const uint8_t* data, size_t size) {
        again.insert(again.end(), data, data + size);
        return true;
      }));
      EXPECT_TRUE(again == png);
      EXPECT_EQ(test::PngCheckFaults(path), "");
      ++slides;
    }
  }
  EXPECT_GE(slides, 15);  // the example show's slides at least
}

// --- The pieces ----------------------------------------------------------------------

TEST(PngRows, TheFastUpRowIsThePlainOne) {
  std::mt19937 random(7);
  for (int32_t width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 1000, 1003}) {
    std::vector<uint8_t> cur(4 * width), prev(4 * width);
    for (uint8_t& b : cur) b = static_cast<uint8_t>(random());
    for (uint8_t& b : prev) b = static_cast<uint8_t>(random());
    for (const uint8_t* above : {static_cast<const uint8_t*>(prev.data()),
                                 static_cast<const uint8_t*>(nullptr)}) {
      SCOPED_TRACE(std::to_string(width) + (above ? " with a row above" : " first row"));
      std::vector<uint8_t> fast(3 * width + 16, 0xAB), plain(3 * width + 16, 0xCD);
      png_internal::UpRow(cur.data(), above, width, fast.data());
      png_internal::PortableUpRow(cur.data(), above, width, plain.data());
      fast.resize(3 * width);
      plain.resize(3 * width);
      EXPECT_EQ(fast, plain);
      // Red, green, blue of the first pixel, less the pixel above.
      const uint32_t c = uint32_t{cur[0]} | uint32_t{cur[1]} << 8 | uint32_t{cur[2]} << 16;
      const uint32_t p =
          above ? uint32_t{prev[0]} | uint32_t{prev[1]} << 8 | uint32_t{prev[2]} << 16 : 0;
      EXPECT_EQ(plain[0], static_cast<uint8_t>((c >> 16) - (p >> 16)));
      EXPECT_EQ(plain[2], static_cast<uint8_t>(c - p));
    }
  }
}

std::vector<uint8_t> Pattern(size_t size, int kind) {
  std::vector<uint8_t> data(size);
  std::mt19937 random(static_cast<uint32_t>(size * 31 + kind));
  for (size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0: data[i] = static_cast<uint8_t>(random()); break;               // noise
      case 1: data[i] = static_cast<uint8_t>((i / 4000) * 3); break;         // long runs
      default: data[i] = static_cast<uint8_t>("slide text, "[i % 12]); break;  // repeats
    }
  }
  return data;
}

TEST(DeflateJoin, StreamsOfEveryKindOfBlockJoinIntoOne) {
  // Pieces deflated by zlib (stored, fixed and dynamic codes, runs, Huffman
  // codes alone), each made joinable but the last: zlib inflates the joined
  // stream to the pieces one after another.
  struct Case {
    const char* name;
    int level;
    int strategy;
  };
  const Case cases[] = {{"stored", 0, 0},      {"fast", 1, 0},       {"default", 6, 0},
                        {"best", 9, 0},        {"fixed codes", 6, 4}, {"huffman only", 6, 2},
                        {"runs", 6, 3}};
  const std::vector<std::vector<uint8_t>> pieces = {
      Pattern(1, 0),      Pattern(70000, 0), Pattern(300000, 1), Pattern(5, 2),
      Pattern(90000, 2), Pattern(65535, 1), Pattern(3, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> joined, expected;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::vector<uint8_t> stream = test::RawDeflate(pieces[i], c.level, c.strategy);
      ASSERT_FALSE(stream.empty());
      if (i + 1 == pieces.size()) {
        joined.insert(joined.end(), stream.begin(), stream.end());
      } else {
        std::vector<uint8_t> joinable;
        ASSERT_TRUE(png_internal::MakeJoinable(stream.data(), stream.size(), pieces[i].size(),
                                               joinable))
            << "piece " << i;
        joined.insert(joined.end(), joinable.begin(), joinable.end());
      }
      expected.insert(expected.end(), pieces[i].begin(), pieces[i].end());
    }
    bool ok = false;
    EXPECT_TRUE(test::RawInflate(joined, &ok) == expected);
    EXPECT_TRUE(ok);
  }
  // Stored pieces of every end: the writer's way out for a strip it cannot join.
  std::vector<uint8_t> stored, expected;
  for (const auto& piece : pieces) {
    png_internal::AppendStored(piece.data(), piece.size(), &piece == &pieces.back(), stored);
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  bool ok = false;
  EXPECT_TRUE(test::RawInflate(stored, &ok) == expected);
  EXPECT_TRUE(ok);
}

TEST(DeflateJoin, ZeroRowsAreABlockThatZlibReads) {
  // Rows of the filter byte and zeros, for row lengths around the longest
  // match (258): no match, one of the rest, whole matches and a rest below
  // three; between other streams and last.
  const std::vector<uint8_t> before = Pattern(1000, 2);
  const std::vector<uint8_t> after = Pattern(777, 0);
  for (size_t rowBytes : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{258}, size_t{259},
                          size_t{260}, size_t{261}, size_t{262}, size_t{516}, size_t{12000}}) {
    for (size_t rows : {size_t{1}, size_t{3}, size_t{200}}) {
      SCOPED_TRACE(std::to_string(rows) + " rows of " + std::to_string(rowBytes));
      std::vector<uint8_t> zeros;
      for (size_t r = 0; r < rows; ++r) {
        zeros.push_back(2);
        zeros.insert(zeros.end(), rowBytes, 0);
      }
      // Alone, last.
      std::vector<uint8_t> alone;
      png_internal::AppendZeroRows(rows, rowBytes, 2, true, alone);
      bool ok = false;
      EXPECT_TRUE(test::RawInflate(alone, &ok) == zeros);
      EXPECT_TRUE(ok);
      // After a joinable stream, before a last one.
      const std::vector<uint8_t> first = test::RawDeflate(before, 6, 0);
      std::vector<uint8_t> joined;
      ASSERT_TRUE(png_internal::MakeJoinable(first.data(), first.size(), before.size(), joined));
      png_internal::AppendZeroRows(rows, rowBytes, 2, false, joined);
      const std::vector<uint8_t> last = test::RawDeflate(after, 6, 0);
      joined.insert(joined.end(), last.begin(), last.end());
      std::vector<uint8_t> expected = before;
      expected.insert(expected.end(), zeros.begin(), zeros.end());
      expected.insert(expected.end(), after.begin(), after.end());
      EXPECT_TRUE(test::RawInflate(joined, &ok) == expected);
      EXPECT_TRUE(ok);
      // And the writer's own walk reads it as a stream of that length.
      std::vector<uint8_t> again;
      EXPECT_TRUE(png_internal::MakeJoinable(alone.data(), alone.size(), zeros.size(), again));
    }
  }
}

TEST(DeflateJoin, RefusesWhatIsNoStreamOfItsLength) {
  const std::vector<uint8_t> data = Pattern(50000, 2);
  const std::vector<uint8_t> good = test::RawDeflate(data, 6, 0);
  ASSERT_GT(good.size(), 8u);
  std::vector<uint8_t> cut(good.begin(), good.end() - 2);
  std::vector<uint8_t> reserved = {0x07, 0x00};  // final block of the reserved type 3
  std::vector<uint8_t> badStored = {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'};
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    size_t length;
  };
  const Case cases[] = {
      {"cut short", cut, data.size()},
      {"one byte more", good, data.size() + 1},
      {"one byte less", good, data.size() - 1},
      {"nothing", {}, 0},
      {"reserved block type", reserved, 0},
      {"stored length without its complement", badStored, 5},
      {"noise", Pattern(2000, 0), 2000},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {9, 9};
    EXPECT_FALSE(png_internal::MakeJoinable(c.stream.data(), c.stream.size(), c.length, out))
        << c.name;
    EXPECT_EQ(out, (std::vector<uint8_t>{9, 9})) << c.name;
  }
}

TEST(DeflateJoin, TheAdler32OfTwoPartsIsThatOfTheWhole) {
  const std::vector<uint8_t> data = Pattern(200000, 0);
  for (size_t split : {size_t{0}, size_t{1}, size_t{5551}, size_t{65521}, size_t{100000},
                       size_t{199999}, size_t{200000}}) {
    const std::vector<uint8_t> a(data.begin(), data.begin() + split);
    const std::vector<uint8_t> b(data.begin() + split, data.end());
    EXPECT_EQ(png_internal::CombineAdler32(test::Adler32(a), test::Adler32(b), b.size()),
              test::Adler32(data))
        << split;
  }
}

}  // namespace
}  // namespace qsx::gdi
