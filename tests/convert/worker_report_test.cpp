// How the end of a worker becomes the status and error line of its show.
#include "cli/convert/worker_report.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qsx::cli {
namespace {

// Checks how a worker's end and its output become a manifest entry. Exited() and Ended() build
// outcomes by hand, so no process is started. The first test sends a report through
// WorkerReportLine() and ParseWorkerReport(); the second gives JudgeWorker() a table of outcomes
// and compares the status, error, slides and outputs it leaves in the entry, and its answer
// whether the failure may pass.
WorkerOutcome Exited(int code, std::string out, std::string err = {}) {
  WorkerOutcome o;
  o.kind = WorkerOutcome::Kind::kExited;
  o.exitCode = code;
  o.out = std::move(out);
  o.errTail = std::move(err);
  return o;
}

// The start error is set for every kind, yet just the kCannotStart row expects it in its message,
// so the other rows also show that it is left out there.
WorkerOutcome Ended(WorkerOutcome::Kind kind, int signal = 0, std::string err = {}) {
  WorkerOutcome o;
  o.kind = kind;
  o.signal = signal;
  o.errTail = std::move(err);
  o.error = "Resource temporarily unavailable";
  return o;
}

TEST(ConvertWorkerReport, LineReadsBack) {
  WorkerReport r;
  r.status = ShowStatus::kProblems;
  r.slides = 7;
  r.problems = 17;
  r.outputs = {"slide-1.png", "info.json"};
  r.error = "17 problems";
  // The report is found although other output comes before it and an empty line after it.
  auto back = ParseWorkerReport("progress noise\n" + WorkerReportLine(r) + "\n\n");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, r.status);
  EXPECT_EQ(back->slides, 7);
  EXPECT_EQ(back->problems, 17);
  EXPECT_EQ(back->outputs, r.outputs);
  EXPECT_EQ(back->error, r.error);
  EXPECT_FALSE(back->mayPass);
  r.status = ShowStatus::kFailed;
  r.mayPass = true;
  back = ParseWorkerReport(WorkerReportLine(r));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->mayPass);
  // Only a failure may pass; a worker cannot claim the batch's own verdicts.
  EXPECT_FALSE(ParseWorkerReport(R"({"status":"ok","retry":true})")->mayPass);
  EXPECT_FALSE(ParseWorkerReport(R"({"status":"timeout"})"));
  EXPECT_FALSE(ParseWorkerReport(R"({"status":"crashed"})"));
  EXPECT_FALSE(ParseWorkerReport(""));
}

TEST(ConvertWorkerReport, Verdicts) {
  // These numbers come back in the messages: 2.5 as "2.5 s", and 256 << 20 bytes, which is
  // 268435456, as "256 MiB".
  const WorkerLimits limits{2.5, 256ull << 20};
  const std::string ok = R"({"status":"ok","slides":3,"problems":0,"outputs":["slide-1.png"]})";
  const std::string failed = R"({"status":"failed","error":"not a show file"})";
  // The retry key of a report is what the parser hands on as mayPass.
  const std::string full =
      R"({"status":"failed","error":"slide-1.png: No space left on device","retry":true})";
  // A readable report decides the status of the rows that exit with 0 or 1, and without one the
  // show counts as crashed. If a failed report has no error text, the last line of stderr stands
  // in: "noise" is passed over for "qsx: x: cannot read x". Rows that leave out the last two
  // fields expect no retry.
  struct Case {
    const char* name;
    WorkerOutcome outcome;
    ShowStatus status;
    std::string error;
    int32_t slides;
    bool mayPass = false;
    bool retryTimeouts = false;
  } cases[] = {
      {"ok", Exited(0, ok + "\n"), ShowStatus::kOk, "", 3},
      {"failed by its report", Exited(1, failed, "qsx: x: not a show file\n"), ShowStatus::kFailed,
       "not a show file", 0},
      {"failed, the error from stderr",
       Exited(1, R"({"status":"failed"})", "noise\nqsx: x: cannot read x\n"), ShowStatus::kFailed,
       "qsx: x: cannot read x", 0},
      {"out of memory", Exited(kWorkerExitOutOfMemory, ""), ShowStatus::kFailed,
       "needs more than the 256 MiB of memory it was given (--memory)", 0},
      {"no report", Exited(0, "half a li"), ShowStatus::kCrashed,
       "the worker ended with status 0 and no result", 0},
      {"exec failed", Exited(127, "", "qsx: cannot start the worker: No such file or directory\n"),
       ShowStatus::kCrashed,
       "the worker ended with status 127 and no result: qsx: cannot start the worker: No such "
       "file or directory",
       0},
      {"abort", Ended(WorkerOutcome::Kind::kSignalled, SIGABRT, "qsx: aborting on purpose\n"),
       ShowStatus::kCrashed, "the worker ended by signal 6 (Aborted): qsx: aborting on purpose", 0},
      {"segfault", Ended(WorkerOutcome::Kind::kSignalled, SIGSEGV), ShowStatus::kCrashed,
       "the worker ended by signal 11 (Segmentation fault)", 0},
      {"timeout", Ended(WorkerOutcome::Kind::kTimedOut, SIGKILL), ShowStatus::kTimeout,
       "stopped after 2.5 s (--timeout)", 0},
      {"fork failed", Ended(WorkerOutcome::Kind::kCannotStart), ShowStatus::kFailed,
       "cannot start the worker: Resource temporarily unavailable", 0},
      {"a full disk may pass", Exited(1, full), ShowStatus::kFailed,
       "slide-1.png: No space left on device", 0, true},
      {"a timeout may, under --retry-timeouts", Ended(WorkerOutcome::Kind::kTimedOut, SIGKILL),
       ShowStatus::kTimeout, "stopped after 2.5 s (--timeout)", 0, true, true},
      {"a crash never", Ended(WorkerOutcome::Kind::kSignalled, SIGSEGV), ShowStatus::kCrashed,
       "the worker ended by signal 11 (Segmentation fault)", 0, false, true},
  };
  for (const Case& c : cases) {
    ManifestEntry entry;
    // A leftover from an earlier attempt: it must be replaced on success and cleared on failure.
    entry.outputs = {"stale"};
    WorkerLimits caseLimits = limits;
    // The two timeout rows differ in this flag alone, and the answer turns from false to true with
    // it; the crash row sets it too and still gets false.
    caseLimits.retryTimeouts = c.retryTimeouts;
    EXPECT_EQ(JudgeWorker(c.outcome, caseLimits, "sub/show", &entry), c.mayPass) << c.name;
    EXPECT_EQ(entry.status, c.status) << c.name;
    EXPECT_EQ(entry.error, c.error) << c.name;
    EXPECT_EQ(entry.slides, c.slides) << c.name;
    if (c.status == ShowStatus::kOk) {
      // A worker names its outputs relative to its show's folder, and the entry puts that folder
      // in front: "slide-1.png" becomes "sub/show/slide-1.png".
      EXPECT_EQ(entry.outputs, std::vector<std::string>{"sub/show/slide-1.png"}) << c.name;
    } else {
      EXPECT_TRUE(entry.outputs.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace qsx::cli
