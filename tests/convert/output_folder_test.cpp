// The files of one show's folder: temporary names, clearing before a run.
#include "cli/convert/output_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/show_builder.h"

namespace qsx::cli {
namespace {

using test::TempDir;

// Follows an output file from its temporary name to its final one, and checks which files a new
// run clears from a show's folder. The name rules come first, since clearing and committing both
// depend on them. The other tests lay out real files in a TempDir, call one step and use Exists()
// to see what is left.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(ConvertOutputFolder, NamesOfOutputsAndTemporaries) {
  // The dot goes before the last path component, so the temporary lies in the same directory and a
  // rename can put it in place.
  EXPECT_EQ(TemporaryName("out/a/slide-1.png"), "out/a/.slide-1.png.part");
  EXPECT_EQ(TemporaryName("info.json"), ".info.json.part");
  const std::pair<const char*, bool> outputs[] = {
      {"slide-1.png", true},      {"slide-007.svg", true}, {"slides.pdf", true},
      {"slide-02.jpg", true},     {"slide-1.jpeg", false}, {"text.txt", true},
      {"text.json", true},        {"info.json", true},     {"slide-.png", false},
      {"slide-1a.png", false},    {"slide-1.pdf", false},  {"notes.txt", false},
      {"slide-1.png.bak", false},
  };
  for (const auto& [name, ours] : outputs) EXPECT_EQ(IsConvertOutput(name), ours) << name;
  EXPECT_TRUE(IsTemporaryName(".slide-1.png.part"));
  // This has both the leading dot and the suffix, but no name between them.
  EXPECT_FALSE(IsTemporaryName(".part"));
  EXPECT_FALSE(IsTemporaryName("slide-1.png.part"));
}

TEST(ConvertOutputFolder, PreparingClearsOnlyWhatAConversionWrites) {
  TempDir dir;
  const std::string folder = dir.File("out/sub/show");
  std::string error;
  ASSERT_TRUE(PrepareShowFolder(folder, &error)) << error;  // made with its parents
  for (const char* name : {"slide-1.png", "slide-12.png", "slides.pdf", "info.json",
                           ".slide-2.png.part", "mine.txt"}) {
    dir.Write(std::string("out/sub/show/") + name, {'x'});
  }
  ASSERT_EQ(mkdir((folder + "/inner").c_str(), 0755), 0);  // another show's folder
  dir.Write("out/sub/show/inner/slide-1.png", {'x'});
  // The folder exists this time, which is no error: preparing it again is what clears it.
  ASSERT_TRUE(PrepareShowFolder(folder, &error)) << error;
  for (const char* gone :
       {"slide-1.png", "slide-12.png", "slides.pdf", "info.json", ".slide-2.png.part"}) {
    EXPECT_FALSE(Exists(folder + "/" + gone)) << gone;
  }
  EXPECT_TRUE(Exists(folder + "/mine.txt"));
  // Clearing does not descend: this name matches an output, but it belongs to another show.
  EXPECT_TRUE(Exists(folder + "/inner/slide-1.png"));

  // A file where the folder should be.
  dir.Write("out/file", {'x'});
  int cause = 0;
  EXPECT_FALSE(PrepareShowFolder(dir.File("out/file"), &error, &cause));
  // The text names the path, while cause carries the bare errno value.
  EXPECT_EQ(error, dir.File("out/file") + ": Not a directory");
  EXPECT_EQ(cause, ENOTDIR);
}

TEST(ConvertOutputFolder, CommitRenamesAndRemovingTemporariesKeepsFinals) {
  TempDir dir;
  const std::string final = dir.File("slide-1.png");
  dir.Write(".slide-1.png.part", {'p', 'n', 'g'});
  std::string error;
  ASSERT_TRUE(CommitOutput(final, &error)) << error;
  EXPECT_TRUE(Exists(final));
  EXPECT_FALSE(Exists(dir.File(".slide-1.png.part")));
  // The caller passes the final name, and the error reports that name, not the temporary one that
  // was missing.
  EXPECT_FALSE(CommitOutput(dir.File("slide-2.png"), &error));  // nothing was written
  EXPECT_EQ(error, dir.File("slide-2.png") + ": No such file or directory");

  dir.Write(".slide-3.png.part", {'x'});
  RemoveTemporaries(dir.Path());
  EXPECT_FALSE(Exists(dir.File(".slide-3.png.part")));
  EXPECT_TRUE(Exists(final));
}

}  // namespace
}  // namespace qsx::cli
