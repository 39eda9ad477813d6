// Manifest lines, a manifest that a killed batch left with a cut line, and one
// whose disk took only part of a line.
#include "cli/convert/manifest.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>

#include "cli/convert/sha256.h"
#include "support/show_builder.h"

namespace qsx::cli {
namespace {

using test::TempDir;

// Exercises the text of a manifest line, the reading and appending of manifest files, and then
// file digests. Tests that need a full entry start from Sample() and change its path or clear its
// error. The first test pins a line to a literal, so the file tests can build their expected bytes
// with ManifestLine() and compare them with what ReadFile() finds on disk. The writer goes through
// Open, Append and Close, and the flag given to Open decides whether earlier lines stay.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The values differ from each other, and the paths hold spaces, so a dropped or swapped field
// shows. 0.25 is exact in binary and prints without a rounding tail.
ManifestEntry Sample() {
  ManifestEntry e;
  e.path = "archive/sub/a show.qsx";
  e.size = 5120;
  e.sha256 = std::string(64, 'a');
  e.status = ShowStatus::kProblems;
  e.slides = 7;
  e.problems = 17;
  e.outputs = {"sub/a show/slide-1.png", "sub/a show/info.json"};
  e.seconds = 0.25;
  e.error = "17 problems, first: slide 3 ends early";
  return e;
}

TEST(ConvertManifest, LineHoldsEveryFieldAndReadsBack) {
  const ManifestEntry e = Sample();
  const std::string line = ManifestLine(e);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line,
            "{\"path\":\"archive/sub/a show.qsx\",\"size\":5120,\"sha256\":\"" +
                std::string(64, 'a') +
                "\",\"status\":\"problems\",\"slides\":7,\"problems\":17,\"outputs\":[\"sub/a "
                "show/slide-1.png\",\"sub/a show/info.json\"],\"seconds\":0.25,\"error\":\"17 "
                "problems, first: slide 3 ends early\"}");
  const auto back = ParseManifestLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->path, e.path);
  EXPECT_EQ(back->size, e.size);
  EXPECT_EQ(back->sha256, e.sha256);
  EXPECT_EQ(back->status, e.status);
  EXPECT_EQ(back->slides, e.slides);
  EXPECT_EQ(back->problems, e.problems);
  EXPECT_EQ(back->outputs, e.outputs);
  EXPECT_EQ(back->error, e.error);
}

TEST(ConvertManifest, NoErrorIsNullAndNamesThatAreNotUtf8StillMakeALine) {
  ManifestEntry e = Sample();
  e.error.clear();
  // The byte 0xFF cannot occur in UTF-8, so the line carries U+FFFD, the bytes EF BF BD, in its
  // place.
  e.path = "bad\xFFname.qsx";
  const std::string line = ManifestLine(e);
  EXPECT_NE(line.find("\"error\":null"), std::string::npos) << line;
  EXPECT_NE(line.find("bad\xEF\xBF\xBDname.qsx"), std::string::npos) << line;
}

TEST(ConvertManifest, LinesThatAreNotEntries) {
  const char* cases[] = {
      "",
      "not json",
      "[1,2]",
      R"({"sha256":"x","status":"ok"})",               // no path
      R"({"path":"a","sha256":"x","status":"done"})",  // unknown status
      R"({"path":"a","sha256":1,"status":"ok"})",      // digest not text
      R"({"path":"a","sha256":"x","status":"ok"} tail)",
  };
  for (const char* line : cases) EXPECT_FALSE(ParseManifestLine(line)) << line;
  EXPECT_TRUE(ParseManifestLine(R"({"path":"a","sha256":"","status":"crashed"})"));
}

TEST(ConvertManifest, ACutLastLineIsNoEntryAndAppendingRemovesIt) {
  TempDir dir;
  const std::string path = dir.File("manifest.jsonl");
  ManifestEntry first = Sample();
  first.path = "first.qsx";
  const std::string whole = ManifestLine(first) + "\n";
  {
    std::ofstream out(path, std::ios::binary);
    // The 40 bytes stop inside the JSON object and have no newline; the garbage line is complete
    // but does not parse.
    out << whole << "garbage line\n" << whole.substr(0, 40);  // killed while writing
  }
  size_t bad = 0;
  const auto entries = ReadManifest(path, &bad);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "first.qsx");
  // The garbage line is counted as bad, while the unfinished tail is dropped without being
  // counted.
  EXPECT_EQ(bad, 1u);

  ManifestWriter writer;
  std::string error;
  // False keeps the lines already there. The cut tail has to go before the append, or the second
  // entry would be glued to it and be lost with it; the garbage line ends in a newline and stays.
  ASSERT_TRUE(writer.Open(path, false, &error)) << error;
  ManifestEntry second = Sample();
  second.path = "second.qsx";
  ASSERT_TRUE(writer.Append(second, &error)) << error;
  writer.Close();
  EXPECT_EQ(ReadFile(path), whole + "garbage line\n" + ManifestLine(second) + "\n");

  ASSERT_TRUE(writer.Open(path, true, &error)) << error;
  writer.Close();
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_TRUE(ReadManifest(dir.File("none.jsonl")).empty());
}

// A file limit (RLIMIT_FSIZE) that a line crosses takes the part of it below
// the limit and then refuses the rest, as a disk that fills: the line is cut
// off again, and the file ends with the whole line before it.
TEST(ConvertManifest, ALineIsWrittenWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.File("manifest.jsonl");
  ManifestEntry first = Sample();
  first.path = "first.qsx";
  const std::string whole = ManifestLine(first) + "\n";
  ManifestWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path, true, &error)) << error;
  ASSERT_TRUE(writer.Append(first, &error)) << error;

  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; while it is ignored, the write fails with EFBIG instead.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // The file already holds whole.size() bytes, so 40 bytes of the second line fit. The hard limit
  // stays as it was, which lets an unprivileged process raise the soft one again.
  limit.rlim_cur = whole.size() + 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ManifestEntry second = Sample();
  second.path = "second.qsx";
  int cause = 0;
  const bool appended = writer.Append(second, &error, &cause);
  // The limit covers the whole process, so it is lifted before an expectation can fail and print,
  // perhaps into a log file that the limit would cut as well.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(appended);
  EXPECT_EQ(cause, EFBIG);
  EXPECT_EQ(error, "File too large");
  // The writer is still open here: the partial line is gone once Append() returns, not at Close().
  EXPECT_EQ(ReadFile(path), whole);

  // With room again, the next line follows the whole one.
  ASSERT_TRUE(writer.Append(second, &error)) << error;
  writer.Close();
  EXPECT_EQ(ReadFile(path), whole + ManifestLine(second) + "\n");
}

TEST(ConvertDigest, FilesAndWhatIsNotAFile) {
  TempDir dir;
  std::string error;
  const auto empty = DigestFile(dir.Write("empty", {}), &error);
  ASSERT_TRUE(empty) << error;
  EXPECT_EQ(empty->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(empty->size, 0u);
  const auto abc = DigestFile(dir.Write("abc", {'a', 'b', 'c'}), &error);
  ASSERT_TRUE(abc) << error;
  EXPECT_EQ(abc->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(abc->size, 3u);
  // Larger than one read block.
  const std::vector<uint8_t> big(200000, 'x');
  // The small files are held against literals; this one must agree with Sha256Hex() over the same
  // 200000 bytes in memory.
  const auto whole = DigestFile(dir.Write("big", big), &error);
  ASSERT_TRUE(whole) << error;
  EXPECT_EQ(whole->sha256, Sha256Hex(big));
  EXPECT_EQ(whole->size, big.size());

  EXPECT_FALSE(DigestFile(dir.File("missing"), &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(DigestFile(dir.Path(), &error));
  EXPECT_EQ(error, "Is a directory");
  const std::string fifo = dir.File("fifo");
  // A plain open of a FIFO for reading blocks until a writer comes. None does here, so waiting
  // would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(DigestFile(fifo, &error));  // and does not wait for a writer
  EXPECT_EQ(error, "not a regular file");
}

}  // namespace
}  // namespace qsx::cli
