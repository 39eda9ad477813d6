/*
 * Exercises ShowStream on files written to a temporary directory: opening, asking the size,
 * reading into a caller's buffer and closing. The same Open serves compound files, where it looks
 * up a named stream, and plain files, which it takes whole. Calls answer 1 or 0, and after a
 * failure LastFailure and SystemError give the reason. Size and data can be had only between a
 * successful Open and Close.
 */
#include "document/show_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::TempDir;

// The bytes run 1, 14, 27 and so on and repeat after 256, so a read that starts a few bytes off
// fails the comparison.
Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
  return bytes;
}

TEST(ShowStream, ReadsACompoundFilesShowStreamWhole) {
  TempDir dir;
  // 6000 bytes is above the usual 4096-byte cutoff of compound files, so the stream lies in
  // ordinary sectors, not in the mini stream.
  const Bytes show = Counting(6000);
  const std::string path = dir.Write("c.qsx", test::WrapInCompoundFile(show));
  ShowStream stream;
  ASSERT_EQ(stream.Open(path.c_str(), "Quillsuite_MAIN"), 1);
  EXPECT_EQ(stream.IsCompound(), 1);
  uint64_t size = 0;
  ASSERT_EQ(stream.GetSize(&size), 1);
  EXPECT_EQ(size, show.size());
  Bytes read(show.size());
  uint32_t got = 0;
  EXPECT_EQ(stream.Read(read.data(), static_cast<uint32_t>(read.size()), &got), 1);
  EXPECT_EQ(got, show.size());
  EXPECT_EQ(read, show);
  // Asking for more than the stream holds: success with the smaller count.
  Bytes more(show.size() + 10);
  // The second read returns the full count again, so a Read starts at the beginning of the stream
  // and not where the last one stopped.
  EXPECT_EQ(stream.Read(more.data(), static_cast<uint32_t>(more.size()), &got), 1);
  EXPECT_EQ(got, show.size());
}

TEST(ShowStream, ReadsAPlainFileAndFailsAShortOne) {
  TempDir dir;
  const Bytes ten = Counting(10);
  const std::string path = dir.Write("ten.qsx", ten);
  ShowStream stream;
  ASSERT_EQ(stream.Open(path.c_str(), "Quillsuite_MAIN"), 1);
  EXPECT_EQ(stream.IsCompound(), 0);
  uint64_t size = 0;
  ASSERT_EQ(stream.GetSize(&size), 1);
  EXPECT_EQ(size, 10u);
  Bytes read(20, 0);
  uint32_t got = 99;
  // Unlike a compound stream, a plain file that holds less than was asked for is a failure. The
  // count is still set, so the caller can see that 10 bytes arrived.
  EXPECT_EQ(stream.Read(read.data(), 20, &got), 0);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(stream.LastFailure(), ShowStream::Failure::kCannotRead);
  EXPECT_EQ(stream.Read(read.data(), 10, &got), 1);
  EXPECT_TRUE(std::equal(ten.begin(), ten.end(), read.begin()));
  // A request for no bytes and a null buffer are both failures, even with the stream open.
  EXPECT_EQ(stream.Read(read.data(), 0, &got), 0);
  EXPECT_EQ(stream.Read(nullptr, 10, &got), 0);
}

TEST(ShowStream, OpenFailuresSayWhy) {
  TempDir dir;
  const std::string noStream =
      dir.Write("other.ole", test::WriteCompoundFile({{"SomethingElse", Counting(50)}}));
  const std::string nested =
      dir.Write("nested.ole", test::WriteCompoundFile({{"Box/Quillsuite_MAIN", Counting(50)}}));
  Bytes damaged = test::WrapInCompoundFile(Counting(50));
  // The first 8 bytes, the compound file signature, are spared. Without them the file would be
  // taken for a plain one and open successfully.
  std::fill(damaged.begin() + 8, damaged.end(), 0xEE);
  const std::string damagedPath = dir.Write("damaged.ole", damaged);
  const std::string good = dir.Write("good.ole", test::WrapInCompoundFile(Counting(50)));
  struct Case {
    const char* name;
    const char* path;
    const char* streamName;
    ShowStream::Failure failure;
    // An errno value where the system refused the path, and 0 where ShowStream itself found the
    // fault.
    int systemError;
  } cases[] = {
      {"missing file", "/nonexistent/dir/show.qsx", "Quillsuite_MAIN",
       ShowStream::Failure::kCannotOpen, ENOENT},
      {"directory", dir.Path().c_str(), "Quillsuite_MAIN", ShowStream::Failure::kCannotOpen,
       EISDIR},
      {"null path", nullptr, "Quillsuite_MAIN", ShowStream::Failure::kNoPath, 0},
      {"compound without the stream", noStream.c_str(), "Quillsuite_MAIN",
       ShowStream::Failure::kNoStream, 0},
      {"stream not under the root", nested.c_str(), "Quillsuite_MAIN",
       ShowStream::Failure::kNoStream, 0},
      {"compound file without a stream name", good.c_str(), nullptr, ShowStream::Failure::kNoPath,
       0},
      {"damaged compound file", damagedPath.c_str(), "Quillsuite_MAIN",
       ShowStream::Failure::kDamagedContainer, 0},
  };
  for (const Case& c : cases) {
    ShowStream stream;
    EXPECT_EQ(stream.Open(c.path, c.streamName), 0) << c.name;
    EXPECT_EQ(stream.LastFailure(), c.failure) << c.name;
    EXPECT_EQ(stream.SystemError(), c.systemError) << c.name;
    // Close succeeds even though nothing was opened, so callers can close on any way out.
    EXPECT_EQ(stream.Close(), 1);
    EXPECT_FALSE(stream.IsOpen());
  }
}

TEST(ShowStream, ABrokenCompoundStreamFailsItsRead) {
  TempDir dir;
  Bytes file = test::WrapInCompoundFile(Counting(20000));
  ASSERT_TRUE(test::CutCompoundStream(file, "Quillsuite_MAIN", 4096));
  const std::string path = dir.Write("cut.qsx", file);
  ShowStream stream;
  ASSERT_EQ(stream.Open(path.c_str(), "Quillsuite_MAIN"), 1);
  uint64_t size = 0;
  ASSERT_EQ(stream.GetSize(&size), 1);
  // The cut leaves the stated size alone, so the damage shows only on reading.
  EXPECT_EQ(size, 20000u);
  Bytes read(20000);
  uint32_t got = 0;
  // The request matches the stated size, so the missing bytes are a failure here and not the
  // harmless short count of a request that is too large.
  EXPECT_EQ(stream.Read(read.data(), 20000, &got), 0);
  EXPECT_EQ(got, 4096u);
}

TEST(ShowStream, CloseTwiceAndAfterFailure) {
  TempDir dir;
  const std::string path = dir.Write("s", Counting(40));
  ShowStream stream;
  ASSERT_EQ(stream.Open(path.c_str(), "Quillsuite_MAIN"), 1);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Close(), 1);
  EXPECT_EQ(stream.Close(), 1);
  EXPECT_FALSE(stream.IsOpen());
  uint64_t size = 0;
  EXPECT_EQ(stream.GetSize(&size), 0);
  Bytes read(40);
  uint32_t got = 0;
  // Once closed, the stream refuses size and read calls until it is opened again.
  EXPECT_EQ(stream.Read(read.data(), 40, &got), 0);
}

#if !defined(_WIN32)
// (Windows has no FIFOs; its device names are tried in tests/platform/win32.)
TEST(ShowStream, AFifoWithoutWriterDoesNotHang) {
  TempDir dir;
  const std::string path = dir.File("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ShowStream stream;
  // Opening a FIFO for reading normally blocks until a writer appears. Open has to return at once,
  // or the test would hang here.
  ASSERT_EQ(stream.Open(path.c_str(), "Quillsuite_MAIN"), 1);
  uint64_t size = 99;
  EXPECT_EQ(stream.GetSize(&size), 1);
  EXPECT_EQ(size, 0u);  // the load then refuses it as too short
}
#endif

}  // namespace
}  // namespace qsx
