/*
 * Writes an image to a PNG file and reads it back, then feeds the reader files it must turn down
 * with a null result. The files go to the build folder and are removed by the tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/gdi/devices.h"

namespace qsx::gdi {
namespace {

// QSX_BINARY_DIR has to come from the build as a string. Names are fixed, so each test uses its
// own.
std::string TempPath(const std::string& name) { return std::string(QSX_BINARY_DIR) + "/" + name; }

TEST(ImagePng, ReadsBackWhatWasWritten) {
  auto image = Image::Create(3, 2);
  ASSERT_NE(image, nullptr);
  auto dc = CreateImageDC(*image);
  // Right and bottom are exclusive, so this colours the single pixel (1, 0).
  dc->FillRect(Rect{1, 0, 2, 1}, Brush(Rgb(10, 200, 30)));
  const std::string path = TempPath("image_png_roundtrip.png");
  ASSERT_TRUE(image->WritePng(path));
  auto back = Image::ReadPng(path);
  // Removed before the ASSERT, which would otherwise leave the file behind on failure.
  std::remove(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 3);
  EXPECT_EQ(back->Height(), 2);
  EXPECT_EQ(back->PixelAt(1, 0), Rgb(10, 200, 30));
  // Unpainted pixels are white.
  EXPECT_EQ(back->PixelAt(0, 0), 0xFFFFFFu);
}

TEST(ImagePng, RefusesWhatIsNoPngOrTooLarge) {
  const std::string text = TempPath("image_png_text.png");
  std::ofstream(text) << "not a picture";
  EXPECT_EQ(Image::ReadPng(text), nullptr);
  EXPECT_EQ(Image::ReadPng(TempPath("image_png_missing.png")), nullptr);

  // A header announcing 40000 x 40000 pixels is refused before any pixel is read.
  const unsigned char huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,    13,
                                'I',  'H', 'D', 'R', 0,    0,    0x9C, 0x40, 0, 0, 0x9C, 0x40};
  const std::string big = TempPath("image_png_huge.png");
  // The header stops after the height; 0x9C40 is 40000.
  std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);
  EXPECT_EQ(Image::ReadPng(big), nullptr);
  std::remove(text.c_str());
  std::remove(big.c_str());
}

}  // namespace
}  // namespace qsx::gdi
