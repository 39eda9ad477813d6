/*
 * Builds compound files as byte images, writes them to a temporary directory and reads them back
 * through CompoundFile::Open, OpenStream and Read. The damage tests patch or cut a good image
 * before writing it, so that a single defect separates it from a file that opens. Together they
 * settle where a defect shows: a bad header, a directory that is no tree or one that is too large
 * makes Open return null, while a broken sector chain is noticed only by Read, which then sets
 * Failed on the stream.
 */
#include "platform/storage/compound_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>
#include <string>

#include "support/show_builder.h"

namespace qsx::storage {
namespace {

using test::Bytes;
using test::CompoundEntry;
using test::GetU32;
using test::TempDir;

// The i / 251 term keeps 256-byte blocks from repeating, which i * 7 alone would do once cut to a
// byte. Bytes 0, 256 and 512 come out as 0, 1 and 2, so a reader that delivers the wrong sector,
// or the same one twice, fails the comparison.
Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(CompoundFile, IsDecidedByTheSignatureNotTheName) {
  TempDir dir;
  const Bytes compound = test::WrapInCompoundFile(Counting(100));
  const Bytes signature(compound.begin(), compound.begin() + 8);
  Bytes almost = signature;
  // Flips one bit in the last of the eight signature bytes, so a check that compares fewer than
  // eight would wrongly accept this file.
  almost[7] ^= 1;
  struct Case {
    const char* name;
    std::string path;
    bool compound;
  } cases[] = {
      {"compound file named .qsx", dir.Write("a.qsx", compound), true},
      {"compound file named .txt", dir.Write("a.txt", compound), true},
      {"the signature alone", dir.Write("sig", signature), true},
      {"seven bytes of it", dir.Write("seven", Bytes(signature.begin(), signature.end() - 1)),
       false},
      {"one byte different", dir.Write("almost", almost), false},
      {"a plain show", dir.Write("plain.qsx", Counting(64)), false},
      {"an empty file", dir.Write("empty", {}), false},
      {"a directory", dir.Path(), false},
      {"a missing file", dir.File("missing"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCompoundFile(c.path.c_str()), c.compound) << c.name;
  // Null stands outside the table because the paths there are std::string, which cannot hold a
  // null pointer.
  EXPECT_FALSE(IsCompoundFile(nullptr));
}

TEST(CompoundFile, OpensStreamsDirectlyUnderTheRootOnly) {
  TempDir dir;
  const Bytes small = Counting(100);
  const Bytes large = Counting(50000);  // past the mini-stream cutoff
  const std::string path = dir.Write("c.ole", test::WriteCompoundFile({{"Small", small},
                                                                       {"Quillsuite_MAIN", large},
                                                                       {"Folder/Inner", small},
                                                                       {"Shelf", {}, true}}));
  auto file = CompoundFile::Open(path.c_str());
  ASSERT_NE(file, nullptr);

  struct Case {
    const char* name;
    const Bytes* expected;  // null: no stream
  } cases[] = {
      {"Quillsuite_MAIN", &large},
      {"quillsuite_main", &large},  // names compare without regard to case
      {"Small", &small},
      {"Inner", nullptr},   // lives in a storage, not under the root
      {"Folder", nullptr},  // a storage, not a stream
      {"Shelf", nullptr},
      {"Missing", nullptr},
  };
  for (const Case& c : cases) {
    auto stream = file->OpenStream(c.name);
    // Expected absences skip the reading below, which would dereference the null stream.
    if (c.expected == nullptr) {
      EXPECT_EQ(stream, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(stream, nullptr) << c.name;
    ASSERT_EQ(stream->Size(), c.expected->size()) << c.name;
    Bytes read(c.expected->size());
    EXPECT_EQ(stream->Read(0, read.data(), read.size()), read.size()) << c.name;
    EXPECT_FALSE(stream->Failed());
    EXPECT_EQ(read, *c.expected) << c.name;
  }
  EXPECT_EQ(file->OpenStream(nullptr), nullptr);
}

TEST(CompoundFile, ReadsAtOffsetsAndStopsAtTheEnd) {
  TempDir dir;
  const Bytes data = Counting(10000);
  const std::string path = dir.Write("c.ole", test::WrapInCompoundFile(data, "S"));
  auto file = CompoundFile::Open(path.c_str());
  ASSERT_NE(file, nullptr);
  auto stream = file->OpenStream("S");
  ASSERT_NE(stream, nullptr);
  Bytes read(600);
  // With 512-byte sectors this range, 4000 to 4599, starts inside one sector and crosses into the
  // next at 4096, so both the offset within a sector and the step along the chain are exercised.
  ASSERT_EQ(stream->Read(4000, read.data(), read.size()), 600u);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), data.begin() + 4000));
  // Past the end: what there is, and no failure.
  EXPECT_EQ(stream->Read(9900, read.data(), read.size()), 100u);
  EXPECT_FALSE(stream->Failed());
  // An offset equal to the size counts as the end of the stream, not as an error.
  EXPECT_EQ(stream->Read(10000, read.data(), read.size()), 0u);
  EXPECT_FALSE(stream->Failed());
}

TEST(CompoundFile, ABrokenSectorChainDeliversWhatPrecedesTheBreak) {
  TempDir dir;
  const Bytes data = Counting(100000);
  Bytes file = test::WrapInCompoundFile(data);
  // 2048 bytes are four whole sectors of 512, so the break falls on a sector boundary and the
  // readable part is exactly that long.
  ASSERT_TRUE(test::CutCompoundStream(file, "Quillsuite_MAIN", 2048));
  const std::string path = dir.Write("cut.ole", file);
  auto compound = CompoundFile::Open(path.c_str());
  ASSERT_NE(compound, nullptr);
  auto stream = compound->OpenStream("Quillsuite_MAIN");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), data.size());  // the directory still states the full size
  Bytes read(data.size(), 0);
  const size_t got = stream->Read(0, read.data(), read.size());
  // A short count alone would look like the end of the stream; Failed is what tells a caller that
  // data was lost.
  EXPECT_TRUE(stream->Failed());
  EXPECT_EQ(got, 2048u);
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<long>(got), data.begin()));
}

TEST(CompoundFile, DamagedOrForeignFilesDoNotOpen) {
  TempDir dir;
  Bytes good = test::WrapInCompoundFile(Counting(100));
  Bytes headerOnly(good.begin(), good.begin() + 512);
  // The 512-byte header is whole here, but only 188 bytes follow it, less than one sector.
  Bytes cut(good.begin(), good.begin() + 700);
  Bytes garbage = headerOnly;
  // The first eight bytes stay as they were, so this file still passes for a compound file by its
  // signature and has to be refused on the rest of its header.
  std::fill(garbage.begin() + 8, garbage.end(), 0xFF);
  for (const auto& [name, bytes] : {std::pair{"header only", headerOnly}, std::pair{"cut", cut},
                                    std::pair{"garbage after the signature", garbage},
                                    std::pair{"plain bytes", Counting(4096)}}) {
    const std::string path = dir.Write("bad", bytes);
    EXPECT_EQ(CompoundFile::Open(path.c_str()), nullptr) << name;
  }
  EXPECT_EQ(CompoundFile::Open(dir.File("missing").c_str()), nullptr);
  EXPECT_EQ(CompoundFile::Open(nullptr), nullptr);
}

// The order is that of the three link fields in a directory entry: LinkAt multiplies the value by
// 4 to find the field, so reordering these would patch the wrong link.
enum Link { kLeft, kRight, kChild };

// Where link `which` of directory entry `entry` lies in a compound file whose
// directory starts in one sector of 512 bytes.
size_t LinkAt(const Bytes& file, uint32_t entry, Link which) {
  // The word at 0x30 is the directory's first sector number, and the 1 added skips the header,
  // which takes up one sector's space. Entries are 128 bytes long with their links from 0x44 on.
  // For a directory in sector 2, the child link of entry 1 lies at 3 * 512 + 128 + 68 + 8 = 1740.
  // Widening to size_t first keeps the products from wrapping at 32 bits.
  return (size_t{GetU32(file, 0x30)} + 1) * 512 + size_t{entry} * 128 + 0x44 + size_t{which} * 4;
}

TEST(CompoundFile, DirectoriesThatAreNoTreeDoNotOpen) {
  // Entries met twice along the links: such directories made the reader lose
  // the entries it had built (a leak the address sanitizer reports at exit).
  TempDir dir;
  const Bytes good =
      test::WriteCompoundFile({{"Quillsuite_MAIN", Counting(100)}, {"B", Counting(10)}});
  // The unedited file must open, or the refusals below would prove nothing about the edits.
  ASSERT_NE(CompoundFile::Open(dir.Write("good.ole", good).c_str()), nullptr);
  const uint32_t rootChild = GetU32(good, LinkAt(good, 0, kChild));
  // Four entries of 128 bytes fill one sector, and LinkAt is right only for entries within the
  // directory's first sector.
  ASSERT_LT(rootChild, 4u);
  struct Edit {
    uint32_t entry;
    Link which;
    uint32_t target;
  };
  constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::vector<Edit> edits;
  } cases[] = {
      {"the root's sibling is its child", {{0, kLeft, rootChild}}},
      {"the root's children are its siblings", {{0, kChild, kNone}, {0, kRight, rootChild}}},
      {"an entry is its own sibling", {{rootChild, kRight, rootChild}}},
      {"an entry links back to the root", {{rootChild, kLeft, 0}}},
      {"an entry's child is its parent's child", {{rootChild, kChild, rootChild}}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so edits do not add up from one case to the next.
    Bytes file = good;
    for (const Edit& e : c.edits) test::SetU32(file, LinkAt(file, e.entry, e.which), e.target);
    const std::string path = dir.Write("loop.ole", file);
    EXPECT_EQ(CompoundFile::Open(path.c_str()), nullptr) << c.name;
  }
  // A link to an entry that does not exist leads nowhere; the file still opens.
  Bytes file = good;
  // Entry 4000 lies far beyond this small directory, which holds the root and two streams.
  test::SetU32(file, LinkAt(file, rootChild, kLeft), 4000);
  const std::string path = dir.Write("far.ole", file);
  auto opened = CompoundFile::Open(path.c_str());
  EXPECT_NE(opened, nullptr);
}

TEST(CompoundFile, LargeFileWithItsTableListedBeyondTheHeaderOpens) {
  // Past about 7 MB the allocation table's sectors are listed in sectors of
  // their own; the directory is found through them.
  TempDir dir;
  // The header has room for 109 table sectors, each mapping 128 sectors of 512 bytes, which is
  // 7,143,424 bytes. These 8,388,608 bytes fill 16,384 sectors and need at least 128 table
  // sectors, so some must be listed elsewhere.
  const Bytes data = Counting(8 * 1024 * 1024);
  const std::string path = dir.Write("large.ole", test::WrapInCompoundFile(data));
  auto file = CompoundFile::Open(path.c_str());
  ASSERT_NE(file, nullptr);
  auto stream = file->OpenStream("Quillsuite_MAIN");
  ASSERT_NE(stream, nullptr);
  Bytes tail(100);
  // Reading the last 100 bytes needs the sector chain to be intact right to its end.
  EXPECT_EQ(stream->Read(data.size() - tail.size(), tail.data(), tail.size()), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.end() - 100));
}

// The prefix must bring its own slash: "A/" gives "A/S0", "A/S1" and so on, while an empty one
// puts the streams directly under the root.
std::vector<CompoundEntry> Streams(const std::string& storage, int count) {
  std::vector<CompoundEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({storage + "S" + std::to_string(i), {1, 2}});
  return entries;
}

TEST(CompoundFile, DirectoriesTooDeepOrTooLargeDoNotOpen) {
  // libgsf links the entries of a storage one after the other, and reads them
  // back by recursion, one level per link: a long list used to exhaust the
  // stack, and a large directory took quadratic time.
  TempDir dir;
  // Five storages of 900 streams each. Each list is shorter than the 1000 streams that open, so it
  // is the total that gets this file refused and not the depth of one list.
  std::vector<CompoundEntry> wide;
  for (const char* storage : {"A/", "B/", "C/", "D/", "E/"}) {
    const auto some = Streams(storage, 900);
    wide.insert(wide.end(), some.begin(), some.end());
  }
  struct Case {
    const char* name;
    std::vector<CompoundEntry> entries;
    bool opens;
  } cases[] = {
      {"1000 streams in a list", Streams("", 1000), true},
      {"1100 streams in a list", Streams("", 1100), false},
      {"4505 entries", wide, false},
  };
  for (const Case& c : cases) {
    auto entries = c.entries;
    // This stream joins the root's own list, so the first two cases really have 1001 and 1101
    // entries there.
    entries.push_back({"Quillsuite_MAIN", {1, 2, 3}});
    const std::string path = dir.Write("big.ole", test::WriteCompoundFile(entries));
    auto file = CompoundFile::Open(path.c_str());
    EXPECT_EQ(file != nullptr, c.opens) << c.name;
    if (file) {
      EXPECT_NE(file->OpenStream("Quillsuite_MAIN"), nullptr) << c.name;
    }
  }
}

}  // namespace
}  // namespace qsx::storage
