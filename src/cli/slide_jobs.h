// Slides drawn on a pool of threads: each thread gets a worker of its own
// (its image, device context and slide drawer) and takes the next slide in
// order until none is left or one fails.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qsx::cli {

// The threads this process may run on (its CPU affinity), at least 1.
int AvailableCores();

// Does job `index`; false with `error` set when it fails.
using SlideJob = std::function<bool(size_t index, std::string& error)>;

struct SlideJobsFailure {
  size_t index = 0;
  std::string error;
};

// Runs jobs 0 to count - 1 on min(threads, count) threads, each thread with
// the job `makeWorker` gives it (called once per thread, on that thread), the
// jobs handed out in order. After a failure no further job is started; the
// answer is the failure of the lowest index, or nothing when all succeeded.
// With one thread the jobs run in order on the calling thread.
std::optional<SlideJobsFailure> RunSlideJobs(size_t count, int threads,
                                             const std::function<SlideJob()>& makeWorker);

}  // namespace qsx::cli
