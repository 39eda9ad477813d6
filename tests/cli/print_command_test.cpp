#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/printing/test_printer.h"
#include "support/show_builder.h"

extern char** environ;

namespace qsx {
namespace {

namespace fs = std::filesystem;
using test::ReadPdfPages;
using test::ShowBuilder;
using test::Slide;
using test::TempDir;
using test::TestPrinter;

const std::string kQsx = std::string(QSX_BINARY_DIR) + "/qsx";

struct QsxRun {
  int exitCode = -1;  // -1: killed or did not start
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const { return Lines(out); }
  std::vector<std::string> ErrLines() const { return Lines(err); }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Runs qsx with `args` and the environment variables `env` on top of this
// process's own (less any QSX_PRINTER / QSX_PRINT_PDF of the developer's).
// `onOutput` sees the output so far and the child's pid whenever it grows.
QsxRun RunQsx(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::function<void(const std::string&, pid_t)>& onOutput = nullptr,
              std::chrono::seconds timeout = std::chrono::seconds(60)) {
  QsxRun run;
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "QSX_PRINTER=", 12) == 0 || std::strncmp(*e, "QSX_PRINT_PDF=", 14) == 0)
      continue;
    envStrings.emplace_back(*e);
  }
  for (const auto& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(kQsx.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(kQsx.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid < 0) return run;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        if (i == 0 && onOutput) onOutput(run.out, pid);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!killed && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

std::string WriteShow(const TempDir& dir, int slides) {
  ShowBuilder show;
  // Each slide one entry that draws nothing, and its end.
  for (int i = 0; i < slides; ++i) show.AddSlide(Slide().Entry(kEntryKind3));
  return dir.Write("show.qsx", show.Build());
}

std::vector<std::string> StatusLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back("Now Printing Page " + std::to_string(i) + " of " + std::to_string(count));
  return lines;
}

class PrintCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { printer_ = new TestPrinter(); }
  static void TearDownTestSuite() {
    delete printer_;
    printer_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(printer_->Ok()) << printer_->Error();
    jobsBefore_ = printer_->Jobs().size();
  }
  std::vector<TestPrinter::Job> NewJobs() const {
    auto jobs = printer_->Jobs();
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(jobsBefore_));
    return jobs;
  }

  static TestPrinter* printer_;
  size_t jobsBefore_ = 0;
  TempDir dir_;
};
TestPrinter* PrintCommand::printer_ = nullptr;

TEST_F(PrintCommand, PrintsEverySlideAsAJobOfItsOwnAndShowsTheProgress) {
  const std::string show = WriteShow(dir_, 3);
  const QsxRun run = RunQsx({"print", show, "-P", printer_->Uri()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.OutLines(), StatusLines(3));
  EXPECT_EQ(run.err, "");
  const auto jobs = NewJobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& job : jobs) {
    EXPECT_EQ(job.name, "The Viewer file ");
    const auto pages = ReadPdfPages(job.file);
    ASSERT_EQ(pages.size(), 1u) << job.file;
    EXPECT_NEAR(pages[0].width, 576, 0.01);
    EXPECT_NEAR(pages[0].height, 756, 0.01);
  }
}

TEST_F(PrintCommand, WritesAPdfFilePerSlide) {
  const std::string show = WriteShow(dir_, 2);
  const std::string pattern = dir_.File("out-%d.pdf");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"print", show, "-o", pattern},
        std::vector<std::string>{"print", show}}) {
    for (int n = 1; n <= 2; ++n) fs::remove(dir_.File("out-" + std::to_string(n) + ".pdf"));
    // Without -o the pattern comes from the environment.
    const QsxRun run = RunQsx(args, {"QSX_PRINT_PDF=" + pattern});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.OutLines(), StatusLines(2));
    for (int n = 1; n <= 2; ++n)
      EXPECT_EQ(ReadPdfPages(dir_.File("out-" + std::to_string(n) + ".pdf")).size(), 1u) << n;
  }
  EXPECT_TRUE(NewJobs().empty());
}

TEST_F(PrintCommand, CtrlCDuringTheWaitBeforePage2Of5PrintsPages1And2) {
  const std::string show = WriteShow(dir_, 5);
  bool sent = false;
  const QsxRun run =
      RunQsx({"print", show, "-P", printer_->Uri()}, {}, [&](const std::string& out, pid_t pid) {
        if (!sent && out.find("Page 2 of 5\n") != std::string::npos) {
          sent = true;
          // Well inside the half second before page 2 is printed.
          usleep(100 * 1000);
          kill(pid, SIGINT);
        }
      });
  EXPECT_TRUE(sent);
  EXPECT_EQ(run.exitCode, 130) << run.err;
  const auto all = StatusLines(5);
  EXPECT_EQ(run.OutLines(), std::vector<std::string>(all.begin(), all.begin() + 2));
  EXPECT_EQ(NewJobs().size(), 2u);
}

TEST_F(PrintCommand, ACancelledPrintDialogPrintsNothing) {
  const std::string show = WriteShow(dir_, 2);
  const QsxRun run = RunQsx({"print", show}, {"QSX_PRINTER=cancel"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");  // no status dialog, so no progress
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(NewJobs().empty());
}

TEST_F(PrintCommand, DestinationsThatCannotPrintFailWithOneLine) {
  const std::string show = WriteShow(dir_, 2);
  TestPrinter rasterOnly("image/pwg-raster");
  ASSERT_TRUE(rasterOnly.Ok()) << rasterOnly.Error();
  std::string gone;
  {
    TestPrinter other;
    ASSERT_TRUE(other.Ok()) << other.Error();
    gone = other.Uri();
  }
  for (const std::string& destination :
       {std::string("qsx-no-such-queue"), gone, rasterOnly.Uri()}) {
    SCOPED_TRACE(destination);
    const QsxRun run = RunQsx({"print", show, "-P", destination});
    EXPECT_NE(run.exitCode, 0);
    const auto lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("qsx: " + destination + ": ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), ("qsx: " + destination + ": ").size());
  }
  EXPECT_TRUE(NewJobs().empty());
}

TEST_F(PrintCommand, WithoutACupsServerTheMessageSaysSo) {
  const std::string show = WriteShow(dir_, 1);
  // A scheduler socket where none listens, and a home without lpoptions.
  const std::vector<std::string> noCups = {"CUPS_SERVER=" + dir_.File("no-cups.sock"),
                                           "HOME=" + dir_.File("home")};
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"print", show}, "qsx: default: no CUPS server is running; give -P or -o"},
      {{"print", show, "-P", "default"}, "qsx: default: no CUPS server is running; give -P or -o"},
      {{"print", show, "-P", "qsx-queue"}, "qsx: qsx-queue: no CUPS server is running"},
  };
  for (const auto& c : cases) {
    const QsxRun run = RunQsx(c.args, noCups);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.ErrLines(), std::vector<std::string>{c.line});
  }
}

TEST_F(PrintCommand, UsageAndLoadErrors) {
  const std::string show = WriteShow(dir_, 1);
  const std::string notAShow = dir_.Write("note.qsx", test::Bytes(64, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"print"}, 2},
      {{"print", show, "-P", printer_->Uri(), "-o", dir_.File("x-%d.pdf")}, 2},
      {{"print", show, "-P"}, 2},
      {{"print", show, "-P", ""}, 2},
      {{"print", notAShow, "-P", printer_->Uri()}, 1},
      {{"print", dir_.File("missing.qsx"), "-P", printer_->Uri()}, 1},
  };
  for (const auto& c : cases) {
    const QsxRun run = RunQsx(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.size() << " " << run.err;
    EXPECT_NE(run.err, "");
  }
  EXPECT_TRUE(NewJobs().empty());
}

}  // namespace
}  // namespace qsx
