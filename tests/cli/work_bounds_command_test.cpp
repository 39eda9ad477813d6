// The bounds of each command on hostile shows, through the built binary: a
// slide drawn only in part is warned of by every command that draws it and
// listed by info; problems are listed up to one cap and the rest counted; a
// slide that fails leaves the others printed. Time is read from the budget's
// report, never from a clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/printing/test_printer.h"
#include "support/run_command.h"
#include "support/show_builder.h"
#include "support/work_cases.h"

namespace qsx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kQsx = QSX_BINARY_DIR "/qsx";

test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(kQsx, args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

class WorkBoundsCommand : public ::testing::Test {
 protected:
  test::TempDir dir;
};

// A star named by 500 entries: every command that draws the slide stops at the
// same entry and says so in one warning line; info lists it; --strict exits 3.
TEST_F(WorkBoundsCommand, ASlideDrawnOnlyInPartIsToldByEveryCommand) {
  const std::string show = dir.Write("stars.qsx", test::StarShow({.points = 2000, .entries = 500}));
  const std::string warning = "qsx: " + show + ": warning: slide 1: drawn only up to entry ";
  std::string stoppedAt;
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"render", show, "-s", "64x48", "-o", dir.File("s.png")}},
      {{"render", show, "-s", "64x48", "-o", dir.File("s.svg")}},
      {{"render", show, "-s", "64x48", "-r", "24", "-o", dir.File("s.pdf")}},
      {{"trace", show}},
      {{"text", show}},
      {{"thumbnail", "-s", "64", show, dir.File("t.png")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const test::CommandResult r = Qsx(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    ASSERT_TRUE(StartsWith(lines[0], warning)) << lines[0];
    EXPECT_NE(lines[0].find("work budget of 640,000,000 units ran out"), std::string::npos);
    EXPECT_NE(lines[0].find("; see 'qsx info " + show + "'"), std::string::npos);
    // About the same entry on every device and in every command.
    const std::string at =
        lines[0].substr(warning.size(), lines[0].find(' ', warning.size()) - warning.size());
    if (stoppedAt.empty()) stoppedAt = at;
    EXPECT_NEAR(std::stoi(at), std::stoi(stoppedAt), 1);

    std::vector<std::string> strict = c.args;
    strict.push_back("--strict");
    EXPECT_EQ(Qsx(strict).exitCode, 3);
  }

  const test::CommandResult info = Qsx({"info", show, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.err, "");
  const json problems = json::parse(info.out)["problems"];
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0]["kind"], "slide-work-budget");
  const std::string message = problems[0]["message"];
  ASSERT_TRUE(StartsWith(message, "slide 1: drawn only up to entry ")) << message;
  EXPECT_NEAR(std::stoi(message.substr(message.find("entry ") + 6)), std::stoi(stoppedAt), 1);
  EXPECT_EQ(Qsx({"info", show, "--strict"}).exitCode, 3);
}

// 5,000 entries naming a missing figure: info lists 1,000 and counts the
// rest; the warning of the other commands counts them all.
TEST_F(WorkBoundsCommand, ProblemsAreListedUpToOneCapAndTheRestCounted) {
  const std::string show = dir.Write("missing.qsx", test::MissingFigureShow({.entries = 5000}));
  const test::CommandResult info = Qsx({"info", show, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const json listed = json::parse(info.out);
  EXPECT_EQ(listed["problems"].size(), 1000u);
  EXPECT_EQ(listed["problemsNotListed"], 4000);
  // Every entry is still listed as the slide holds it.
  EXPECT_EQ(listed["slides"][0]["entries"].size(), 5000u);

  const test::CommandResult text = Qsx({"info", show});
  const std::vector<std::string> lines = Lines(text.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Problems (5000):"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  ... and 4000 more"), lines.end());

  const test::CommandResult trace = Qsx({"trace", show});
  EXPECT_EQ(trace.exitCode, 0);
  EXPECT_TRUE(StartsWith(trace.err, "qsx: " + show + ": warning: 5000 problems, first: slide 1, "))
      << trace.err;
}

// Slide 2's file cannot be made (a folder has its name): slides 1 and 3 are
// printed and rendered all the same, slide 2 is named, and the exit status
// says that one failed.
TEST_F(WorkBoundsCommand, ASlideThatFailsLeavesTheOthers) {
  const std::string show = dir.Write("three.qsx", test::WideBitmapAmongOthersShow(64));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string pattern;
    std::string named;  // how the line names slide 2
  };
  fs::create_directories(dir.File("print/p-2.pdf"));
  fs::create_directories(dir.File("render/r-2.pdf"));
  const Case cases[] = {
      {"print", {"print", show, "-o", dir.File("print/p-%d.pdf")}, "print/p-", ": slide 2: "},
      {"render", {"render", show, "-o", dir.File("render/r-%d.pdf")}, "render/r-", "r-2.pdf: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::CommandResult r = Qsx(c.args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    for (const char* page : {"1", "3"}) {
      EXPECT_EQ(test::ReadPdfPages(dir.File(c.pattern + page + ".pdf")).size(), 1u) << page;
    }
  }
}

// A bitmap the PDF surface may refuse, on the middle page of one PDF: the
// other pages are written whether it is drawn or not, and a refusal names its
// slide.
TEST_F(WorkBoundsCommand, APageThePdfSurfaceRefusesLeavesTheOthers) {
  const std::string show = dir.Write("wide.qsx", test::WideBitmapAmongOthersShow());
  for (const std::string& out : {dir.File("all.pdf"), std::string("-")}) {
    SCOPED_TRACE(out);
    const test::CommandResult r = Qsx({"render", show, "-F", "pdf", "-o", out});
    if (out != "-") {
      EXPECT_EQ(test::ReadPdfPages(out).size(), 3u);
    } else {
      EXPECT_EQ(r.out.rfind("%PDF", 0), 0u);
    }
    if (r.exitCode == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.exitCode, 1);
      const std::vector<std::string> lines = Lines(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_NE(lines[0].find(": slide 2 cannot be drawn into a PDF ("), std::string::npos)
          << lines[0];
    }
  }
}

}  // namespace
}  // namespace qsx
