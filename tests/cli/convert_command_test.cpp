// qsx convert end to end through the built binary, over a generated corpus:
// one manifest line per input with the status its kind allows, the files of a
// show, a batch killed half-way that --resume finishes, one that fills its
// disk, and names that hold a line break.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/devices.h"
#include "support/corpus.h"
#include "support/run_command.h"
#include "support/show_builder.h"

namespace qsx {
namespace {

using nlohmann::json;
using test::TempDir;

// The test build of qsx, whose workers honour the test hooks: the same
// program as qsx, its workers started the same way.
const std::string kQsx = std::string(QSX_BINARY_DIR) + "/qsx-test-hooks";
// qsx as installed.
const std::string kReleaseQsx = std::string(QSX_BINARY_DIR) + "/qsx";

test::CommandResult Qsx(const std::vector<std::string>& args) {
  return test::RunCommand(kQsx, args, 300);
}

// A whole file, read in one piece (the programs are large).
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The counts of the summary line in `err` ("qsx: 58 shows: 11 ok, ..."), by
// their words ("shows", "ok", "done before", "to retry", "not started"); the
// counts after the first add up to it.
std::map<std::string, size_t> Summary(const std::string& err) {
  std::map<std::string, size_t> counts;
  for (const std::string& line : Lines(err)) {
    const size_t shows = line.find(" shows: ");
    const size_t end = line.rfind(" in ");
    if (line.rfind("qsx: ", 0) != 0 || shows == std::string::npos || end == std::string::npos) {
      continue;
    }
    counts["shows"] = std::stoul(line.substr(5, shows - 5));
    std::istringstream parts(line.substr(shows + 8, end - shows - 8));
    size_t sum = 0;
    for (std::string part; std::getline(parts, part, ',');) {
      part = part.substr(part.find_first_not_of(' '));
      part = part.substr(0, part.find(" ("));  // "(4 of them failed)" is part of "done before"
      const size_t space = part.find(' ');
      counts[part.substr(space + 1)] = std::stoul(part.substr(0, space));
      sum += std::stoul(part.substr(0, space));
    }
    EXPECT_EQ(sum, counts["shows"]) << line;
  }
  return counts;
}

// The test hooks point at the corpus's hanging and crashing show.
class ConvertCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QSX_TEST_HANG_ON", test::kHangingShowName, 1);
    setenv("QSX_TEST_ABORT_ON", test::kCrashingShowName, 1);
  }

  std::string Corpus(int shows) {
    const std::string root = dir.File("corpus");
    files = test::WriteCorpus(root, {.shows = shows});
    return root;
  }

  // Manifest lines by path; `lines` counts them all.
  std::map<std::string, json> Manifest(const std::string& path, size_t* lines = nullptr) {
    std::ifstream in(path);
    std::map<std::string, json> byPath;
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
      const json entry = json::parse(line, nullptr, false);
      EXPECT_TRUE(entry.is_object()) << line;
      if (!entry.is_object()) continue;
      byPath[entry["path"].get<std::string>()] = entry;
      ++n;
    }
    if (lines) *lines = n;
    return byPath;
  }

  // A file of /proc: empty when the process has gone meanwhile (a stream
  // would throw on the read that fails then).
  static std::string ProcFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(fd);
    return text;
  }

  // Processes (not zombies) whose command line names `text`.
  static std::vector<std::string> ProcessesNaming(const std::string& text) {
    std::vector<std::string> found;
    DIR* d = opendir("/proc");
    while (const dirent* e = d ? readdir(d) : nullptr) {
      const std::string pid = e->d_name;
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string args = ProcFile("/proc/" + pid + "/cmdline");
      const std::string state = ProcFile("/proc/" + pid + "/stat");
      const size_t paren = state.rfind(')');
      if (paren == std::string::npos || state.compare(paren + 2, 1, "Z") == 0) continue;
      if (args.find(text) != std::string::npos) found.push_back(pid);
    }
    if (d) closedir(d);
    return found;
  }

  // Every file below `folder`, relative to it.
  static void ListFiles(const std::string& folder, const std::string& below,
                        std::set<std::string>* out) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string rel = below.empty() ? name : below + "/" + name;
      if (e->d_type == DT_DIR) {
        ListFiles(folder + "/" + name, rel, out);
      } else {
        out->insert(rel);
      }
    }
    closedir(d);
  }

  TempDir dir;
  std::vector<test::CorpusFile> files;
};

TEST_F(ConvertCommand, CorpusGivesOneLinePerInputWithTheRightStatus) {
  const std::string corpus = Corpus(120);
  const std::string out = dir.File("out");
  const auto r = Qsx({"convert", corpus, "-O", out, "-F", "png,txt", "-s", "160x120", "-j", "4",
                      "--timeout", "3"});
  EXPECT_EQ(r.exitCode, 1) << r.err;  // the hanging and the crashing show failed
  size_t lines = 0;
  const auto manifest = Manifest(out + "/manifest.jsonl", &lines);
  size_t inputs = 0;
  for (const test::CorpusFile& file : files) {
    const std::string path = corpus + "/" + file.path;
    if (file.statuses.empty()) {
      EXPECT_FALSE(manifest.count(path)) << path << " is not a show";
      continue;
    }
    ++inputs;
    ASSERT_TRUE(manifest.count(path)) << path;
    const json& line = manifest.at(path);
    const std::string status = line["status"];
    EXPECT_NE(("|" + file.statuses + "|").find("|" + status + "|"), std::string::npos)
        << path << " (" << file.kind << "): " << line.dump();
    EXPECT_EQ(line["sha256"].get<std::string>().size(), 64u) << path;
    if (file.kind == "hangs") {
      EXPECT_EQ(line["error"], "stopped after 3 s (--timeout)");
    }
    if (file.kind == "crashes") {
      EXPECT_EQ(line["error"].get<std::string>().rfind("the worker ended by signal 6 (Aborted)", 0),
                0u)
          << line["error"];
    }
    // Every output named is there, complete under its final name.
    for (const json& output : line["outputs"]) {
      EXPECT_EQ(access((out + "/" + output.get<std::string>()).c_str(), F_OK), 0) << output;
    }
  }
  EXPECT_EQ(lines, inputs);
  // The summary counts what the manifest holds.
  EXPECT_NE(r.err.find("qsx: " + std::to_string(inputs) + " shows: "), std::string::npos) << r.err;
}

TEST_F(ConvertCommand, AShowsFolderMirrorsTheTree) {
  test::ShowBuilder show;
  const int32_t a = show.AddFigure(ShowTableId::kFigures7, test::Figure(test::Bytes{}));
  for (int i = 0; i < 10; ++i) show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(a)));
  ASSERT_EQ(mkdir(dir.File("in").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("in/2001").c_str(), 0755), 0);
  dir.Write("in/2001/talk.qsx", show.Build());
  const auto r =
      Qsx({"convert", dir.File("in"), "-O", dir.File("out"), "-F", "png,JPG,pdf,svg,txt,json", "-s",
           "64x48", "-p", "1,10", "--jpeg-quality", "75", "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // -q
  std::set<std::string> written;
  ListFiles(dir.File("out"), "", &written);
  EXPECT_EQ(written,
            (std::set<std::string>{
                "manifest.jsonl", "2001/talk/info.json", "2001/talk/slide-01.png",
                "2001/talk/slide-10.png", "2001/talk/slide-01.jpg", "2001/talk/slide-10.jpg",
                "2001/talk/slide-01.svg", "2001/talk/slide-10.svg", "2001/talk/slides.pdf",
                "2001/talk/text.txt", "2001/talk/text.json"}));
  const std::string jpeg = ReadFile(dir.File("out/2001/talk/slide-10.jpg"));
  EXPECT_EQ(jpeg.rfind("\xFF\xD8\xFF", 0), 0u) << "a JPEG";
  const auto png = gdi::Image::ReadPng(dir.File("out/2001/talk/slide-10.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->Width(), 64);
  EXPECT_EQ(png->Height(), 48);
  const auto manifest = Manifest(dir.File("out/manifest.jsonl"));
  const json& line = manifest.at(dir.File("in/2001/talk.qsx"));
  EXPECT_EQ(line["status"], "ok");
  EXPECT_EQ(line["slides"], 10);
  EXPECT_EQ(line["outputs"].size(), 10u);
}

TEST_F(ConvertCommand, KilledHalfWayAndResumedConvertsNoShowTwiceAndLeavesNoPartialFile) {
  const std::string corpus = Corpus(240);
  const std::string out = dir.File("out");
  const std::string manifestPath = out + "/manifest.jsonl";
  const std::vector<std::string> args = {"convert", corpus,    "-O", out, "-F",        "png,pdf",
                                         "-s",      "320x240", "-j", "2", "--timeout", "2"};
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(kQsx.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    execv(kQsx.c_str(), argv.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Kill the batch, without a chance to tidy up, while the hanging show's
  // worker runs: past the middle of the list (it sorts after the 2001 and 2002
  // folders), and with a worker that would never end by itself.
  const std::string hanging = corpus + "/misc/" + test::kHangingShowName;
  bool running = false;
  for (int tries = 0; tries < 6000 && !running; ++tries) {
    usleep(5000);
    running = !ProcessesNaming(hanging).empty();
  }
  ASSERT_TRUE(running) << "the hanging show's worker never ran";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  // Its workers die with it (the hanging one would wait forever).
  std::vector<std::string> left = ProcessesNaming(out);
  for (int tries = 0; tries < 200 && !left.empty(); ++tries) {
    usleep(10000);
    left = ProcessesNaming(out);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " workers outlived the batch";
  size_t lines = 0;
  const auto first = Manifest(manifestPath, &lines);
  size_t inputs = 0;
  for (const test::CorpusFile& file : files) inputs += file.statuses.empty() ? 0 : 1;
  ASSERT_GT(lines, inputs / 4);
  ASSERT_LT(lines, inputs) << "the batch ended before it was killed";

  // The files of the shows done, with their times: resuming must not write them again.
  std::map<std::string, struct timespec> done;
  for (const auto& [path, line] : first) {
    for (const json& output : line["outputs"]) {
      struct stat info;
      ASSERT_EQ(stat((out + "/" + output.get<std::string>()).c_str(), &info), 0) << output;
      done[output] = info.st_mtim;
    }
  }
  std::vector<std::string> resumed = args;
  resumed.push_back("--resume");
  const auto r = Qsx(resumed);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(std::to_string(first.size()) + " done before"), std::string::npos) << r.err;

  size_t total = 0;
  const auto manifest = Manifest(manifestPath, &total);
  EXPECT_EQ(total, manifest.size()) << "a show has two lines";
  EXPECT_EQ(total, inputs);
  for (const auto& [output, time] : done) {
    struct stat info;
    ASSERT_EQ(stat((out + "/" + output).c_str(), &info), 0) << output;
    EXPECT_TRUE(info.st_mtim.tv_sec == time.tv_sec && info.st_mtim.tv_nsec == time.tv_nsec)
        << output << " was written again";
  }
  // Nothing under the output folder but the manifest and the outputs its lines name.
  std::set<std::string> named = {"manifest.jsonl"};
  for (const auto& [path, line] : manifest) {
    for (const json& output : line["outputs"]) named.insert(output.get<std::string>());
  }
  std::set<std::string> written;
  ListFiles(out, "", &written);
  EXPECT_EQ(written, named);

  // Once more: nothing is left to convert, and the batch still says that shows failed.
  size_t failedBefore = 0;
  for (const auto& [path, line] : manifest)
    failedBefore += line["status"] != "ok" && line["status"] != "problems";
  ASSERT_GT(failedBefore, 0u);
  const auto again = Qsx(resumed);
  EXPECT_EQ(again.exitCode, 1) << again.err;
  EXPECT_NE(again.err.find(std::to_string(inputs) + " done before (" +
                           std::to_string(failedBefore) + " of them failed)"),
            std::string::npos)
      << again.err;
}

// How to run a script in a mount namespace of its own, where a tmpfs it
// mounts goes with the namespace whatever happens: unshare as root, or as
// the root of a user namespace of one's own. Empty when neither is allowed.
std::vector<std::string> MountNamespace() {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"-m"}, std::vector<std::string>{"-r", "-m"}}) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"/bin/sh", "-c", "mount -t tmpfs -o size=4k none \"$0\"", "/tmp"});
    if (test::RunCommand("/usr/bin/unshare", args).exitCode == 0) return command;
  }
  return {};
}

// A batch whose output folder is a disk of 128 KiB: the shows whose output
// finds no room get no line and say why, no show starts after them, the
// manifest holds whole lines only, the summary counts every input, and qsx
// exits with 4. With room again, --resume converts what the full disk
// stopped and nothing twice.
TEST_F(ConvertCommand, OnAFullDiskTheBatchStopsWithWholeLinesAndResumeGoesOn) {
  const std::vector<std::string> unshare = MountNamespace();
  if (unshare.empty()) GTEST_SKIP() << "no mount namespace of our own (unshare -m, unshare -rm)";
  const std::string corpus = dir.File("corpus");
  files = test::WriteCorpus(corpus, {.shows = 40, .hooks = false});
  const std::string out = dir.File("out");
  const std::string keep = dir.File("keep");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(keep.c_str(), 0755), 0);
  // The disk is the namespace's: the files to look at are copied out of it.
  const std::string script = R"sh(
    qsx=$1 corpus=$2 out=$3 keep=$4
    mount -t tmpfs -o size=128k qsx-full "$out" || exit 90
    "$qsx" convert "$corpus" -O "$out" -F png,txt -s 320x240 -j 2 2>"$keep/err1"
    echo $? >"$keep/status1"
    cp "$out/manifest.jsonl" "$keep/manifest1"
    find "$out" -name '.*.part' >"$keep/parts1"
    mount -o remount,size=64m "$out" || exit 91
    "$qsx" convert "$corpus" -O "$out" -F png,txt -s 320x240 -j 2 --resume 2>"$keep/err2"
    echo $? >"$keep/status2"
    cp "$out/manifest.jsonl" "$keep/manifest2"
    (cd "$out" && find . -type f) >"$keep/files2"
  )sh";
  std::vector<std::string> args = unshare;
  args.insert(args.end(), {"/bin/sh", "-c", script, "sh", kQsx, corpus, out, keep});
  const auto r = test::RunCommand("/usr/bin/unshare", args, 300);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  size_t inputs = 0;
  for (const test::CorpusFile& file : files) inputs += file.statuses.empty() ? 0 : 1;
  const std::string err1 = ReadFile(keep + "/err1");
  EXPECT_EQ(ReadFile(keep + "/status1"), "4\n") << err1;
  const std::string first = ReadFile(keep + "/manifest1");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), '\n') << "a cut last line";
  size_t lines = 0;
  const auto manifest = Manifest(keep + "/manifest1", &lines);
  EXPECT_EQ(manifest.size(), lines);
  const auto counts = Summary(err1);
  EXPECT_EQ(counts.at("shows"), inputs);
  EXPECT_EQ(counts.at("ok") + counts.at("problems") + counts.at("failed") + counts.at("timeout") +
                counts.at("crashed"),
            lines)
      << err1;
  ASSERT_TRUE(counts.count("to retry")) << err1;
  EXPECT_TRUE(counts.count("not started")) << err1;
  // Each show the disk stopped is named with the system's reason; none of
  // them has a line.
  size_t full = 0;
  for (const std::string& line : Lines(err1)) {
    if (line.find(": No space left on device") == std::string::npos) continue;
    ++full;
    const std::string path = line.substr(5, line.find(".qsx: ") + 4 - 5);
    EXPECT_FALSE(manifest.count(path)) << line;
  }
  EXPECT_GE(full, 1u) << err1;
  EXPECT_LE(full, counts.at("to retry")) << err1;
  EXPECT_NE(err1.find("--resume"), std::string::npos) << err1;
  EXPECT_EQ(ReadFile(keep + "/parts1"), "") << "temporary files left";

  // With room again.
  const std::string err2 = ReadFile(keep + "/err2");
  EXPECT_EQ(ReadFile(keep + "/status2"), "1\n") << err2;  // the corpus's foreign files failed
  const auto again = Summary(err2);
  EXPECT_EQ(again.at("done before"), lines) << err2;
  EXPECT_FALSE(again.count("to retry")) << err2;
  size_t total = 0;
  const auto resumed = Manifest(keep + "/manifest2", &total);
  EXPECT_EQ(total, inputs);
  EXPECT_EQ(resumed.size(), inputs) << "a show has two lines";
  for (const test::CorpusFile& file : files) {
    if (file.statuses.empty()) continue;
    const std::string path = corpus + "/" + file.path;
    ASSERT_TRUE(resumed.count(path)) << path;
    const std::string status = resumed.at(path)["status"];
    EXPECT_NE(("|" + file.statuses + "|").find("|" + status + "|"), std::string::npos)
        << path << " (" << file.kind << "): " << resumed.at(path).dump();
  }
  // Every output named is there, and nothing but them and the manifest.
  std::set<std::string> named = {"./manifest.jsonl"};
  for (const auto& [path, line] : resumed) {
    for (const json& output : line["outputs"]) named.insert("./" + output.get<std::string>());
  }
  const std::vector<std::string> found = Lines(ReadFile(keep + "/files2"));
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), named);
}

// A name that holds a line break is one input: --list -0 writes it whole,
// and --from - -0 reads it so; --list alone leaves it out and says so.
TEST_F(ConvertCommand, NamesWithALineBreakTravelNulSeparated) {
  test::ShowBuilder show;
  const int32_t figure = show.AddFigure(ShowTableId::kFigures7, test::Figure(test::Bytes{}));
  show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(figure)));
  ASSERT_EQ(mkdir(dir.File("in").c_str(), 0755), 0);
  const std::string odd = dir.Write("in/two\nlines.qsx", show.Build());
  const std::string plain = dir.Write("in/plain.qsx", show.Build());

  const auto listed = Qsx({"convert", "--list", dir.File("in")});
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.out, plain + "\n");
  EXPECT_EQ(listed.err,
            "qsx: 1 input has a line break in its name and is not listed: list the names "
            "NUL-separated with --list -0, and read them with --from FILE -0\n");
  const auto nul = Qsx({"convert", "--list", "-0", dir.File("in")});
  EXPECT_EQ(nul.exitCode, 0) << nul.err;
  EXPECT_EQ(nul.out, plain + '\0' + odd + '\0');

  const auto r = test::RunCommand(
      "/bin/sh", {"-c", "\"$0\" convert --list -0 \"$1\" | \"$0\" convert --from - -0 -O \"$2\" -q",
                  kQsx, dir.File("in"), dir.File("out")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  size_t lines = 0;
  const auto manifest = Manifest(dir.File("out/manifest.jsonl"), &lines);
  EXPECT_EQ(lines, 2u);
  ASSERT_TRUE(manifest.count(odd));
  EXPECT_EQ(manifest.at(odd)["status"], "ok") << manifest.at(odd).dump();
  EXPECT_EQ(manifest.at(plain)["status"], "ok");
}

// A timeout under --retry-timeouts may pass: the show gets no line, the batch
// stops with 4, and --resume converts it (here without the hook that hung it).
TEST_F(ConvertCommand, ATimeoutMayPassUnderRetryTimeouts) {
  test::ShowBuilder show;
  const int32_t figure = show.AddFigure(ShowTableId::kFigures7, test::Figure(test::Bytes{}));
  show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(figure)));
  ASSERT_EQ(mkdir(dir.File("in").c_str(), 0755), 0);
  dir.Write("in/a.qsx", show.Build());
  const std::string hanging = dir.Write(std::string("in/") + test::kHangingShowName, show.Build());
  dir.Write("in/z.qsx", show.Build());
  const std::vector<std::string> args = {
      "convert", dir.File("in"), "-O", dir.File("out"),   "-s", "64x48", "-j",
      "1",       "--timeout",    "1",  "--retry-timeouts"};
  const auto r = Qsx(args);
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("qsx: " + hanging + ": stopped after 1 s (--timeout)\n"), std::string::npos)
      << r.err;
  const auto counts = Summary(r.err);
  EXPECT_EQ(counts.at("ok"), 1u) << r.err;
  EXPECT_EQ(counts.at("to retry"), 1u) << r.err;
  EXPECT_EQ(counts.at("not started"), 1u) << r.err;
  EXPECT_FALSE(Manifest(dir.File("out/manifest.jsonl")).count(hanging));

  std::vector<std::string> resumed = args;
  resumed.push_back("--resume");
  const auto again = test::RunCommand(kReleaseQsx, resumed, 60);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  const auto manifest = Manifest(dir.File("out/manifest.jsonl"));
  EXPECT_EQ(manifest.size(), 3u);
  ASSERT_TRUE(manifest.count(hanging));
  EXPECT_EQ(manifest.at(hanging)["status"], "ok");
}

// qsx itself converts the shows the hooks name like any other, and holds
// nothing of them.
TEST_F(ConvertCommand, TheInstalledProgramHasNoTestHooks) {
  test::ShowBuilder show;
  const int32_t figure = show.AddFigure(ShowTableId::kFigures7, test::Figure(test::Bytes{}));
  show.AddSlide(test::Slide().Figure7(static_cast<int16_t>(figure)));
  ASSERT_EQ(mkdir(dir.File("in").c_str(), 0755), 0);
  dir.Write(std::string("in/") + test::kHangingShowName, show.Build());
  dir.Write(std::string("in/") + test::kCrashingShowName, show.Build());
  const auto r = test::RunCommand(
      kReleaseQsx, {"convert", dir.File("in"), "-O", dir.File("out"), "--timeout", "20"}, 60);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto manifest = Manifest(dir.File("out/manifest.jsonl"));
  ASSERT_EQ(manifest.size(), 2u);
  for (const auto& [path, line] : manifest) EXPECT_EQ(line["status"], "ok") << line.dump();
  const std::string installed = ReadFile(kReleaseQsx);
  const std::string hooked = ReadFile(kQsx);
  ASSERT_FALSE(installed.empty() || hooked.empty());
  for (const char* name : {"QSX_TEST_HANG_ON", "QSX_TEST_ABORT_ON"}) {
    EXPECT_EQ(installed.find(name), std::string::npos) << name;
    EXPECT_NE(hooked.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace qsx
