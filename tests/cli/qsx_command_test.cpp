// The qsx command as a tool, through the built binary: its command line and
// help, its outputs and their names, damaged and foreign input, printing to
// places that cannot take it, the causes its errors name, write errors on
// standard output, progress on a terminal, the bash completion, and README's
// account of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/show_document.h"
#include "document/slide_entries.h"
#include "player/figure_player.h"
#include "support/record_builder.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Figure;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;

// QSX_BINARY_DIR has to be a string literal, since the path is put together by joining two
// adjacent literals at compile time.
const std::string kQsx = QSX_BINARY_DIR "/qsx";

// Starts the built binary as a separate process, so what the tests see is its real exit code,
// standard output and standard error. `options` says which of its streams is a terminal or goes to
// a named file; a test that leaves it out gets the defaults of RunOptions.
test::CommandResult Qsx(const std::vector<std::string>& args,
                        const test::RunOptions& options = {}) {
  return test::RunCommand(kQsx, args, options);
}

// Binary mode keeps the bytes as they are on disk, which Kind depends on. A file that cannot be
// opened reads as an empty string, so an output that was not written shows up as kind "" in the
// comparison that follows, not as an error here.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Without a newline, find gives npos and substr returns the whole text, so an unterminated line
// and an empty text both work.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The newline that ends the text starts no further line: "a\nb\n" and "a\nb" both give two lines,
// while a blank line in the middle counts. The checks that count lines of output rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The size a JPEG's frame header gives ("JPEG 320x240"), or "" when its
// markers lead to none.
std::string JpegKind(const std::string& bytes) {
  // A char may be signed, and then 0xFF would read as -1 and match none of the marker comparisons
  // below; the cast gives the value from 0 to 255.
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  // Starts after the two bytes of the start-of-image marker. The frame header is read up to at +
  // 8, so requiring at + 9 bytes keeps those reads inside the string. A segment that does not
  // begin with 0xFF ends the walk, and the result is then "".
  for (size_t at = 2; at + 9 <= bytes.size() && byte(at) == 0xFF;) {
    const uint8_t marker = byte(at + 1);
    // Segment lengths are big-endian and count their own two bytes, but not the two of the marker
    // before them.
    const size_t length = (size_t{byte(at + 2)} << 8) | byte(at + 3);
    // These are the frame headers of baseline, extended sequential and progressive JPEG. After the
    // length comes one byte of sample precision, then the height, then the width: 00 F0 01 40 from
    // at + 5 on is height 240 and width 320, returned as "JPEG 320x240".
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      const uint32_t height = (uint32_t{byte(at + 5)} << 8) | byte(at + 6);
      const uint32_t width = (uint32_t{byte(at + 7)} << 8) | byte(at + 8);
      return "JPEG " + std::to_string(width) + "x" + std::to_string(height);
    }
    // Two for the marker and `length` for the rest: a segment at 2 with length 16 leads to the
    // next marker at 20. Even a length of 0 moves on by two, so the loop ends on malformed data
    // too.
    at += 2 + length;
  }
  return "";
}

// "PNG 320x240", "JPEG 320x240", "PDF", "SVG", or "" for bytes that are none
// of these.
std::string Kind(const std::string& bytes) {
  // The order of the tests matters: the formats with a fixed signature at the start come first,
  // and the loose search for "<svg" comes last. A JPEG whose frame header is not found gives "",
  // just like bytes of no known kind, so it cannot pass for a JPEG of the right size.
  if (bytes.size() >= 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return JpegKind(bytes);
  // In a PNG the 8-byte signature is followed by the length and type of the IHDR chunk, which puts
  // the width at 16 and the height at 20. The last byte read is number 23, hence the 24 bytes
  // asked for.
  if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    auto be32 = [&](size_t at) {
      // Each byte goes through uint8_t before it is widened; a signed char of 0x80 or more would
      // otherwise spread ones over the higher bits and spoil the sum.
      return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
             (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
             (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) |
             static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
    };
    // A PNG holds the width first, the reverse of the order in a JPEG frame header; both are
    // reported as width x height.
    return "PNG " + std::to_string(be32(16)) + "x" + std::to_string(be32(20));
  }
  // rfind with position 0 can match nowhere but at the start, so it serves as a "starts with" test
  // that does not search the rest of the file. The same form is used on lines of help below.
  if (bytes.rfind("%PDF", 0) == 0) return "PDF";
  // Searched for anywhere in the text because an XML declaration or a comment may stand before the
  // root element. No size is reported for SVG, so cases that expect "SVG" say nothing about its
  // dimensions.
  if (bytes.find("<svg") != std::string::npos) return "SVG";
  return "";
}

// A figure that fills its slide with one colour.
Bytes ColourFigure(uint32_t colour) {
  test::Format2Figure f;
  f.Header({0, 0, 1000, 750});
  // Both colours of the record get the same value, so the fill is of one colour whichever of the
  // two a pixel takes.
  f.Add(test::Rec(player::kRecFill)
            .Class(player::kBackgroundClass)
            .U8(1)
            .U16(2)
            .Color(colour)
            .Color(colour));
  f.Add(test::Rec(player::kRecImageState).U8(0).U32(0));
  f.End();
  return f.Records();
}

// `count` slides, each a figure of its own.
Bytes GoodShow(int count) {
  // The colour is a multiple of the slide's index, so the figures of one show differ: 0 for the
  // first, 0x102030 for the second, 0x204060 for the third. With twelve slides the last is
  // 0xB16210, which still fits in 24 bits.
  ShowBuilder show;
  for (int i = 0; i < count; ++i) {
    const int32_t figure = show.AddFigure(
        ShowTableId::kFigures7, Figure(ColourFigure(0x102030u * static_cast<uint32_t>(i))));
    // The slide refers to its figure by the index AddFigure gave back. The cast to 16 bits loses
    // nothing for the shows built here, which have twelve figures at most.
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(figure)));
  }
  return show.Build();
}

// Two slides; the second names figure 5 of a table that holds one.
Bytes DamagedShow() {
  ShowBuilder show;
  show.AddFigure(ShowTableId::kFigures7, Figure(ColourFigure(0x0000FF)));
  show.AddSlide(Slide().Figure7(0));
  // The table holds index 0 alone, so the first entry of this slide is good and the second points
  // past the end. Because slide 1 and the first entry stay intact, there is something to draw, and
  // the cases can ask for a picture together with a warning.
  show.AddSlide(Slide().Figure7(0).Figure7(5));
  return show.Build();
}

// The warning up to the point where the file's path comes in; the test adds the path and the
// closing quote. The numbers follow from DamagedShow: slide 2, figure 5, and the place of the bad
// entry within the slide. A change to the entries of that show, or to how they are laid out,
// changes this text too.
constexpr char kDamage[] =
    "warning: 1 problem, first: slide 2, entry at 22: kind 7 names figure 5, which figures7 does "
    "not hold; see 'qsx info ";

// The files of one test: shows of every sort and a folder for outputs.
class QsxCommandTest : public ::testing::Test {
 public:
  // GoogleTest makes a new fixture object for each test, so every test gets its own folder and its
  // own copies. The case tables refer to these files by name, as in "@/good.qsx", so renaming one
  // here means renaming it in the tables and in the expected messages.
  void SetUp() override {
    good_ = dir_.Write("good.qsx", GoodShow(3));
    twelve_ = dir_.Write("twelve.qsx", GoodShow(12));
    one_ = dir_.Write("one.qsx", GoodShow(1));
    damaged_ = dir_.Write("damaged.qsx", DamagedShow());
    empty_ = dir_.Write("noslides.qsx", ShowBuilder().Build());
    // This show has no slides either, yet the cases expect the message about encryption and not
    // the one about missing slides: the protection word decides before the contents are looked at.
    locked_ = dir_.Write("locked.qsx", ShowBuilder().ProtectionWord(0x5A5A).Build());
    // A PNG signature and two more bytes under the name of a show. The cases expect "not a show
    // file", so the contents count and not the extension.
    png_ = dir_.Write("picture.qsx", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    zero_ = dir_.Write("zero.qsx", Bytes{});
    // The percent sign and the space are there for the cases on input paths: a % is a pattern
    // character in an output name, but must be taken literally in the name of a show.
    percent_ = dir_.Write("100% done.qsx", GoodShow(1));
    fs::create_directory(dir_.File("out"));
  }

  // Arguments with "@" standing for the test's folder.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    // `args` is taken by value, so the tables stay unchanged. Every "@" is replaced and not just
    // one at the start, because messages have it in the middle and sometimes twice, as in the
    // warning that names the damaged show and then the command to inspect it.
    for (std::string& arg : args) {
      for (size_t at = arg.find('@'); at != std::string::npos; at = arg.find('@', at + 1)) {
        arg.replace(at, 1, dir_.Path());
      }
    }
    return args;
  }
  // Sends a single text through the same replacement as the arguments, so expected messages and
  // file paths agree with what the command was given.
  std::string Resolve(const std::string& text) const { return Args({text})[0]; }

 protected:
  TempDir dir_;
  std::string good_, twelve_, one_, damaged_, empty_, locked_, png_, zero_, percent_;
};

// The cases fill this in by position. The last three members have defaults, so a row can stop
// after errLine; a row that sets stdoutTerminal has to spell out files and stdoutKind before it,
// as the terminal cases do with {}, "" and true.
struct Case {
  std::string what;
  std::vector<std::string> args;  // "@" is the test's folder
  int exitCode;
  // A message given here also has to be the sole line of standard error, and "" means that
  // standard error is empty altogether; RunCases checks both.
  std::string errLine;  // the first line of stderr, exactly ("" for none); "@" as above
  // Files written, each with its kind (Kind above), relative to the folder.
  std::vector<std::pair<std::string, std::string>> files = {};
  // The marker for "not checked" cannot be "", because that is a real expectation: output of none
  // of the known kinds, as in the rows where a terminal is refused a PNG.
  std::string stdoutKind = "-";  // "-": not checked
  bool stdoutTerminal = false;   // standard output is a terminal
};

// Runs each row in an emptied output folder and compares exit code, standard error, files and, if
// asked, standard output. The checks are EXPECTs, so a failing row does not keep the later ones
// from running, and SCOPED_TRACE adds the row's description to its failures. Args and Resolve are
// public in the fixture because this is a free function.
void RunCases(const QsxCommandTest& test, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    // Without this a file left by an earlier row could satisfy this one, or break the check that
    // nothing was written. The shows lie beside the folder, not in it, and survive. The error_code
    // overload reports a failure to remove without throwing.
    fs::remove_all(test.Resolve("@/out"), ignored);
    fs::create_directory(test.Resolve("@/out"));
    const test::CommandResult r = Qsx(test.Args(c.args), {.stdoutTerminal = c.stdoutTerminal});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(FirstLine(r.err), test.Resolve(c.errLine));
    // The first line alone is not enough: it is also "" for a text that starts with a newline. So
    // a silent run is compared as a whole, and a run with a message must have just that one line.
    if (c.errLine.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(Lines(r.err).size(), 1u) << "one line: " << r.err;
    }
    // Paths are relative to the test's folder, so they include "out/". A file that is missing has
    // kind "" and fails here under its own name.
    for (const auto& [file, kind] : c.files) {
      EXPECT_EQ(Kind(ReadFile(test.Resolve("@/" + file))), kind) << file;
    }
    // A row that lists no files claims that none appear, which covers refused commands and those
    // that write to standard output. The size is tested before args[0] is read, since the row
    // without a command has no arguments. Rows of print are left out of this check.
    if (c.files.empty() && c.args.size() > 1 && c.args[0] != "print") {
      EXPECT_TRUE(fs::is_empty(test.Resolve("@/out"))) << "no file is written";
    }
    if (c.stdoutKind != "-") {
      EXPECT_EQ(Kind(r.out), c.stdoutKind);
    }
  }
}

// --version, help with every option and its default, 80 columns, one-line
// usage errors with the way to the help.
TEST_F(QsxCommandTest, CommandLineAndHelp) {
  // Usage errors all exit with 2 and end by pointing to the help of the command concerned, or to
  // that of qsx when no command was recognised. They come before any file is opened: a.qsx and
  // b.qsx do not exist, and the message is still about the extra argument.
  RunCases(
      *this,
      {
          {"no command", {}, 2, "qsx: no command given; try 'qsx --help'"},
          {"unknown command",
           {"frobnicate"},
           2,
           "qsx: unknown command 'frobnicate'; try 'qsx --help'"},
          {"unknown option of qsx", {"--frob"}, 2, "qsx: unknown option --frob; try 'qsx --help'"},
          {"no file", {"info"}, 2, "qsx: no FILE given; try 'qsx info --help'"},
          {"two files",
           {"info", "@/a.qsx", "@/b.qsx"},
           2,
           "qsx: unexpected argument '@/b.qsx'; try 'qsx info --help'"},
          {"unknown option",
           {"info", "--xml", "@/good.qsx"},
           2,
           "qsx: unknown option --xml; try 'qsx info --help'"},
          {"a mistyped option, not the option it leaves missing, with the likely one",
           {"render", "@/good.qsx", "--ouput", "@/out/x.png"},
           2,
           "qsx: unknown option --ouput (did you mean --output?); try 'qsx render --help'"},
          {"two letters swapped",
           {"render", "@/good.qsx", "--resolutoin", "300", "-o", "@/out/x.png"},
           2,
           "qsx: unknown option --resolutoin (did you mean --resolution?); try 'qsx render "
           "--help'"},
          {"its value given with =",
           {"info", "--jsno=1", "@/good.qsx"},
           2,
           "qsx: unknown option --jsno=1 (did you mean --json?); try 'qsx info --help'"},
          {"the start of only one option",
           {"convert", "@/good.qsx", "-O", "@/out", "--retry"},
           2,
           "qsx: unknown option --retry (did you mean --retry-timeouts?); try 'qsx convert "
           "--help'"},
          {"nothing near enough to suggest",
           {"render", "@/good.qsx", "--xyzzy", "-o", "@/out/x.png"},
           2,
           "qsx: unknown option --xyzzy; try 'qsx render --help'"},
          {"a mistyped command",
           {"rendr", "@/good.qsx"},
           2,
           "qsx: unknown command 'rendr' (did you mean 'render'?); try 'qsx --help'"},
          {"a timeout that may pass needs a timeout",
           {"convert", "@/good.qsx", "-O", "@/out", "--retry-timeouts"},
           2,
           "qsx: --retry-timeouts needs --timeout SECONDS; try 'qsx convert --help'"},
          {"a JPEG quality for a batch that writes no JPEG",
           {"convert", "@/good.qsx", "-O", "@/out", "--jpeg-quality", "80"},
           2,
           "qsx: --jpeg-quality is for JPEG: give -F jpeg; try 'qsx convert --help'"},
          {"convert's formats",
           {"convert", "@/good.qsx", "-O", "@/out", "-F", "png,webp"},
           2,
           "qsx: -F: unknown format 'webp' (png, jpeg, svg, pdf, txt, json); try 'qsx convert "
           "--help'"},
          {"option without its value",
           {"render", "@/good.qsx", "-o"},
           2,
           "qsx: -o needs a value (OUT); try 'qsx render --help'"},
          {"required option",
           {"render", "@/good.qsx"},
           2,
           "qsx: -o OUT is required; try 'qsx render --help'"},
          {"repeated -o",
           {"render", "@/good.qsx", "-o", "@/out/a.png", "-o", "@/out/b.png"},
           2,
           "qsx: -o is given more than once; try 'qsx render --help'"},
          {"-P and -o",
           {"print", "@/good.qsx", "-P", "x", "-o", "@/out/p-%d.pdf"},
           2,
           "qsx: -P and -o exclude each other; try 'qsx print --help'"},
          {"help of an unknown command",
           {"help", "frob"},
           2,
           "qsx: unknown command 'frob'; try 'qsx help --help'"},
          {"help of a mistyped one",
           {"help", "thumbnial"},
           2,
           "qsx: unknown command 'thumbnial' (did you mean 'thumbnail'?); try 'qsx help --help'"},
      });

  // The version text is a macro from the build, joined into the expected line at compile time. The
  // short option is compared with the long one's output, so the two cannot drift apart.
  const auto version = Qsx({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "qsx " QSX_VERSION_TEXT "\n");
  EXPECT_EQ(Qsx({"-V"}).out, version.out);

  const auto main = Qsx({"--help"});
  ASSERT_EQ(main.exitCode, 0);
  EXPECT_EQ(Qsx({"help"}).out, main.out);
  std::vector<std::string> commands;
  for (const std::string& line : Lines(main.out)) {
    EXPECT_LE(line.size(), 80u) << line;
    // The prefix is six characters long, and the name runs from there to the next space: in "  qsx
    // convert FILE" that space is at 13, so 7 characters are taken. In a line without a further
    // space the count becomes huge and substr stops at the end of the line.
    if (line.rfind("  qsx ", 0) == 0) commands.push_back(line.substr(6, line.find(' ', 6) - 6));
  }
  // An exact comparison, order included: a new command has to be added here in its alphabetical
  // place, and each may have one usage line in the main help. The loop below then runs over the
  // names found in the help.
  EXPECT_EQ(commands, (std::vector<std::string>{"convert", "help", "info", "print", "render",
                                                "show", "text", "thumbnail", "trace", "view"}));
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const auto help = Qsx({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // Both ways to ask for a command's help must print the same bytes, so the checks that follow
    // need to look at one of them only.
    EXPECT_EQ(help.out, Qsx({"help", command}).out);
    EXPECT_EQ(help.out.rfind("usage: qsx " + command, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\nexamples:\n  qsx " + command), std::string::npos) << help.out;
    for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;
  }
  // Every option of render with its default (the help's lines joined).
  std::string render;
  // A description can be wrapped over two lines of the help. Dropping the indentation and joining
  // with single spaces lets a text such as "(default: from the extension of OUT)" be found
  // wherever the break falls.
  for (const std::string& line : Lines(Qsx({"render", "--help"}).out)) {
    // In a blank line find_first_not_of gives npos, and substr would throw on that; min turns it
    // into the line's length, which yields an empty string.
    render += " " + line.substr(std::min(line.find_first_not_of(' '), line.size()));
  }
  for (const char* text :
       {"-o, --output OUT", "-s, --size WxH", "(default: 1024x768)", "-p, --pages SLIDES",
        "-F, --format png|jpeg|svg|pdf", "(default: from the extension of OUT)",
        "-r, --resolution DPI", "(default: 96 for images, 300 for PDF)", "--jpeg-quality Q",
        "(default: 90)", "--no-antialias", "-q, --quiet", "--strict"}) {
    EXPECT_NE(render.find(text), std::string::npos) << text;
  }
}

// Standard output, -r for PNG and SVG, numbered names, the format in any case.
TEST_F(QsxCommandTest, OutputsAndTheirNames) {
  // Some expected values are worked out from others. Images default to 96 dots per inch, so -r 192
  // doubles 320x240 to 640x480. A plain %d is padded to the digits of the last slide: slide 1 of
  // twelve is s-01, slide 1 of three is s-1. A thumbnail's -s is its longer side, so 128 gives
  // 128x96. Rows with a terminal expect kind "" when refused, which shows that no image bytes came
  // out before the error.
  RunCases(
      *this,
      {
          {"PNG to standard output",
           {"render", "@/good.qsx", "-p", "2", "-s", "64x48", "-F", "png", "-o", "-"},
           0,
           "",
           {},
           "PNG 64x48"},
          {"PDF of every slide to standard output",
           {"render", "@/good.qsx", "-F", "pdf", "-o", "-"},
           0,
           "",
           {},
           "PDF"},
          {"SVG to standard output",
           {"render", "@/one.qsx", "-F", "SVG", "-o", "-"},
           0,
           "",
           {},
           "SVG"},
          {"standard output takes one image",
           {"render", "@/good.qsx", "-F", "png", "-o", "-"},
           2,
           "qsx: standard output takes one slide as PNG: give -p; try 'qsx render --help'"},
          {"standard output needs a format",
           {"render", "@/good.qsx", "-o", "-"},
           2,
           "qsx: give the format of standard output with -F png|jpeg|svg|pdf; try 'qsx render "
           "--help'"},
          {"JPEG to standard output",
           {"render", "@/good.qsx", "-p", "3", "-s", "64x48", "-F", "jpg", "-o", "-"},
           0,
           "",
           {},
           "JPEG 64x48"},
          {"a list naming one slide three times is one slide",
           {"render", "@/good.qsx", "-p", "2,2,2", "-s", "64x48", "-F", "png", "-o", "-"},
           0,
           "",
           {},
           "PNG 64x48"},
          {"standard output that is a terminal takes no PNG",
           {"render", "@/good.qsx", "-p", "1", "-F", "png", "-o", "-"},
           2,
           "qsx: standard output is a terminal, which the bytes of a PNG would garble: redirect "
           "it to a file or a program; try 'qsx render --help'",
           {},
           "",
           true},
          {"nor a PDF",
           {"render", "@/good.qsx", "-F", "pdf", "-o", "-"},
           2,
           "qsx: standard output is a terminal, which the bytes of a PDF would garble: redirect "
           "it to a file or a program; try 'qsx render --help'",
           {},
           "",
           true},
          {"but SVG, which is text",
           {"render", "@/one.qsx", "-F", "svg", "-o", "-"},
           0,
           "",
           {},
           "SVG",
           true},
          {"thumbnail on a terminal",
           {"thumbnail", "@/good.qsx", "-"},
           2,
           "qsx: standard output is a terminal, which the bytes of a PNG would garble: redirect "
           "it to a file or a program; try 'qsx thumbnail --help'",
           {},
           "",
           true},
          {"show on a terminal",
           {"show", "@/good.qsx", "-o", "-"},
           2,
           "qsx: standard output is a terminal, which the bytes of a PNG would garble: redirect "
           "it to a file or a program; try 'qsx show --help'",
           {},
           "",
           true},
          {"JPEG by the name, a file per slide",
           {"render", "@/good.qsx", "-s", "64x48", "-p", "1-2", "-o", "@/out/s-%d.jpg"},
           0,
           "",
           {{"out/s-1.jpg", "JPEG 64x48"}, {"out/s-2.jpg", "JPEG 64x48"}}},
          {"JPEG by -F, of the quality asked for",
           {"render", "@/good.qsx", "-s", "64x48", "-p", "1", "-F", "JPEG", "--jpeg-quality", "40",
            "-o", "@/out/s.jpeg"},
           0,
           "",
           {{"out/s.jpeg", "JPEG 64x48"}}},
          {"a quality out of range",
           {"render", "@/good.qsx", "-p", "1", "--jpeg-quality", "101", "-o", "@/out/s.jpg"},
           2,
           "qsx: --jpeg-quality: bad quality '101' (1 to 100); try 'qsx render --help'"},
          {"a quality for PNG",
           {"render", "@/good.qsx", "-p", "1", "--jpeg-quality", "80", "-o", "@/out/s.png"},
           2,
           "qsx: --jpeg-quality is for JPEG, and PNG is written; try 'qsx render --help'"},
          {"a name of a format render does not write is refused by its extension",
           {"render", "@/good.qsx", "-p", "1", "-o", "@/out/s.webp"},
           2,
           "qsx: -o: '@/out/s.webp': render does not write .webp (it writes PNG, JPEG, SVG and "
           "PDF); give -F to write one of them under this name; try 'qsx render --help'"},
          {"and -F against the name's own format",
           {"render", "@/good.qsx", "-p", "1", "-F", "png", "-o", "@/out/s.pdf"},
           2,
           "qsx: -o: '@/out/s.pdf' names PDF, and -F asks for PNG; try 'qsx render --help'"},
          {"an unknown -F lists the formats",
           {"render", "@/good.qsx", "-F", "webp", "-o", "@/out/s.webp"},
           2,
           "qsx: -F: unknown format 'webp' (png, jpeg, svg, pdf); try 'qsx render --help'"},
          {"show to standard output",
           {"show", "@/good.qsx", "-s", "100x60", "-o", "-"},
           0,
           "",
           {},
           "PNG 100x60"},
          {"-r scales PNG as pdftoppm does",
           {"render", "@/good.qsx", "-p", "1", "-s", "320x240", "-r", "192", "-o", "@/out/big.png"},
           0,
           "",
           {{"out/big.png", "PNG 640x480"}}},
          {"-r scales SVG",
           {"render", "@/one.qsx", "-s", "320x240", "-r", "48", "-o", "@/out/small.svg"},
           0,
           "",
           {{"out/small.svg", "SVG"}}},
          {"plain %d padded to the last slide's width",
           {"render", "@/twelve.qsx", "-s", "32x24", "-p", "1,12", "-o", "@/out/s-%d.png"},
           0,
           "",
           {{"out/s-01.png", "PNG 32x24"}, {"out/s-12.png", "PNG 32x24"}}},
          {"%03d and %%",
           {"render", "@/good.qsx", "-s", "32x24", "-p", "3", "-o", "@/out/100%%-%03d.png"},
           0,
           "",
           {{"out/100%-003.png", "PNG 32x24"}}},
          {"a PDF per slide with %d",
           {"render", "@/good.qsx", "-s", "32x24", "-p", "1-2", "-o", "@/out/all-%d.pdf"},
           0,
           "",
           {{"out/all-1.pdf", "PDF"}, {"out/all-2.pdf", "PDF"}}},
          {"one PDF without %d",
           {"render", "@/good.qsx", "-o", "@/out/all.pdf"},
           0,
           "",
           {{"out/all.pdf", "PDF"}}},
          {"PNG of several slides needs %d",
           {"render", "@/good.qsx", "-o", "@/out/x.png"},
           2,
           "qsx: several slides need %d in OUT for the slide number (slide-%d.png); try 'qsx "
           "render "
           "--help'"},
          {"print to one PDF of several jobs needs %d as well",
           {"print", "@/good.qsx", "-o", "@/out/single.pdf"},
           2,
           "qsx: several slides need %d in the PDF name for the slide number (slide-%d.pdf); try "
           "'qsx print --help'"},
          {"a pattern of other conversions",
           {"render", "@/good.qsx", "-o", "@/out/x-%s.png"},
           2,
           "qsx: -o: bad pattern '@/out/x-%s.png': after % only d, 0Nd (N from 1 to 20) and % may "
           "follow; try 'qsx render --help'"},
          {"-F in capitals",
           {"render", "@/one.qsx", "-s", "32x24", "-F", "PNG", "-o", "@/out/s.img"},
           0,
           "",
           {{"out/s.img", "PNG 32x24"}}},
          {"an extension in capitals",
           {"render", "@/one.qsx", "-s", "32x24", "-o", "@/out/s.PNG"},
           0,
           "",
           {{"out/s.PNG", "PNG 32x24"}}},
          {"show writes PNG only",
           {"show", "@/good.qsx", "-o", "@/out/s.svg"},
           2,
           "qsx: -o: show writes PNG: give a name ending in .png, or -; try 'qsx show --help'"},
          {"thumbnail writes PNG and JPEG: not under the name of another format",
           {"thumbnail", "@/good.qsx", "@/out/t.svg"},
           2,
           "qsx: OUT: thumbnail writes PNG and JPEG, and '@/out/t.svg' names SVG; try 'qsx "
           "thumbnail --help'"},
          {"nor under one of a format it does not know",
           {"thumbnail", "@/good.qsx", "@/out/t.webp"},
           2,
           "qsx: OUT: '@/out/t.webp': thumbnail does not write .webp (it writes PNG and JPEG); "
           "give -F to write one of them under this name; try 'qsx thumbnail --help'"},
          {"which -F writes",
           {"thumbnail", "-s", "64", "-F", "png", "@/good.qsx", "@/out/t.webp"},
           0,
           "",
           {{"out/t.webp", "PNG 64x48"}}},
          {"a JPEG by its name",
           {"thumbnail", "-s", "64", "@/good.qsx", "@/out/t.jpg"},
           0,
           "",
           {{"out/t.jpg", "JPEG 64x48"}}},
          {"a name without an extension, as a thumbnailer's temporary one, is PNG",
           {"thumbnail", "-s", "64", "@/good.qsx", "@/out/thumb-tmp"},
           0,
           "",
           {{"out/thumb-tmp", "PNG 64x48"}}},
          {"and so is a hidden one",
           {"thumbnail", "-s", "64", "@/good.qsx", "@/out/.thumb"},
           0,
           "",
           {{"out/.thumb", "PNG 64x48"}}},
          {"a % in an input path is a character",
           {"render", "@/100% done.qsx", "-s", "32x24", "-o", "@/out/p.png"},
           0,
           "",
           {{"out/p.png", "PNG 32x24"}}},
          {"and so for show",
           {"show", "@/100% done.qsx", "-s", "64x48", "-o", "@/out/p.png"},
           0,
           "",
           {{"out/p.png", "PNG 64x48"}}},
          {"the thumbnailer's command line",
           {"thumbnail", "-s", "128", "@/good.qsx", "@/out/t.png"},
           0,
           "",
           {{"out/t.png", "PNG 128x96"}}},
      });
}

// A damaged show draws and warns; --strict refuses it; foreign files fail in
// every command alike, show too; a show without slides is the same everywhere.
TEST_F(QsxCommandTest, DamagedForeignAndEmptyShows) {
  // The path appears twice because the warning ends with the command that lists the problems. The
  // "@" is left in place here; RunCases resolves it along with the rest of errLine.
  const std::string damage = std::string("qsx: @/damaged.qsx: ") + kDamage + "@/damaged.qsx'";
  const std::string none = "qsx: @/noslides.qsx: warning: the show has no slides";
  // Three outcomes are kept apart: 0 with a warning for a show that can still be used, 3 for the
  // same show under --strict, and 1 for a file that cannot be loaded. The strict rows list no
  // files, so the refusal has to come before anything is written. info prints no warning but still
  // exits with 3 under --strict. Tracing slide 1 warns although the damage is on slide 2: the
  // whole show is checked. show writes its 500x300 picture even for a foreign file, and the exit
  // code tells the failure.
  RunCases(
      *this,
      {
          {"damaged: render",
           {"render", "@/damaged.qsx", "-s", "32x24", "-o", "@/out/d-%d.png"},
           0,
           damage,
           {{"out/d-1.png", "PNG 32x24"}, {"out/d-2.png", "PNG 32x24"}}},
          {"damaged: text", {"text", "@/damaged.qsx"}, 0, damage},
          {"damaged: trace", {"trace", "@/damaged.qsx", "-p", "1"}, 0, damage},
          {"damaged: show",
           {"show", "@/damaged.qsx", "-o", "@/out/d.png"},
           0,
           damage,
           {{"out/d.png", "PNG 500x300"}}},
          {"damaged: thumbnail",
           {"thumbnail", "@/damaged.qsx", "@/out/t.png"},
           0,
           damage,
           {{"out/t.png", "PNG 256x192"}}},
          {"damaged: info lists, does not warn", {"info", "@/damaged.qsx"}, 0, ""},
          {"damaged, --strict: render",
           {"render", "@/damaged.qsx", "--strict", "-o", "@/out/d-%d.png"},
           3,
           damage},
          {"damaged, --strict: text", {"text", "@/damaged.qsx", "--strict"}, 3, damage},
          {"damaged, --strict: info", {"info", "@/damaged.qsx", "--strict"}, 3, ""},
          {"damaged, --strict: show",
           {"show", "@/damaged.qsx", "--strict", "-o", "@/out/d.png"},
           3,
           damage},
          {"a PNG: render",
           {"render", "@/picture.qsx", "-o", "@/out/x.png"},
           1,
           "qsx: @/picture.qsx: not a show file"},
          {"a PNG: show draws the empty view",
           {"show", "@/picture.qsx", "-o", "@/out/x.png"},
           1,
           "qsx: @/picture.qsx: not a show file",
           {{"out/x.png", "PNG 500x300"}}},
          {"empty: show",
           {"show", "@/zero.qsx", "-o", "@/out/x.png"},
           1,
           "qsx: @/zero.qsx: not a show file",
           {{"out/x.png", "PNG 500x300"}}},
          {"a folder: show", {"show", "@/out", "-o", "@/x.png"}, 1, "qsx: @/out: Is a directory"},
          {"encrypted: show",
           {"show", "@/locked.qsx", "-o", "@/out/x.png"},
           1,
           "qsx: @/locked.qsx: encrypted shows are not supported",
           {{"out/x.png", "PNG 500x300"}}},
          {"encrypted: text",
           {"text", "@/locked.qsx"},
           1,
           "qsx: @/locked.qsx: encrypted shows are not supported"},
          {"no slides: render", {"render", "@/noslides.qsx", "-o", "@/out/x-%d.png"}, 0, none},
          {"no slides: text", {"text", "@/noslides.qsx"}, 0, none},
          {"no slides: trace", {"trace", "@/noslides.qsx"}, 0, none},
          {"no slides: print", {"print", "@/noslides.qsx", "-o", "@/out/p-%d.pdf"}, 0, none},
          {"no slides: thumbnail", {"thumbnail", "@/noslides.qsx", "@/out/t.png"}, 0, none},
          {"no slides: show",
           {"show", "@/noslides.qsx", "-o", "@/out/x.png"},
           0,
           none,
           {{"out/x.png", "PNG 500x300"}}},
          {"no slides, --strict: text", {"text", "@/noslides.qsx", "--strict"}, 3, none},
          {"no slides: info", {"info", "@/noslides.qsx"}, 0, ""},
      });
}

// The causes and the bounds, in words; "slide" throughout.
TEST_F(QsxCommandTest, ErrorsNameTheirCause) {
  // The limits are checked on the final size: 4000x3000 at 300 dots per inch is 4000 * 300 / 96 =
  // 12500 by 9375, about 117 Mpixel. The limit on a side is separate, as 40000x10 is a mere 400000
  // pixels. Ranges follow one rule: 2-9 of three slides is cut to 2-3 with a warning and exit code
  // 0, while 4-9 has no slide to start from and is a usage error. In the combined warning 3-N is
  // not named, since N is the last slide itself.
  RunCases(
      *this,
      {
          {"a missing show",
           {"text", "@/gone.qsx"},
           1,
           "qsx: @/gone.qsx: No such file or directory"},
          {"an output folder that is not there",
           {"render", "@/good.qsx", "-p", "1", "-o", "@/none/x.png"},
           1,
           "qsx: @/none/x.png: the folder @/none does not exist"},
          {"nor one of a pattern, before anything is drawn",
           {"render", "@/good.qsx", "-o", "@/all/slide-%d.png"},
           1,
           "qsx: @/all/slide-%d.png: the folder @/all does not exist"},
          {"a file where the folder should be",
           {"thumbnail", "@/good.qsx", "@/good.qsx/t.png"},
           1,
           "qsx: @/good.qsx/t.png: @/good.qsx is not a folder"},
          {"show's folder",
           {"show", "@/good.qsx", "-o", "@/none/x.png"},
           1,
           "qsx: @/none/x.png: the folder @/none does not exist"},
          {"an image above the pixel limit",
           {"render", "@/good.qsx", "-s", "9000x9000", "-o", "@/out/x-%d.png"},
           2,
           "qsx: -s: 9000x9000 is above the 64-Mpixel image limit; try 'qsx render --help'"},
          {"-r takes the image past it",
           {"render", "@/good.qsx", "-s", "4000x3000", "-r", "300", "-o", "@/out/x-%d.png"},
           2,
           "qsx: -s and -r: 12500x9375 is above the 64-Mpixel image limit; try 'qsx render "
           "--help'"},
          {"a side above the limit",
           {"render", "@/good.qsx", "-s", "40000x10", "-o", "@/out/x.png"},
           2,
           "qsx: -s: bad size '40000x10' (WxH, each from 1 to 32767); try 'qsx render --help'"},
          {"a range open at its end runs to the last slide",
           {"render", "@/good.qsx", "-s", "32x24", "-p", "2-", "-o", "@/out/x-%d.png"},
           0,
           "",
           {{"out/x-2.png", "PNG 32x24"}, {"out/x-3.png", "PNG 32x24"}}},
          {"one open at its start from the first",
           {"render", "@/good.qsx", "-s", "32x24", "-p", "-2", "-o", "@/out/x-%d.png"},
           0,
           "",
           {{"out/x-1.png", "PNG 32x24"}, {"out/x-2.png", "PNG 32x24"}}},
          {"a range past the last slide ends there, with a warning",
           {"render", "@/good.qsx", "-s", "32x24", "-p", "2-9", "-o", "@/out/x-%d.png"},
           0,
           "qsx: @/good.qsx: warning: -p 2-9 runs past the last slide: the show has 3 slides",
           {{"out/x-2.png", "PNG 32x24"}, {"out/x-3.png", "PNG 32x24"}}},
          {"several such ranges in one warning",
           {"text", "@/good.qsx", "-p", "1-5,3-N,-7"},
           0,
           "qsx: @/good.qsx: warning: -p 1-5 and -7 run past the last slide: the show has 3 "
           "slides"},
          {"a range that starts past it",
           {"render", "@/good.qsx", "-p", "4-9", "-o", "@/out/x-%d.png"},
           2,
           "qsx: -p: slide 4 does not exist (the show has 3 slides); try 'qsx render --help'"},
          {"a range open at both ends",
           {"text", "@/good.qsx", "-p", "1,-"},
           2,
           "qsx: -p: empty slide range '-'; try 'qsx text --help'"},
          {"a slide that is not there",
           {"text", "@/good.qsx", "-p", "4"},
           2,
           "qsx: -p: slide 4 does not exist (the show has 3 slides); try 'qsx text --help'"},
          {"a bad resolution",
           {"render", "@/good.qsx", "-r", "0", "-o", "@/out/x.pdf"},
           2,
           "qsx: -r: bad resolution '0' (1 to 1200 dots per inch); try 'qsx render --help'"},
      });
}

// File names and status lines count differently when -p picks slides: the names carry the slide's
// number, padded for the whole show (p-03, p-11), while the status lines count the pages of this
// run (1 of 2, 2 of 2).
TEST_F(QsxCommandTest, PrintingChecksTheDestinationFirstAndTakesASlideList) {
  RunCases(*this, {
                      {"a PDF folder that is not there fails at once",
                       {"print", "@/good.qsx", "-o", "@/none/p-%d.pdf"},
                       1,
                       "qsx: @/none/p-%d.pdf: cannot write into @/none: No such file or directory"},
                      {"-p names the slides, and the files their numbers",
                       {"print", "@/twelve.qsx", "-p", "3,11", "-o", "@/out/p-%d.pdf"},
                       0,
                       "",
                       {{"out/p-03.pdf", "PDF"}, {"out/p-11.pdf", "PDF"}}},
                      {"one slide to a plain name",
                       {"print", "@/good.qsx", "-p", "2", "-o", "@/out/one.pdf"},
                       0,
                       "",
                       {{"out/one.pdf", "PDF"}}},
                  });
  // Run again outside the table because RunCases looks at standard output by its kind at most, and
  // a status line would have kind "" just like no output at all.
  const auto unwritable = Qsx(Args({"print", "@/good.qsx", "-o", "@/none/p-%d.pdf"}));
  EXPECT_EQ(unwritable.out, "") << "no status line: nothing was printed";
  // Slides 3 and 11 are pages 1 and 2 here. The exact text also shows that nothing else goes to
  // standard output when printing to files.
  const auto selected = Qsx(Args({"print", "@/twelve.qsx", "-p", "3,11", "-o", "@/out/q-%d.pdf"}));
  EXPECT_EQ(selected.out, "Now Printing Page 1 of 2\nNow Printing Page 2 of 2\n");
}

// /dev/full is a Linux device that can be opened but fails every write with "No space left on
// device". Short output may sit in a buffer until the run ends, so a command passes only if it
// also notices a failure of the last flush. The exact comparison demands a single message, even
// where several writes fail.
TEST_F(QsxCommandTest, WriteErrorsOnStandardOutputFail) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"info", "@/good.qsx"},
           {"info", "@/good.qsx", "--json"},
           {"text", "@/good.qsx"},
           {"trace", "@/good.qsx"},
           {"--help"},
           {"render", "@/good.qsx", "-p", "1", "-F", "png", "-o", "-"},
           {"render", "@/good.qsx", "-F", "pdf", "-o", "-"},
           // Its status lines are flushed one by one as they come.
           {"print", "@/good.qsx", "-p", "1", "-o", "@/out/w.pdf"},
       }) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const auto r = Qsx(Args(args), {.stdoutFile = "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "qsx: write error: No space left on device\n");
  }
}

TEST_F(QsxCommandTest, ProgressOnATerminalOnly) {
  const auto args = Args({"render", "@/good.qsx", "-s", "32x24", "-o", "@/out/p-%d.png"});
  // Standard error alone is a terminal here, which is enough to bring up the progress line; it
  // does not depend on where standard output goes.
  const auto terminal = Qsx(args, {.stderrTerminal = true});
  EXPECT_EQ(terminal.exitCode, 0);
  // The leading carriage return is part of what is looked for: each text goes back to the start of
  // the line and is written over the one before, instead of adding a line.
  for (const char* line : {"\rslide 1 of 3", "\rslide 2 of 3", "\rslide 3 of 3"}) {
    EXPECT_NE(terminal.err.find(line), std::string::npos) << terminal.err;
  }
  // The line is cleared at the end: nothing is left standing.
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K");

  std::vector<std::string> quiet = args;
  quiet.push_back("-q");
  // The three silent runs each change one condition: -q on a terminal, no terminal, and a show of
  // one slide. The first two write over the files of the run above, so they also show that
  // replacing an existing output prints nothing.
  EXPECT_EQ(Qsx(quiet, {.stderrTerminal = true}).err, "");
  EXPECT_EQ(Qsx(args).err, "");  // not a terminal
  // One slide: no progress.
  EXPECT_EQ(Qsx(Args({"render", "@/one.qsx", "-s", "32x24", "-o", "@/out/o.png"}),
                {.stderrTerminal = true})
                .err,
            "");
  // print has two kinds of progress: the rewritten line on the terminal and the status lines on
  // standard output. With standard output not on the terminal, both must appear, each in its own
  // stream.
  const auto print =
      Qsx(Args({"print", "@/good.qsx", "-o", "@/out/p-%d.pdf"}), {.stderrTerminal = true});
  EXPECT_EQ(print.exitCode, 0);
  EXPECT_NE(print.err.find("\rslide 2 of 3"), std::string::npos) << print.err;
  EXPECT_EQ(Lines(print.out).size(), 3u) << "the status lines stay";
}

// The bash completion offers what each option takes: a folder for -O, any file
// for a list or an output name, the words of a choice.
TEST_F(QsxCommandTest, BashCompletionOffersWhatAnOptionTakes) {
  // The script comes from the binary itself and is saved to a file so that bash can source it, as
  // a user's shell would.
  const test::CommandResult script = Qsx({"help", "--bash-completion"});
  ASSERT_EQ(script.exitCode, 0) << script.err;
  const std::string completion = dir_.File("completion.bash");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before bash reads it.
  std::ofstream(completion) << script.out;
  struct Completion {
    std::vector<std::string> words;  // the last is the word being completed; "@" as in Args
    std::string reply;               // the candidates, sorted, a line each
  };
  // The replies follow from the fixture's files: one.qsx and out are the two names in the folder
  // that start with "o", and -O leaves just the folder. Another file with that first letter would
  // change the expected lists. For -F the prefix "p" keeps pdf and png out of the formats render
  // accepts.
  for (const Completion& c : std::vector<Completion>{
           {{"qsx", "convert", "@/good.qsx", "-O", "@/o"}, "@/out\n"},
           {{"qsx", "convert", "--from", "@/o"}, "@/one.qsx\n@/out\n"},
           {{"qsx", "render", "@/good.qsx", "-o", "@/o"}, "@/one.qsx\n@/out\n"},
           {{"qsx", "render", "@/good.qsx", "-F", "p"}, "pdf\npng\n"},
       }) {
    // Stands in for a press of Tab: the script sets the variables bash would set, calls _qsx and
    // prints what it left in COMPREPLY. After -c, "bash" becomes $0 and the completion file $1;
    // the shift then leaves just the words. COMP_CWORD is the index of the last one, 4 for the
    // five words of the first case. The steps are chained with &&, so a missing bash-completion
    // package gives a failing exit code. The test for an empty reply stops printf from printing a
    // blank line, and LC_ALL=C makes the order independent of the locale.
    std::vector<std::string> args = {
        "-c",
        "source /usr/share/bash-completion/bash_completion && source \"$1\" && shift && "
        "COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && COMP_LINE=\"$*\" && "
        "COMP_POINT=${#COMP_LINE} && _qsx && "
        "{ [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort; }",
        "bash", completion};
    for (const std::string& word : Args(c.words)) args.push_back(word);
    // Names the command and the word before the one being completed, such as "convert -O", which
    // is the option whose values are offered.
    SCOPED_TRACE(c.words[1] + " " + c.words[c.words.size() - 2]);
    const test::CommandResult r = test::RunCommand("/bin/bash", args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Resolve(c.reply));
  }
}

// README's command block is what `qsx --help` prints, and README starts with
// what a fresh Debian 12 lacks.
TEST(QsxReadme, AgreesWithTheHelp) {
  // Needs no shows and no folder, so this is a plain TEST and runs the binary directly.
  const std::string readme = ReadFile(QSX_SOURCE_DIR "/README.md");
  // The marker is an HTML comment, which does not show in the rendered page, followed by the
  // opening fence. Both are part of the searched text, so they must stand on consecutive lines in
  // README.
  const std::string begin = "<!-- qsx --help -->\n```\n";
  const size_t start = readme.find(begin);
  ASSERT_NE(start, std::string::npos) << "README has no block of qsx --help";
  // The search starts behind the marker because the marker itself ends with a fence, which would
  // otherwise be taken for the closing one.
  const size_t end = readme.find("```\n", start + begin.size());
  ASSERT_NE(end, std::string::npos);
  // The length leaves out the marker, so what is compared is the text between the fences with its
  // final newline. It must match byte for byte: any change to the main help, even in spacing,
  // needs the same change in README.
  EXPECT_EQ(readme.substr(start + begin.size(), end - start - begin.size()),
            test::RunCommand(kQsx, {"--help"}).out)
      << "update README.md from 'qsx --help'";

  // A "starts with" test again: nothing may stand before the title, and the title, the blank line
  // and the install command must be exactly these.
  EXPECT_EQ(readme.rfind("# qsx\n\n```sh\napt-get update && apt-get install -y make git\n```\n", 0),
            0u);
}

}  // namespace
}  // namespace qsx
