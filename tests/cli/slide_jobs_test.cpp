// The pool that qsx render draws slides on: every job once, the failure of
// the lowest index, and the tasks a job hands out run on the threads that
// have no job left.
#include "cli/slide_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qsx::cli {
namespace {

TEST(SlideJobs, EveryJobRunsOnceAndTheLowestFailureIsAnswered) {
  struct Case {
    const char* name;
    size_t count;
    int threads;
    std::set<size_t> failing;
  };
  const Case cases[] = {
      {"one thread", 20, 1, {}},          {"more threads than jobs", 3, 8, {}},
      {"many jobs", 200, 6, {}},          {"no jobs", 0, 4, {}},
      {"a failure", 50, 1, {7}},          {"failures on threads", 50, 5, {30, 9, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::atomic<int>> runs(c.count);
    const auto failure = RunSlideJobs(c.count, c.threads, [&](const TaskRunner&) -> SlideJob {
      return [&](size_t index, std::string& error) {
        ++runs[index];
        if (c.failing.count(index) == 0) return true;
        error = "job " + std::to_string(index);
        return false;
      };
    });
    if (c.failing.empty()) {
      EXPECT_FALSE(failure);
      for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    } else {
      ASSERT_TRUE(failure);
      // No job after a failure starts, so the lowest failing one ran.
      EXPECT_EQ(failure->index, *c.failing.begin());
      EXPECT_EQ(failure->error, "job " + std::to_string(*c.failing.begin()));
      for (size_t i = 0; i < c.count; ++i) EXPECT_LE(runs[i].load(), 1) << i;
    }
  }
}

TEST(SlideJobs, TasksOfAJobRunOnTheThreadsWithoutOne) {
  // Two jobs on six threads: each hands out 64 tasks; every task runs once,
  // and threads other than the job's own take part.
  std::mutex mutex;
  std::set<std::thread::id> taskThreads;
  std::vector<std::atomic<int>> done(2 * 64);
  const auto failure = RunSlideJobs(2, 6, [&](const TaskRunner& tasks) -> SlideJob {
    return [&, tasks](size_t index, std::string&) {
      EXPECT_TRUE(static_cast<bool>(tasks));
      if (!tasks) return false;
      const std::thread::id own = std::this_thread::get_id();
      std::atomic<int> elsewhere{0};
      tasks(64, [&](size_t t) {
        ++done[index * 64 + t];
        if (std::this_thread::get_id() != own) ++elsewhere;
        std::lock_guard<std::mutex> lock(mutex);
        taskThreads.insert(std::this_thread::get_id());
        // Long enough that the helpers wake for some.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
      return elsewhere.load() > 0;
    };
  });
  EXPECT_FALSE(failure);
  for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].load(), 1) << i;
  EXPECT_GT(taskThreads.size(), 2u);
}

TEST(SlideJobs, OneThreadHasNoTaskRunnerAndThreadTasksRunsEveryTask) {
  RunSlideJobs(1, 1, [](const TaskRunner& tasks) -> SlideJob {
    EXPECT_FALSE(static_cast<bool>(tasks));  // the writer then runs its tasks itself
    return [](size_t, std::string&) { return true; };
  });
  EXPECT_FALSE(static_cast<bool>(ThreadTasks(1)));
  for (int threads : {2, 7}) {
    std::vector<std::atomic<int>> runs(33);
    ThreadTasks(threads)(runs.size(), [&](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " " << i;
  }
}

TEST(SlideJobs, TheDefaultThreadsForPngFitTheMemoryAvailable) {
  const uint64_t slide4000 = PngThreadBytes(4000, 3000);
  EXPECT_GT(slide4000, uint64_t{2} * 4000 * 3000 * 4);  // two slide-sized bitmaps and more
  struct Case {
    const char* name;
    int cores;
    std::optional<uint64_t> available;
    int32_t width, height;
    int threads;
  };
  const Case cases[] = {
      {"memory unknown", 15, std::nullopt, 4000, 3000, 15},
      {"plenty", 15, uint64_t{64} << 30, 4000, 3000, 15},
      {"room for four", 15, slide4000 * 4 / 3 * 4 + 1000, 4000, 3000, 4},
      {"room for none: still one", 15, uint64_t{1} << 20, 4000, 3000, 1},
      {"small slides", 8, uint64_t{1} << 30, 1024, 768, 8},
      {"one core", 1, uint64_t{64} << 30, 1024, 768, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultPngThreads(c.cores, c.available, c.width, c.height), c.threads) << c.name;
  // What this machine says is a number, and the default at least one thread.
  const auto available = AvailableMemory();
  ASSERT_TRUE(available);
  EXPECT_GT(*available, 0u);
  EXPECT_GE(DefaultPngThreads(AvailableCores(), available, 4000, 3000), 1);
}

}  // namespace
}  // namespace qsx::cli
