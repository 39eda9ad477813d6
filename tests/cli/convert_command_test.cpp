// qsx convert end to end through the built binary, over a generated corpus:
// one manifest line per input with the status its kind allows, the files of a
// show, and a batch killed half-way that --resume finishes.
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  const auto r = Qsx({"convert", dir.File("in"), "-O", dir.File("out"), "-F",
                      "png,pdf,svg,txt,json", "-s", "64x48", "-p", "1,10", "-q"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // -q
  std::set<std::string> written;
  ListFiles(dir.File("out"), "", &written);
  EXPECT_EQ(written,
            (std::set<std::string>{
                "manifest.jsonl", "2001/talk/info.json", "2001/talk/slide-01.png",
                "2001/talk/slide-10.png", "2001/talk/slide-01.svg", "2001/talk/slide-10.svg",
                "2001/talk/slides.pdf", "2001/talk/text.txt", "2001/talk/text.json"}));
  const auto png = gdi::Image::ReadPng(dir.File("out/2001/talk/slide-10.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->Width(), 64);
  EXPECT_EQ(png->Height(), 48);
  const auto manifest = Manifest(dir.File("out/manifest.jsonl"));
  const json& line = manifest.at(dir.File("in/2001/talk.qsx"));
  EXPECT_EQ(line["status"], "ok");
  EXPECT_EQ(line["slides"], 10);
  EXPECT_EQ(line["outputs"].size(), 8u);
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
  const std::string binary = ReadFile(kReleaseQsx);
  ASSERT_FALSE(binary.empty());
  for (const char* name : {"QSX_TEST_HANG_ON", "QSX_TEST_ABORT_ON"}) {
    EXPECT_EQ(binary.find(name), std::string::npos) << name;
    EXPECT_NE(ReadFile(kQsx).find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace qsx
