#include "platform/storage/plain_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/show_builder.h"

namespace qsx::storage {
namespace {

using test::Bytes;
using test::TempDir;

TEST(PlainFile, ReadsFromAnOffsetUpToTheEnd) {
  TempDir dir;
  const std::string path = dir.Write("ten", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  PlainFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  uint64_t size = 0;
  ASSERT_TRUE(file.Size(&size));
  EXPECT_EQ(size, 10u);
  struct Case {
    uint64_t offset;
    size_t count;
    size_t delivered;
  } cases[] = {{0, 10, 10}, {4, 3, 3}, {4, 20, 6}, {10, 5, 0}, {1000, 5, 0}};
  for (const Case& c : cases) {
    Bytes read(c.count, 0xEE);
    EXPECT_EQ(file.Read(c.offset, read.data(), c.count), c.delivered) << c.offset;
    for (size_t i = 0; i < c.delivered; ++i) EXPECT_EQ(read[i], c.offset + i) << c.offset;
    // Running into the end of the file is no error.
    EXPECT_EQ(file.Error(), 0) << c.offset;
  }
}

TEST(PlainFile, FailuresKeepTheErrorNumber) {
  TempDir dir;
  const std::string path = dir.Write("one", Bytes{1});
  PlainFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  // A failed Open closes what was open before.
  EXPECT_FALSE(file.Open(dir.File("missing").c_str()));
  EXPECT_EQ(file.Error(), ENOENT);
  EXPECT_FALSE(file.IsOpen());
  uint64_t size = 7;
  EXPECT_FALSE(file.Size(&size));
  EXPECT_EQ(size, 7u);
  uint8_t byte = 0;
  EXPECT_EQ(file.Read(0, &byte, 1), 0u);

  EXPECT_FALSE(file.Open(dir.Path().c_str()));
  EXPECT_EQ(file.Error(), EISDIR);

#if !defined(_WIN32)
  // A FIFO without a writer opens at once instead of waiting for one. (Windows
  // has no FIFOs; its device names are tried in tests/platform/win32.)
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(file.Open(fifo.c_str()));
  EXPECT_EQ(file.Error(), 0);
#endif
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  file.Close();
}

}  // namespace
}  // namespace qsx::storage
