// qsx info, run end to end through the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "document/show_document.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using nlohmann::json;
using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;

test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(QSX_BINARY_DIR "/qsx", args);
}

// Many numbers checked below follow from this show. Figure lengths are the payload plus a 26-byte
// prefix, so the payloads of 10 and 3 bytes read back as 36 and 29. Slide 1 mixes two figure
// entries with one of kind 3, slide 2 reaches the named figure by item number 1, not 0, and slide
// 3 is given type 4 so that its entry resolves to no figure. Changing a payload or the order of
// entries moves the expected offsets and lengths.
ShowBuilder SampleShow() {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(10, 0), kFormat2Records));
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(20, 0), kFormat1Records));
  show.AddFigure(ShowTableId::kFigures8, Figure(Bytes(5, 0)));
  show.AddNamedFigure(Figure(Bytes(3, 0)), 0, "Logo");
  show.AddSlide(Slide().Figure7(0).Entry(kEntryKind3).Figure7(1));
  show.AddSlide(Slide().Named(1).Figure8(0));
  show.AddSlide(Slide(4).Figure7(0));
  return show;
}

TEST(QsxInfo, FilesThatAreNotShowsGiveOneLineOnStderr) {
  TempDir dir;
  Bytes cut = test::WrapInCompoundFile(ShowBuilder().AddSlideRecord(Bytes(5000, 1)).Build());
  // Asserted, because a cut that did not take place would leave the stream whole, and the cut.qsx
  // case below would no longer test a short one.
  ASSERT_TRUE(test::CutCompoundStream(cut, "Quillsuite_MAIN", 512));
  // A sparse file just over the 1 GiB budget: refused before any allocation.
  const std::string huge = dir.File("huge.qsx");
  {
    const Bytes head = SampleShow().Build();
    dir.Write("huge.qsx", head);
    // truncate makes the file longer here: the real show stays at the front and the rest is a hole
    // that takes no disk space. The size is the budget plus one, 1073741824 + 1 = 1073741825, the
    // smallest size that has to be refused and the number the expected message quotes.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kDefaultDataBudget + 1)), 0);
  }
  // The reason is the text after the path in the error line. The files are written while this
  // table is being filled, so they all exist, apart from missing.qsx, before the first command
  // runs.
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.File("missing.qsx"), "No such file or directory"},
      {dir.Path(), "Is a directory"},
      {dir.Write("text.qsx", Bytes(100, 'a')), "not a show file"},
      {dir.Write("short.qsx", Bytes(10, 0)), "not a show file"},
      {dir.Write("locked.qsx", SampleShow().ProtectionWord(0x5A5A).Build()),
       "encrypted shows are not supported"},
      {dir.Write("other.qsx", test::WrapInCompoundFile(SampleShow().Build(), "Other")),
       "compound file without a Quillsuite_MAIN stream"},
      {dir.Write("cut.qsx", cut), "the show data cannot be read whole (cut short or damaged)"},
      {huge, "the show is 1073741825 bytes, above the 1 GiB limit of show data"},
  };
  for (const Case& c : cases) {
    // The --json switch must not change how a failure looks: the same plain line on stderr, and
    // nothing on stdout that a JSON reader could take for a result.
    for (const bool asJson : {false, true}) {
      std::vector<std::string> args = {"info", c.path};
      if (asJson) args.push_back("--json");
      const auto r = Qsx(args);
      EXPECT_EQ(r.exitCode, 1) << c.path;
      EXPECT_EQ(r.err, "qsx: " + c.path + ": " + c.reason + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

TEST(QsxInfo, JsonDescribesContainerSlidesAndFigures) {
  TempDir dir;
  const Bytes show = SampleShow().Build();
  // The same show goes through both containers, and every expectation but the container name is
  // shared. The second round writes over the file of the first.
  for (const bool compound : {false, true}) {
    const std::string path = dir.Write("s.qsx", compound ? test::WrapInCompoundFile(show) : show);
    const auto r = Qsx({"info", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json info = json::parse(r.out);
    EXPECT_EQ(info["container"], compound ? "compound" : "plain");
    // The size is that of the show data, also when a compound file is wrapped around it and the
    // file on disk is larger.
    EXPECT_EQ(info["size"], show.size());
    EXPECT_EQ(info["prefix"]["signature"], "FF 51 58 56");
    EXPECT_EQ(info["prefix"]["productType"], 15);
    EXPECT_EQ(info["slideCount"], 3);
    ASSERT_EQ(info["slides"].size(), 3u);

    const json& first = info["slides"][0];
    EXPECT_EQ(first["type"], 7);
    EXPECT_EQ(first["end"], "end value");
    ASSERT_EQ(first["entries"].size(), 3u);
    EXPECT_EQ(first["entries"][0]["kind"], 7);
    EXPECT_EQ(first["entries"][0]["figure"]["table"], "figures7");
    EXPECT_EQ(first["entries"][0]["figure"]["position"], 0);
    EXPECT_EQ(first["entries"][1]["kind"], 3);
    EXPECT_TRUE(first["entries"][1]["figure"].is_null());
    // Entries start at byte 17 of the slide record. The figure entry takes 5 bytes and the kind 3
    // entry 6, so the third begins at 28.
    EXPECT_EQ(first["entries"][2]["offset"], 17 + 5 + 6);
    EXPECT_EQ(first["entries"][2]["figure"]["position"], 1);

    const json& second = info["slides"][1];
    EXPECT_EQ(second["entries"][0]["figure"]["table"], "namedFigures");
    EXPECT_EQ(second["entries"][0]["figure"]["item"], 1);
    // The item number and the position are counted differently: named item 1 is the first in its
    // table and so has position 0.
    EXPECT_EQ(second["entries"][0]["figure"]["position"], 0);
    // A slide of another type names no figures.
    EXPECT_EQ(info["slides"][2]["entries"][0]["figureNumber"], -1);
    EXPECT_TRUE(info["slides"][2]["entries"][0]["figure"].is_null());

    const json& tables = info["figureTables"];
    ASSERT_EQ(tables["figures7"].size(), 2u);
    EXPECT_EQ(tables["figures7"][0]["generation"], 2);
    EXPECT_EQ(tables["figures7"][0]["length"], 26 + 10);
    EXPECT_EQ(tables["figures7"][1]["generation"], 1);
    EXPECT_EQ(tables["figures7"][1]["prefix"], "valid");
    EXPECT_EQ(tables["figures8"].size(), 1u);
    EXPECT_EQ(tables["figures11"].size(), 0u);
    ASSERT_EQ(tables["namedFigures"].size(), 1u);
    EXPECT_EQ(tables["namedFigures"][0]["name"], "Logo");
    EXPECT_EQ(tables["namedFigures"][0]["item"], 1);
    // An empty array and not a missing key, so a reader can loop over the problems without a
    // check.
    EXPECT_EQ(info["problems"], json::array());
  }
}

TEST(QsxInfo, TextReadsLikeAReport) {
  TempDir dir;
  ShowBuilder show = SampleShow();
  // The figure has no payload, so its length in the report is the bare 26-byte prefix. The name
  // starts with the escape byte, which the report has to spell out as the four characters \x1B.
  show.AddNamedFigure(Figure(), 0, "\x1b[2Jgone");  // a name that is a terminal command
  const std::string path = dir.Write("s.qsx", test::WrapInCompoundFile(show.Build()));
  const auto r = Qsx({"info", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each line is searched for on its own, so other lines may be added to the report without
  // breaking this test, but the wording and the spacing of these are fixed. Slides are numbered
  // from 1 here, while the figures7 items keep their numbers from 0.
  for (const std::string line :
       {"Container:        compound file, stream Quillsuite_MAIN\n", "Slides:           3\n",
        "Named figures:    2\n", "Slide 1: type 7, end value 254, 3 entries (end value)\n",
        "    17: kind 7, figure 0 -> figures7 item 0 (format 2, 36 bytes)\n",
        "  item 1 \"Logo\": format 2, 29 bytes, link 0\n",
        "  item 2 \"\\x1B[2Jgone\": format 2, 26 bytes, link 0\n", "Problems:         none\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
  }
  // The raw escape byte may appear nowhere in the output, or the terminal would carry out the
  // command in the name.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A malformed show loads, and info lists what it found.
TEST(QsxInfo, ListsEveryProblemOfAMalformedShow) {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(4, 0)));
  show.AddFigure(ShowTableId::kFigures7, Figure(Bytes(4, 0)).FileType(21));
  show.AddFigure(ShowTableId::kFigures8, Figure(Bytes(4, 0)).Protection(9));
  show.AddFigure(ShowTableId::kFigures8, Figure(Bytes(4, 0)));
  // This offset points far beyond the data, so item 1 of figures8 counts as absent. The entry on
  // slide 1 that names it then gives a second problem of its own.
  show.ItemOffset(ShowTableId::kFigures8, 1, 0x01000000);
  show.AddNamedFigure(Figure(Bytes(4, 0)), 5, "dangling link");
  // Three figure entries of 5 bytes follow the start at 17, so the entry of unknown kind 13 sits
  // at 17 + 15 = 32, the offset quoted in the text check at the end.
  show.AddSlide(Slide().Figure7(0).Figure7(9).Figure8(1).Raw({13, 0, 0, 0}));
  show.AddSlide(Slide().Named(1).WithoutEnd());
  show.AddSlide(Slide());
  // Slides are numbered from 0 in this table, so this is the third slide. Its length runs past the
  // data, which makes the whole slide absent.
  show.ItemLength(ShowTableId::kSlides, 2, 0x7FFFFFFF);
  TempDir dir;
  const std::string path = dir.Write("bad.qsx", show.Build());
  const auto r = Qsx({"info", path, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json info = json::parse(r.out);
  // A multiset keeps duplicates but not order: a problem reported twice or left out fails the
  // comparison, a change in the order of reporting does not.
  std::multiset<std::string> kinds;
  for (const json& p : info["problems"]) kinds.insert(p["kind"].get<std::string>());
  EXPECT_EQ(kinds, (std::multiset<std::string>{
                       "item-outside-data",      // figures8 item 1
                       "item-outside-data",      // slide 3
                       "entry-names-no-figure",  // figures7 item 9
                       "entry-names-no-figure",  // figures8 item 1 is absent
                       "entry-list-damaged",     // kind 13 on slide 1
                       "entry-list-damaged",     // no end value on slide 2
                       "figure-prefix-fails",    // file type 21
                       "figure-encrypted",       // protection word 9
                       "link-names-no-item",     // link 5
                   }))
      << r.out;
  // The absent slide still counts, and keeps its place in the array with present set to false, so
  // the numbers of other slides do not shift.
  EXPECT_EQ(info["slideCount"], 3);
  EXPECT_FALSE(info["slides"][2]["present"].get<bool>());
  EXPECT_EQ(info["slides"][0]["end"], "entry of unknown kind");
  EXPECT_EQ(info["slides"][1]["end"], "runs past the record");

  const auto text = Qsx({"info", path});
  ASSERT_EQ(text.exitCode, 0);
  // Nine is the size of the multiset above; both forms of output must report the same problems.
  EXPECT_NE(text.out.find("Problems (9):"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("slide 1: the entry list meets an entry of unknown kind (13) at 32"),
            std::string::npos)
      << text.out;
}

}  // namespace
}  // namespace qsx
