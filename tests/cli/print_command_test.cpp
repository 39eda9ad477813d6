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
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/printing/test_printer.h"
#include "support/run_command.h"
#include "support/show_builder.h"

// POSIX leaves it to the program to declare this variable.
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

// "The default destination" is never one of the machine's printers here, nor
// in the qsx processes the tests start (they have this process's environment).
const bool kOffTheScheduler = test::KeepOffThePrintScheduler();

struct QsxRun {
  // RunQsx changes this only after a normal exit, so a test that expects 0, 1, 2 or 130 also fails
  // on a timeout, a crash by signal or a failed start.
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
  // The two variables are dropped so that a developer's own settings cannot redirect a print. They
  // are compared with the = sign included, so a longer name that merely begins the same is kept.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "QSX_PRINTER=", 12) == 0 || std::strncmp(*e, "QSX_PRINT_PDF=", 14) == 0)
      continue;
    envStrings.emplace_back(*e);
  }
  for (const auto& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  // envp holds pointers into envStrings, so this loop may start only when that vector is complete:
  // a later push_back could move the strings and leave the pointers dangling.
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(kQsx.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2], err[2];
  // With O_CLOEXEC all four pipe ends vanish from the child at execve. The copies made by dup2 do
  // not inherit the flag, so qsx keeps just descriptors 0, 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    // Standard input is the null device, so a read in qsx meets the end of file at once and cannot
    // hang the test.
    if (devnull >= 0) dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(kQsx.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  // The parent must drop its write ends, or read would never report the end of the output and the
  // loop below would run into the timeout.
  close(out[1]);
  close(err[1]);
  if (pid < 0) return run;

  // One deadline covers the whole run. Each pass works out what is left of it, so a child that
  // keeps writing cannot extend its time.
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
    // A timeout or an interrupted poll leads back to the deadline check, which decides whether to
    // go on.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        // The callback gets all of stdout so far, not the new piece, so a line split across two
        // reads is still found whole. Reading stops while it runs.
        if (i == 0 && onOutput) onOutput(run.out, pid);
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, and the cleanup after the loop then knows that this one
        // is already closed.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  // Waits also after SIGKILL, so that no zombie process stays behind.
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

// The printer is made once for the whole suite, while GoogleTest builds a new fixture object, and
// with it a new folder and a new count, for every test.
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
    // Relies on the printer appending new jobs at the end. With 3 jobs before the test and 5 now,
    // the first 3 go and 2 are left.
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
    // PDF sizes are in points of 1/72 inch, so a page is 8 by 10.5 inches.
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
    // Without this the second round could pass on the files of the first.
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

TEST_F(PrintCommand, CtrlCStopsTheRunAfterThePageBeingPrinted) {
  // No one sees the status dialog of qsx print, so no page waits under it:
  // Ctrl-C, sent as soon as page 2 is named, finds that page (or, on a busy
  // machine, one soon after it) being printed. It is finished, no later one is
  // begun: every page named is a job, and the run ends well before the last.
  const std::string show = WriteShow(dir_, 9);
  bool sent = false;
  const QsxRun run =
      RunQsx({"print", show, "-P", printer_->Uri()}, {}, [&](const std::string& out, pid_t pid) {
        if (!sent && out.find("Page 2 of 9\n") != std::string::npos) {
          sent = true;
          kill(pid, SIGINT);
        }
      });
  EXPECT_TRUE(sent);
  EXPECT_EQ(run.exitCode, 130) << run.err;
  const auto lines = run.OutLines();
  const auto all = StatusLines(9);
  ASSERT_GE(lines.size(), 2u);
  ASSERT_LT(lines.size(), 9u);
  EXPECT_EQ(lines, std::vector<std::string>(all.begin(), all.begin() + lines.size()));
  EXPECT_EQ(NewJobs().size(), lines.size());
}

TEST_F(PrintCommand, EachJobHasTheTitleAsked) {
  const std::string show = WriteShow(dir_, 2);
  const QsxRun run = RunQsx({"print", show, "-P", printer_->Uri(), "--title", "Tour, part 2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto jobs = NewJobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) EXPECT_EQ(job.name, "Tour, part 2");
  EXPECT_EQ(RunQsx({"print", show, "-P", printer_->Uri(), "--title", ""}).exitCode, 2);
}

TEST_F(PrintCommand, PrintersThatTakeNoPdfGetRasterOrPostScript) {
  const std::string show = WriteShow(dir_, 2);
  struct Case {
    const char* formats;
    const char* start;  // what each job file begins with
  };
  for (const Case& c : {Case{"image/pwg-raster", "RaS2"}, Case{"application/postscript", "%!PS"}}) {
    SCOPED_TRACE(c.formats);
    TestPrinter printer(c.formats);
    ASSERT_TRUE(printer.Ok()) << printer.Error();
    const QsxRun run = RunQsx({"print", show, "-P", printer.Uri()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.OutLines(), StatusLines(2));
    const auto jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    for (const auto& job : jobs) {
      std::ifstream in(job.file, std::ios::binary);
      std::string head(4, '\0');
      in.read(head.data(), 4);
      EXPECT_EQ(head, c.start) << job.file;
    }
  }
}

// The lines a terminal shows for `written`: a carriage return goes back to
// the start of the line, ESC [ K clears the rest of it, and characters are
// written over what is there.
std::vector<std::string> TerminalLines(const std::string& written) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t at = 0; at < written.size(); ++at) {
    const char c = written[at];
    std::string& line = lines.back();
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (written.compare(at, 3, "\033[K") == 0) {
      line.resize(std::min(line.size(), column));
      at += 2;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(PrintCommand, StatusLinesKeepOffTheProgressLine) {
  // The status lines go to standard output, unless it is the terminal the
  // progress line stands on; -q silences both.
  const std::string show = WriteShow(dir_, 3);
  const std::string pattern = dir_.File("t-%d.pdf");
  struct Case {
    const char* what;
    test::RunOptions options;
    bool quiet;
    const char* out;  // standard output as written
    bool linesOnTerminal;
  };
  const std::string lines =
      "Now Printing Page 1 of 3\nNow Printing Page 2 of 3\n"
      "Now Printing Page 3 of 3\n";
  const Case cases[] = {
      {"pipes", {}, false, lines.c_str(), false},
      {"progress on the terminal, output to a pipe",
       {.stderrTerminal = true},
       false,
       lines.c_str(),
       false},
      {"both on the terminal", {.sharedTerminal = true}, false, "", true},
      {"quiet on the terminal", {.sharedTerminal = true}, true, "", false},
      {"quiet to pipes", {}, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"print", show, "-o", pattern};
    if (c.quiet) args.push_back("-q");
    const auto run = test::RunCommand(kQsx, args, c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    // On the terminal the progress line is cleared before each status line,
    // which stands on a line of its own.
    const std::vector<std::string> seen = TerminalLines(run.err);
    if (c.linesOnTerminal) {
      std::vector<std::string> status;
      for (const auto& line : seen)
        if (line.rfind("Now Printing", 0) == 0) status.push_back(line);
      EXPECT_EQ(status, StatusLines(3)) << run.err;
      for (const auto& line : seen)
        EXPECT_TRUE(line.rfind("Now Printing", 0) == 0 || line.rfind("slide ", 0) == 0) << line;
    } else if (c.quiet) {
      EXPECT_EQ(run.err, "");
    } else {
      for (const auto& line : seen) EXPECT_EQ(line.find("Now Printing"), std::string::npos);
    }
  }
}

TEST_F(PrintCommand, ACancelledPrintDialogPrintsNothing) {
  const std::string show = WriteShow(dir_, 2);
  const QsxRun run = RunQsx({"print", show}, {"QSX_PRINTER=cancel"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Cancelling is not an error: the exit code is 0 and both streams stay empty.
  EXPECT_EQ(run.out, "");  // no status dialog, so no progress
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(NewJobs().empty());
}

TEST_F(PrintCommand, DestinationsThatCannotPrintFailWithOneLine) {
  const std::string show = WriteShow(dir_, 2);
  TestPrinter unknown("application/x-qsx-test");
  ASSERT_TRUE(unknown.Ok()) << unknown.Error();
  std::string gone;
  {
    TestPrinter other;
    ASSERT_TRUE(other.Ok()) << other.Error();
    gone = other.Uri();
  }
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the one line, or its start when it ends with ": "
  };
  const Case cases[] = {
      // No scheduler runs here (CUPS_SERVER names a port where nothing
      // listens): a queue cannot be had, and the message says why.
      {{"-P", "qsx-no-such-queue"}, "qsx: qsx-no-such-queue: no CUPS server is running"},
      {{"-P", gone}, "qsx: " + gone + ": "},
      {{"-P", unknown.Uri()},
       "qsx: " + unknown.Uri() +
           ": the printer takes none of application/pdf, image/pwg-raster and "
           "application/postscript, only application/x-qsx-test"},
      // Told nowhere, or told the default destination: the way out is named.
      {{}, "qsx: default: no CUPS server is running; give -P or -o"},
      {{"-P", "default"}, "qsx: default: no CUPS server is running; give -P or -o"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"print", show};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const QsxRun run = RunQsx(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");  // refused before the first page
    const auto lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    if (c.line.size() > 2 && c.line.compare(c.line.size() - 2, 2, ": ") == 0) {
      EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
      EXPECT_GT(lines[0].size(), c.line.size());
    } else {
      EXPECT_EQ(lines[0], c.line);
    }
  }
  EXPECT_TRUE(NewJobs().empty());
  EXPECT_TRUE(unknown.Jobs().empty());
}

TEST_F(PrintCommand, UsageAndLoadErrors) {
  const std::string show = WriteShow(dir_, 1);
  const std::string notAShow = dir_.Write("note.qsx", test::Bytes(64, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // A wrong command line gives 2, a file that cannot be loaded gives 1. In the last two cases the
  // printer is a good one, so the failure can only come from the show.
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
