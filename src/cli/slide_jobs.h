// Slides drawn on a pool of threads: each thread gets a worker of its own
// (its image, device context and slide drawer) and takes the next slide in
// order until none is left or one fails. A thread without a slide helps the
// others: a job hands it tasks (the strips of a slide's PNG) and waits for
// them, so one large slide is written on every thread of the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qsx::cli {

// The threads this process may run on (its CPU affinity), at least 1.
int AvailableCores();

// Bytes of memory this process may still take: the system's available memory
// (MemAvailable), or less where its control group's limit leaves less;
// nothing when neither can be read.
std::optional<uint64_t> AvailableMemory();

// The threads to draw PNG slides of `width` x `height` pixels on when -j is
// not given: the cores, fewer when `available` bytes would not hold what
// each thread keeps (its image and the drawing's own slide-sized bitmaps),
// at least 1.
int DefaultPngThreads(int cores, std::optional<uint64_t> available, int32_t width,
                      int32_t height);
// What one thread drawing PNG slides of that size takes at its peak, in bytes.
uint64_t PngThreadBytes(int32_t width, int32_t height);

// Runs task(0) to task(count - 1), each once, on the threads it has, and
// returns when all have run.
using TaskRunner = std::function<void(size_t count, const std::function<void(size_t)>& task)>;

// Does job `index`; false with `error` set when it fails.
using SlideJob = std::function<bool(size_t index, std::string& error)>;

struct SlideJobsFailure {
  size_t index = 0;
  std::string error;
};

// Runs jobs 0 to count - 1 on `threads` threads, each thread with the job
// `makeWorker` gives it (called once per thread, on that thread), the jobs
// handed out in order. `makeWorker` gets the pool's task runner: tasks given
// to it run on the threads that have no job left to start, and on the job's
// own. After a failure no further job is started; the answer is the failure
// of the lowest index, or nothing when all succeeded. With one thread
// everything runs in order on the calling thread.
std::optional<SlideJobsFailure> RunSlideJobs(
    size_t count, int threads, const std::function<SlideJob(const TaskRunner& tasks)>& makeWorker);

// A task runner for one slide drawn outside a pool: each call runs its tasks
// on up to `threads` threads, the calling one among them (one: on it alone).
TaskRunner ThreadTasks(int threads);

}  // namespace qsx::cli
