// Worker processes: how they end, their limits, and a pool that is stopped.
#include "cli/convert/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "support/show_builder.h"

namespace qsx::cli {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

WorkerJob Shell(const std::string& script, std::chrono::milliseconds timeout = 0ms,
                uint64_t memory = 0) {
  return {{"/bin/sh", "-c", script}, timeout, memory};
}

// Runs the jobs; answers the outcomes by job number.
std::map<size_t, WorkerOutcome> RunAll(const std::vector<WorkerJob>& jobs, int slots,
                                       const volatile std::sig_atomic_t* stop = nullptr,
                                       const std::function<void()>& onDone = {}) {
  std::map<size_t, WorkerOutcome> outcomes;
  size_t next = 0;
  WorkerPool(slots).Run(
      [&]() -> std::optional<std::pair<WorkerPool::Tag, WorkerJob>> {
        if (next >= jobs.size()) return std::nullopt;
        const size_t i = next++;
        return std::make_pair(i, jobs[i]);
      },
      [&](WorkerPool::Tag tag, const WorkerOutcome& outcome) {
        outcomes[tag] = outcome;
        if (onDone) onDone();
      },
      stop);
  return outcomes;
}

// A process that has ended: gone, or a zombie nobody has reaped yet.
// Whether the process whose id `pidFile` holds is gone (or a zombie). A killed
// process takes a moment to be gone, longer on a busy machine: the answer is
// looked for again until `patience` has passed.
bool Ended(const std::string& pidFile, std::chrono::milliseconds patience = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    std::ifstream in(pidFile);
    std::string pid;
    in >> pid;
    if (!pid.empty()) {
      std::ifstream stat("/proc/" + pid + "/stat");
      if (!stat) return true;
      std::string line;
      std::getline(stat, line);
      const size_t paren = line.rfind(')');
      if (paren != std::string::npos && line.compare(paren + 2, 1, "Z") == 0) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

TEST(ConvertWorkerPool, HowWorkersEnd) {
  using Kind = WorkerOutcome::Kind;
  const std::vector<WorkerJob> jobs = {
      Shell("echo report; echo said >&2; exit 3"),
      Shell("echo before; kill -ABRT $$"),
      Shell("exec sleep 30", 200ms),
      {{"/nonexistent/qsx"}, 0ms, 0},
      // More output than the pipe holds, and an error tail longer than is kept.
      Shell("head -c 200000 /dev/zero | tr '\\0' o; head -c 10000 /dev/zero | tr '\\0' e >&2"),
  };
  const auto outcomes = RunAll(jobs, 2);
  ASSERT_EQ(outcomes.size(), jobs.size());

  EXPECT_EQ(outcomes.at(0).kind, Kind::kExited);
  EXPECT_EQ(outcomes.at(0).exitCode, 3);
  EXPECT_EQ(outcomes.at(0).out, "report\n");
  EXPECT_EQ(outcomes.at(0).errTail, "said\n");

  EXPECT_EQ(outcomes.at(1).kind, Kind::kSignalled);
  EXPECT_EQ(outcomes.at(1).signal, SIGABRT);
  EXPECT_EQ(outcomes.at(1).out, "before\n");

  EXPECT_EQ(outcomes.at(2).kind, Kind::kTimedOut);
  EXPECT_GE(outcomes.at(2).elapsed, 200ms);

  EXPECT_EQ(outcomes.at(3).kind, Kind::kExited);
  EXPECT_EQ(outcomes.at(3).exitCode, 127);
  EXPECT_EQ(outcomes.at(3).errTail, "qsx: cannot start the worker: No such file or directory\n");

  EXPECT_EQ(outcomes.at(4).kind, Kind::kExited);
  EXPECT_EQ(outcomes.at(4).out, std::string(200000, 'o'));
  EXPECT_EQ(outcomes.at(4).errTail, std::string(WorkerPool::kMaxErrTail, 'e'));
}

TEST(ConvertWorkerPool, MemoryLimitIsTheWorkersAddressSpace) {
  // The shell holds 64 MB of text in a variable: fine without a limit, refused within 32 MiB.
  const std::string script = "x=$(head -c 64000000 /dev/zero | tr '\\0' x); echo ${#x}";
  const auto outcomes = RunAll({Shell(script), Shell(script, 0ms, 32ull << 20)}, 2);
  EXPECT_EQ(outcomes.at(0).exitCode, 0);
  EXPECT_EQ(outcomes.at(0).out, "64000000\n");
  const WorkerOutcome& limited = outcomes.at(1);
  EXPECT_TRUE(limited.kind != WorkerOutcome::Kind::kExited || limited.exitCode != 0) << limited.out;
  EXPECT_NE(limited.out, "64000000\n");
}

TEST(ConvertWorkerPool, TimeoutKillsWhatTheWorkerStarted) {
  TempDir dir;
  const std::string child = dir.File("child.pid");
  // A second is long enough for the shell to start its child on a busy machine.
  const auto outcomes = RunAll({Shell("sleep 30 & echo $! > " + child + "; wait", 1000ms)}, 1);
  EXPECT_EQ(outcomes.at(0).kind, WorkerOutcome::Kind::kTimedOut);
  EXPECT_TRUE(Ended(child));
}

TEST(ConvertWorkerPool, StoppingKillsRunningWorkersAndStartsNoMore) {
  TempDir dir;
  volatile std::sig_atomic_t stop = 0;
  std::vector<WorkerJob> jobs = {Shell("exit 0")};
  for (int i = 0; i < 3; ++i) {
    jobs.push_back(Shell("echo $$ > " + dir.File(std::to_string(i) + ".pid") + "; exec sleep 30"));
  }
  jobs.push_back(Shell("touch " + dir.File("never")));
  // The first job ends at once; stop when the three sleepers have started.
  const auto outcomes = RunAll(jobs, 4, &stop, [&] {
    for (int tries = 0; tries < 500; ++tries) {
      if (access(dir.File("2.pid").c_str(), F_OK) == 0) break;
      usleep(10000);
    }
    usleep(50000);
    stop = 1;
  });
  EXPECT_EQ(outcomes.size(), 1u);  // the killed ones are not reported
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Ended(dir.File(std::to_string(i) + ".pid"))) << i;
  EXPECT_NE(access(dir.File("never").c_str(), F_OK), 0);
}

TEST(ConvertWorkerPool, NoMoreThanItsSlotsAtOnce) {
  TempDir dir;
  // Each job counts the others running beside it through files in the folder.
  const std::string script = "touch " + dir.Path() + "/run.$$; sleep 0.3; ls " + dir.Path() +
                             " | grep -c '^run' ; rm " + dir.Path() + "/run.$$";
  const auto outcomes = RunAll(std::vector<WorkerJob>(6, Shell(script)), 2);
  ASSERT_EQ(outcomes.size(), 6u);
  for (const auto& [tag, outcome] : outcomes) {
    EXPECT_EQ(outcome.exitCode, 0) << tag;
    EXPECT_LE(std::stoi(outcome.out), 2) << tag;
  }
}

}  // namespace
}  // namespace qsx::cli
