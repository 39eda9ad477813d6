#include "cli/slide_jobs.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace qsx::cli {

int AvailableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
#else
  // Elsewhere the standard library counts them (MinGW's threads count the
  // processors of the process's affinity mask).
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#endif
}

#if defined(__linux__)
namespace {

// The first number in the file at `path` after `key` (the whole file when
// `key` is empty); nothing when there is none ("max" in a limit file).
std::optional<uint64_t> NumberIn(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!key.empty() && line.rfind(key, 0) != 0) continue;
    std::istringstream fields(line.substr(key.size()));
    uint64_t value = 0;
    if (fields >> value) return value;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace
#endif

std::optional<uint64_t> AvailableMemory() {
#if defined(__linux__)
  std::optional<uint64_t> available;
  if (const auto kib = NumberIn("/proc/meminfo", "MemAvailable:")) available = *kib * 1024;
  // A control group (version 2) with a limit: what is left of it.
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::string folder = "/sys/fs/cgroup" + line.substr(3);
    const auto limit = NumberIn(folder + "/memory.max", "");
    const auto used = NumberIn(folder + "/memory.current", "");
    if (limit && used) {
      const uint64_t left = *limit > *used ? *limit - *used : 0;
      available = available ? std::min(*available, left) : left;
    }
  }
  return available;
#else
  return std::nullopt;
#endif
}

uint64_t PngThreadBytes(int32_t width, int32_t height) {
  // The thread's image, and as much again for the slide-sized bitmap a slide's
  // background is drawn in; the PNG writer's buffers are a strip's, some
  // megabytes with its compressor, and the file it makes.
  const uint64_t image = 4 * static_cast<uint64_t>(std::max(width, 1)) *
                         static_cast<uint64_t>(std::max(height, 1));
  return 2 * image + (uint64_t{8} << 20);
}

int DefaultPngThreads(int cores, std::optional<uint64_t> available, int32_t width,
                      int32_t height) {
  cores = std::max(cores, 1);
  if (!available) return cores;
  // Three quarters of what is available, the rest left to everything else.
  const uint64_t usable = *available / 4 * 3;
  const uint64_t fit = usable / PngThreadBytes(width, height);
  return static_cast<int>(std::clamp<uint64_t>(fit, 1, static_cast<uint64_t>(cores)));
}

namespace {

void RunTask(const std::function<void(size_t)>& task, size_t index) {
  try {
    task(index);
  } catch (const std::exception&) {
    // A task reports its own failure to whoever gave it; the pool goes on.
  }
}

// The threads of one RunSlideJobs: the jobs, and the tasks that jobs hand
// out while they run.
class SlidePool {
 public:
  explicit SlidePool(size_t count) : count_(count) {}

  // The next job for the calling thread; nothing when none is left to start.
  std::optional<size_t> TakeJob() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || next_ >= count_) return std::nullopt;
    ++running_;
    return next_++;
  }

  void JobDone(bool failed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed) stop_ = true;
    if (--running_ == 0) changed_.notify_all();
  }

  // Runs `task` for 0 to count - 1 on the calling thread and on those
  // helping, and returns when all are done.
  void RunTasks(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) return;
    Group group{&task, count};
    std::unique_lock<std::mutex> lock(mutex_);
    groups_.push_back(&group);
    changed_.notify_all();
    while (group.next < group.count) RunOneOf(group, lock);
    // Its last tasks run elsewhere: meanwhile, the tasks of other jobs.
    while (group.done < group.count) {
      if (!groups_.empty()) {
        RunOneOf(*groups_.front(), lock);
      } else {
        changed_.wait(lock);
      }
    }
  }

  // Helps with the tasks of the jobs still running until none runs.
  void Help() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!groups_.empty()) {
        RunOneOf(*groups_.front(), lock);
        continue;
      }
      if (running_ == 0 && (stop_ || next_ >= count_)) return;
      changed_.wait(lock);
    }
  }

 private:
  struct Group {
    const std::function<void(size_t)>* task;
    size_t count;
    size_t next = 0;  // the next task to start
    size_t done = 0;  // tasks finished
  };

  // Starts the next task of `group` (which has one left), unlocked while it
  // runs. A group whose last task is started leaves the list.
  void RunOneOf(Group& group, std::unique_lock<std::mutex>& lock) {
    const size_t index = group.next++;
    if (group.next == group.count) groups_.erase(std::find(groups_.begin(), groups_.end(), &group));
    lock.unlock();
    RunTask(*group.task, index);
    lock.lock();
    if (++group.done == group.count) changed_.notify_all();
  }

  const size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;     // the next job to start
  size_t running_ = 0;  // jobs started and not finished
  bool stop_ = false;   // a job failed: no further one starts
  std::vector<Group*> groups_;  // groups with tasks not yet started, oldest first
};

}  // namespace

std::optional<SlideJobsFailure> RunSlideJobs(
    size_t count, int threads, const std::function<SlideJob(const TaskRunner& tasks)>& makeWorker) {
  SlidePool pool(count);
  std::mutex mutex;
  std::optional<SlideJobsFailure> failure;  // the lowest index that failed, under `mutex`
  const size_t size = count == 0 ? 1 : static_cast<size_t>(std::max(threads, 1));
  TaskRunner tasks;
  if (size > 1) {
    tasks = [&pool](size_t n, const std::function<void(size_t)>& task) { pool.RunTasks(n, task); };
  }

  const auto work = [&] {
    const SlideJob job = makeWorker(tasks);
    std::string error;
    while (const auto index = pool.TakeJob()) {
      error.clear();
      bool done = false;
      try {
        done = job(*index, error);
      } catch (const std::exception&) {
        error = "out of memory";
      }
      if (!done) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure || *index < failure->index) failure = SlideJobsFailure{*index, error};
      }
      pool.JobDone(!done);
    }
    pool.Help();
  };

  if (size <= 1) {
    work();
    return failure;
  }
  std::vector<std::thread> workers;
  workers.reserve(size - 1);
  try {
    for (size_t t = 1; t < size; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones there are do the work.
  }
  work();
  for (std::thread& w : workers) w.join();
  return failure;
}

TaskRunner ThreadTasks(int threads) {
  if (threads <= 1) return {};
  return [threads](size_t count, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
      for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) RunTask(task, i);
    };
    std::vector<std::thread> helpers;
    const size_t size = std::min(count, static_cast<size_t>(threads));
    try {
      for (size_t t = 1; t < size; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads: the calling one takes what is left.
    }
    work();
    for (std::thread& h : helpers) h.join();
  };
}

}  // namespace qsx::cli
