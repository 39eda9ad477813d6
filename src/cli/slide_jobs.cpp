/*
 * Runs numbered jobs on several threads and reports the lowest index that failed. The threads
 * share a counter that hands out indices and a flag that ends the handing out after a failure.
 */
#include "cli/slide_jobs.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qsx::cli {

// Counts the cores this process may run on, not those of the machine. The result is at least 1,
// even when the count can't be had.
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

std::optional<SlideJobsFailure> RunSlideJobs(size_t count, int threads,
                                             const std::function<SlideJob()>& makeWorker) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::optional<SlideJobsFailure> failure;  // the lowest index that failed, under `mutex`

  const auto work = [&] {
    // Each thread makes its own job, so `makeWorker` may be called from several threads at once.
    const SlideJob job = makeWorker();
    std::string error;
    while (!stop.load(std::memory_order_relaxed)) {
      const size_t index = next.fetch_add(1);
      if (index >= count) break;
      error.clear();
      bool done = false;
      try {
        done = job(index, error);
      } catch (const std::exception&) {
        error = "out of memory";
      }
      if (done) continue;
      stop.store(true, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex);
      // Jobs already taken still finish after a stop. If 5 fails first and 3 fails later, 3 is
      // reported.
      if (!failure || index < failure->index) failure = SlideJobsFailure{index, error};
    }
  };

  // Eight threads for three jobs give 3; zero threads or zero jobs give 1.
  const size_t pool = std::min<size_t>(std::max(threads, 1), std::max<size_t>(count, 1));
  if (pool <= 1) {
    work();
    return failure;
  }
  std::vector<std::thread> workers;
  workers.reserve(pool - 1);
  try {
    for (size_t t = 1; t < pool; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones there are do the work.
  }
  work();
  // The threads use this function's locals by reference, so all must end before it returns.
  for (std::thread& w : workers) w.join();
  return failure;
}

}  // namespace qsx::cli
