// Finding the inputs of a batch, their output folders and their shards.
#include "cli/convert/inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/show_builder.h"

namespace qsx::cli {
namespace {

using test::Bytes;
using test::TempDir;

const Bytes kShowStart = {0xFF, 'Q', 'X', 'V', 1, 2, 3, 4};
const Bytes kCompoundStart = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0};
const Bytes kForeign = {'%', 'P', 'D', 'F', '-', '1'};

std::map<std::string, std::string> FoldersByPath(const std::vector<ConvertInput>& inputs) {
  std::map<std::string, std::string> out;
  for (const ConvertInput& input : inputs) out[input.path] = input.folder;
  return out;
}

TEST(ConvertInputs, DirectoriesAreSearchedByNameAndContent) {
  TempDir dir;
  const std::string root = dir.File("archive");
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/deep").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/deep/er").c_str(), 0755), 0);
  dir.Write("archive/a.qsx", kForeign);           // the name alone makes it an input
  dir.Write("archive/B.QSX", {});                 // in any case, even empty
  dir.Write("archive/deep/unnamed", kShowStart);  // the content alone
  dir.Write("archive/deep/er/old.doc", kCompoundStart);
  dir.Write("archive/deep/notes.txt", kForeign);  // neither: not an input
  dir.Write("archive/deep/short", {0xFF, 'Q'});   // too short to tell: not an input
  // A link to a folder is not followed (it could loop); a link to a file is.
  ASSERT_EQ(symlink(root.c_str(), (root + "/deep/loop").c_str()), 0);
  ASSERT_EQ(symlink((root + "/deep/unnamed").c_str(), (root + "/link.qsx").c_str()), 0);

  // The batch's own output folder inside the tree is not searched.
  ASSERT_EQ(mkdir((root + "/converted").c_str(), 0755), 0);
  dir.Write("archive/converted/leftover.qsx", kShowStart);

  std::vector<std::string> warnings;
  const auto inputs = CollectInputs({root}, {}, nullptr, &warnings, root + "/converted");
  EXPECT_TRUE(warnings.empty());
  const std::map<std::string, std::string> expected = {
      {root + "/B.QSX", "B"},
      {root + "/a.qsx", "a"},
      {root + "/deep/er/old.doc", "deep/er/old.doc"},
      {root + "/deep/unnamed", "deep/unnamed"},
      {root + "/link.qsx", "link"},
  };
  EXPECT_EQ(FoldersByPath(inputs), expected);
  // Name order, so that every machine lists a tree alike.
  std::vector<std::string> paths;
  for (const ConvertInput& input : inputs) paths.push_back(input.path);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST(ConvertInputs, NamesAndListsAreInputsWhateverTheyHold) {
  TempDir dir;
  const std::string foreign = dir.Write("photo.png", kForeign);
  const std::string list = dir.Write("list.txt", {});
  {
    std::FILE* f = std::fopen(list.c_str(), "w");
    std::fprintf(f, "%s\n\n%s\r\n%s\n", foreign.c_str(), dir.File("missing.qsx").c_str(),
                 foreign.c_str());
    std::fclose(f);
  }
  std::istringstream standardInput(dir.File("from-stdin.qsx") + "\n");
  std::vector<std::string> warnings;
  const auto inputs =
      CollectInputs({foreign}, {list, "-", dir.File("no-list")}, &standardInput, &warnings);
  std::vector<std::string> paths;
  for (const ConvertInput& input : inputs) paths.push_back(input.path);
  // Each once, in the order met; a missing name is still an input (it fails in the manifest).
  EXPECT_EQ(paths, (std::vector<std::string>{foreign, dir.File("missing.qsx"),
                                             dir.File("from-stdin.qsx")}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], dir.File("no-list") + ": No such file or directory");
}

// A list of names each ended by a NUL, as find -print0 writes it: a name may
// hold a line break, or end in a carriage return, and stays one name.
TEST(ConvertInputs, NulSeparatedListsKeepNamesWhole) {
  TempDir dir;
  const std::string odd = dir.File("two\nlines.qsx");
  const std::string cr = dir.File("ends in\r");
  const std::string list = dir.File("list0");
  {
    std::FILE* f = std::fopen(list.c_str(), "wb");
    for (const std::string& name : {odd, cr, odd}) std::fwrite(name.c_str(), 1, name.size() + 1, f);
    std::fputc('\0', f);  // an empty name: skipped
    std::fclose(f);
  }
  std::vector<std::string> warnings;
  std::string text = odd + '\0';
  std::istringstream standardInput(text);
  const auto inputs = CollectInputs({}, {list, "-"}, &standardInput, &warnings, {}, '\0');
  std::vector<std::string> paths;
  for (const ConvertInput& input : inputs) paths.push_back(input.path);
  EXPECT_EQ(paths, (std::vector<std::string>{odd, cr}));
  EXPECT_TRUE(warnings.empty());
  // Read a line each, the same list is names cut in two.
  std::istringstream again(text);
  const auto byLine = CollectInputs({}, {"-"}, &again, &warnings);
  ASSERT_EQ(byLine.size(), 2u);
  EXPECT_EQ(byLine[0].path, dir.File("two"));
}

TEST(ConvertInputs, OutputFolderOfANameGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {"show.qsx", "show"},
      {"./sub/./show.qsx", "sub/show"},
      {"sub//show.QSX", "sub/show"},
      {"show", "show"},
      {"show.qsx.bak", "show.qsx.bak"},
      {"/abs/path/show.qsx", "show"},  // absolute: the last part
      {"../up/show.qsx", "show"},      // outside the current folder: the last part
      {"sub/../../show.qsx", "show"},
      {".qsx", "show"},  // nothing left: a plain name
      {"..", "show"},
      {".hidden.qsx", "show.hidden"},  // a folder of ours is never hidden
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(OutputFolderOf(name), folder) << name;
}

TEST(ConvertInputs, FoldersAreMadeUniqueInListOrder) {
  std::vector<ConvertInput> inputs = {
      {"a/x.qsx", "x"}, {"b/x.qsx", "x"}, {"x", "x"}, {"m.qsx", "manifest.jsonl"}, {"y", "y"}};
  MakeFoldersUnique(inputs, {"manifest.jsonl"});
  std::vector<std::string> folders;
  for (const ConvertInput& input : inputs) folders.push_back(input.folder);
  EXPECT_EQ(folders, (std::vector<std::string>{"x", "x-2", "x-3", "manifest.jsonl-2", "y"}));
}

TEST(ConvertInputs, ShardText) {
  const std::pair<const char*, bool> cases[] = {
      {"0/1", true}, {"3/4", true}, {"4/4", false}, {"0/0", false}, {"-1/4", false},
      {"1", false},  {"1/", false}, {"/4", false},  {"a/4", false}, {"1/4x", false},
  };
  for (const auto& [text, good] : cases) {
    std::string error;
    EXPECT_EQ(ParseShard(text, &error).has_value(), good) << text;
    if (!good) {
      EXPECT_EQ(error, std::string("bad shard '") + text + "' (K/N, K from 0 to N-1)");
    }
  }
  std::string error;
  const auto shard = ParseShard("2/7", &error);
  ASSERT_TRUE(shard);
  EXPECT_EQ(shard->index, 2u);
  EXPECT_EQ(shard->count, 7u);
}

TEST(ConvertInputs, ShardsSplitTheListIntoDisjointSharesThatCoverIt) {
  std::vector<ConvertInput> inputs;
  for (int i = 0; i < 400; ++i) {
    inputs.push_back({"archive/" + std::to_string(i % 7) + "/show-" + std::to_string(i) + ".qsx",
                      std::to_string(i)});
  }
  constexpr uint32_t kCount = 4;
  std::map<std::string, int> seen;
  for (uint32_t k = 0; k < kCount; ++k) {
    const auto share = InShard(inputs, {k, kCount});
    // A share of 400 paths by a hash is never empty nor nearly all of them.
    EXPECT_GT(share.size(), 50u) << k;
    EXPECT_LT(share.size(), 150u) << k;
    for (const ConvertInput& input : share) {
      ++seen[input.path];
      EXPECT_EQ(ShareOf(input.path, kCount), k);
    }
  }
  EXPECT_EQ(seen.size(), inputs.size());
  for (const auto& [path, times] : seen) EXPECT_EQ(times, 1) << path;
  // The share depends on the path alone: the same in any list order.
  std::vector<ConvertInput> reversed(inputs.rbegin(), inputs.rend());
  auto forward = InShard(inputs, {1, kCount});
  auto backward = InShard(reversed, {1, kCount});
  std::reverse(backward.begin(), backward.end());
  ASSERT_EQ(forward.size(), backward.size());
  for (size_t i = 0; i < forward.size(); ++i) EXPECT_EQ(forward[i].path, backward[i].path);
}

}  // namespace
}  // namespace qsx::cli
