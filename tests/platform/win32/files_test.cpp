// Plain files on Windows: opened in binary mode, so CR LF pairs and ^Z bytes
// reach the show as they are in the file, and the platform's device names,
// which a page could give as a show's location, neither hang nor load.
#include <gtest/gtest.h>

#include <string>

#include "document/show_document.h"
#include "platform/storage/plain_file.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

TEST(Files, BytesThatTextModeWouldChangeArriveAsTheyAre) {
  test::TempDir dir;
  const test::Bytes bytes = {0x0D, 0x0A, 0x1A, 0x00, 0x0A, 0x0D, 0x1A, 0x1A, 0x0D};
  const std::string path = dir.Write("crlf", bytes);
  storage::PlainFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  uint64_t size = 0;
  ASSERT_TRUE(file.Size(&size));
  EXPECT_EQ(size, bytes.size());
  test::Bytes read(bytes.size() + 4, 0xEE);
  EXPECT_EQ(file.Read(0, read.data(), read.size()), bytes.size());
  read.resize(bytes.size());
  EXPECT_EQ(read, bytes);
}

TEST(Files, DeviceNamesNeitherHangNorLoad) {
  for (const char* device : {"NUL", "CON", "\\\\.\\NUL"}) {
    ShowDocument show;
    EXPECT_NE(show.Load(device), kStatusLoaded) << device;
    EXPECT_FALSE(show.IsLoaded()) << device;
  }
}

}  // namespace
}  // namespace qsx
