// Child processes that each convert one show, a few at a time.
//
// A worker is a program started with fork and exec (the qsx binary itself in
// its worker mode), in a process group of its own so that a kill reaches
// whatever it started, with its address space bounded (RLIMIT_AS), no core
// dumps, and SIGKILL as its parent-death signal, so that a batch killed with
// SIGKILL leaves no worker running on. Its standard output and the tail of
// its standard error are collected; a worker past its time is killed.
//
// The pool is one thread: it polls the workers' pipes and reaps them.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qsx::cli {

struct WorkerJob {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::chrono::milliseconds timeout{0};  // 0: none
  uint64_t memoryBytes = 0;              // address space limit; 0: none
};

struct WorkerOutcome {
  enum class Kind {
    kExited,      // exitCode holds its status
    kSignalled,   // signal holds the signal that ended it
    kTimedOut,    // killed after its timeout
    kCannotStart  // fork failed; error holds why
  };
  Kind kind = Kind::kCannotStart;
  int exitCode = -1;
  int signal = 0;
  std::string out;      // standard output, up to kMaxOutput bytes
  std::string errTail;  // the last kMaxErrTail bytes of standard error
  std::string error;
  std::chrono::duration<double> elapsed{0};
};

class WorkerPool {
 public:
  static constexpr size_t kMaxOutput = 1 << 20;
  static constexpr size_t kMaxErrTail = 4096;

  explicit WorkerPool(int slots);

  // Starts jobs that `next` hands out (nullopt: no more) while a slot is free,
  // and calls `done` with each job's tag and outcome as it ends. Returns when
  // every job has ended, or, once `stop` reads nonzero, after killing the
  // running workers (whose outcomes are not reported: the caller is stopping).
  using Tag = size_t;
  void Run(const std::function<std::optional<std::pair<Tag, WorkerJob>>()>& next,
           const std::function<void(Tag, const WorkerOutcome&)>& done,
           const volatile std::sig_atomic_t* stop = nullptr);

 private:
  int slots_;
};

}  // namespace qsx::cli
