// qsx show, run end to end through the built binary and the built plug-in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/figure_entry.h"
#include "player/figure_player.h"
#include "support/record_builder.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;

// Runs qsx show on generated files and checks the exit code, the error text and the PNG written
// with -o. TwoSlides makes a show whose slides differ only in colour, so comparing two pictures
// byte for byte tells whether the view moved. PngSize reads the picture's dimensions straight from
// the file's bytes, without decoding the image.
test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(QSX_BINARY_DIR "/qsx", args);
}

// Two slides of different backgrounds.
Bytes TwoSlides() {
  ShowBuilder show;
  // Both ends of the gradient get the same colour, so each slide has one flat background: red for
  // the first, green for the second.
  for (const uint32_t colour : {0x0000FFu, 0x00FF00u}) {
    test::Format2Figure figure;
    figure.Header({0, 0, 1000, 750});
    // A gradient (1) of two colours as the background fill, drawn by the
    // image state record.
    figure.Add(test::Rec(player::kRecFill)
                   .Class(player::kBackgroundClass)
                   .U8(1)
                   .U16(2)
                   .Color(colour)
                   .Color(colour));
    figure.Add(test::Rec(player::kRecImageState).U8(0).U32(0));
    // AddFigure returns the figure's number in its table, which the slide then refers to. It runs
    // first, as an argument of the slide being added.
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(
        show.AddFigure(ShowTableId::kFigures7, Figure(figure.Records(), kFormat2Records)))));
  }
  return show.Build();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Width and height from a PNG's header; (0, 0) when it is none.
std::pair<int, int> PngSize(const std::string& png) {
  // Width and height end at byte 24, so shorter data is refused before anything is read. The
  // letters PNG start at byte 1, after a byte that is not text.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  // Numbers are stored with the highest byte first: 0, 0, 1, 244 gives 256 + 244 = 500. The casts
  // to unsigned char stop bytes above 127 from turning negative where char is signed.
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

TEST(QsxShow, UsageErrors) {
  TempDir dir;
  const std::string show = dir.Write("a.qsx", TwoSlides());
  const std::string out = dir.File("a.png");
  // The rows cover a missing file or -o, two files, sizes that are zero or not numbers, scroll
  // counts that are negative or not numbers, and an option the command does not take.
  const std::vector<std::vector<std::string>> cases = {
      {"show"},
      {"show", show},
      {"show", "-o", out},
      {"show", show, show, "-o", out},
      {"show", show, "-o", out, "-s", "0x300"},
      {"show", show, "-o", out, "-s", "wide"},
      {"show", show, "-o", out, "--scroll", "-1"},
      {"show", show, "-o", out, "--scroll", "x"},
      {"show", show, "-o", out, "--zoom", "2"},
  };
  for (const auto& args : cases) {
    const test::CommandResult r = Qsx(args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_NE(r.err.find("qsx: "), std::string::npos) << r.err;
  }
}

TEST(QsxShow, MissingFileIsAnErrorLine) {
  TempDir dir;
  const std::string missing = dir.File("gone.qsx");
  const test::CommandResult r = Qsx({"show", missing, "-o", dir.File("a.png")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "qsx: " + missing + ": No such file or directory\n");
}

TEST(QsxShow, WritesTheBrowserWindowAtItsSize) {
  TempDir dir;
  const std::string show = dir.Write("my show.qsx", TwoSlides());  // a blank to escape
  struct Case {
    std::vector<std::string> size;
    std::pair<int, int> expected;
  };
  // Without -s the window is 500 x 300. Both passes write the same file, but their sizes differ,
  // so a picture left from the first pass cannot satisfy the second.
  for (const Case& c : {Case{{}, {500, 300}}, Case{{"-s", "320x200"}, {320, 200}}}) {
    const std::string out = dir.File("shot.png");
    std::vector<std::string> args = {"show", show, "-o", out};
    args.insert(args.end(), c.size.begin(), c.size.end());
    const test::CommandResult r = Qsx(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PngSize(ReadFile(out)), c.expected);
  }
}

TEST(QsxShow, ScrollingMovesToLaterSlidesAndStopsAtTheLast) {
  TempDir dir;
  const std::string show = dir.Write("a.qsx", TwoSlides());
  auto shot = [&](const std::string& lines) {
    const std::string out = dir.File("scroll" + lines + ".png");
    const test::CommandResult r = Qsx({"show", show, "--scroll", lines, "-o", out});
    // ASSERT_EQ cannot be used here: it returns without a value, and this lambda returns a string.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(out);
  };
  const std::string first = shot("0");
  const std::string second = shot("1");
  EXPECT_FALSE(first.empty());
  EXPECT_NE(first, second);
  // One line already reaches the second and last slide, so seven lines must give the very same
  // picture.
  EXPECT_EQ(second, shot("7"));
}

TEST(QsxShow, FileThatIsNotAShowShowsTheEmptyViewAndFails) {
  TempDir dir;
  const std::string notes = dir.Write("notes.txt", Bytes(100, 'n'));
  const std::string out = dir.File("notes.png");
  const test::CommandResult r = Qsx({"show", notes, "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "qsx: " + notes + ": not a show file\n");
  // The picture is still written, at the default size, although the run fails. The outer
  // parentheses keep the macro from splitting its argument at the commas.
  EXPECT_EQ(PngSize(ReadFile(out)), (std::pair<int, int>{500, 300}));
}

TEST(QsxShow, WindowTooLargeForAnImageIsRefused) {
  TempDir dir;
  const std::string show = dir.Write("a.qsx", TwoSlides());
  const std::string out = dir.File("big.png");
  // 20000 * 20000 is 400 million pixels, far above the limit. The size is treated as a bad
  // argument, hence exit code 2 and the hint about --help.
  const test::CommandResult r = Qsx({"show", show, "-s", "20000x20000", "-o", out});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "qsx: -s: 20000x20000 is above the 64-Mpixel image limit; try 'qsx show --help'\n");
}

}  // namespace
}  // namespace qsx
