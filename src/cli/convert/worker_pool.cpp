/*
 * Runs jobs as child processes and gathers their output on one thread. Start forks a worker and
 * keeps the read ends of its two pipes in a Running record; Run then polls those pipes, lets Drain
 * collect what arrived, kills workers past their deadline and calls TryReap once both pipes have
 * ended. The callbacks run on the same thread between polls, so a slow one delays deadlines and
 * output for the other workers. KillGroup needs a pid that has not been reaped, which holds for
 * the records in Run's list.
 */
#include "cli/convert/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

namespace qsx::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Exit status of a child whose exec failed, as a shell gives it.
constexpr int kExecFailed = 127;
// Longest wait between looks at the stop flag, and between looks at a worker
// that has closed its pipes but not yet been reaped.
constexpr int kStopPollMs = 200;
constexpr int kReapPollMs = 2;

// One started worker. A descriptor of -1 means that pipe is closed; without a deadline the worker
// may run as long as it likes.
struct Running {
  WorkerPool::Tag tag;
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
  Clock::time_point start;
  std::optional<Clock::time_point> deadline;
  bool timedOut = false;
  WorkerOutcome outcome;
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecWorker(char* const* argv, int outFd, int errFd, pid_t parent,
                             uint64_t memoryBytes) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kExecFailed);  // the parent died before prctl
  const int devNull = open("/dev/null", O_RDONLY);
  // Keeps the worker from reading the batch's own standard input.
  if (devNull >= 0) dup2(devNull, STDIN_FILENO);
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (memoryBytes != 0) {
    // Soft and hard limit are equal, so an unprivileged worker cannot raise its own limit again.
    struct rlimit space = {static_cast<rlim_t>(memoryBytes), static_cast<rlim_t>(memoryBytes)};
    setrlimit(RLIMIT_AS, &space);
  }
  // The signal mask and ignored signals survive an exec, so both are reset; otherwise the worker
  // would inherit whatever the batch blocks or ignores.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
  // execv does not search PATH and returns only on failure. The lines below then write to the
  // worker's stderr pipe, so the reason reaches the batch in errTail, with exit status 127.
  execv(argv[0], argv);
  const char* reason = strerror(errno);
  const char prefix[] = "qsx: cannot start the worker: ";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, prefix, sizeof prefix - 1);
  n = write(STDERR_FILENO, reason, strlen(reason));
  n = write(STDERR_FILENO, "\n", 1);
  _exit(kExecFailed);
}

bool Start(const WorkerJob& job, Running* run) {
  int out[2], err[2];
  // Close-on-exec drops the original pipe ends at exec; the copies that dup2 makes on stdout and
  // stderr do not carry the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0) {
    run->outcome.error = strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    run->outcome.error = strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  for (const std::string& arg : job.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  run->start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) ExecWorker(argv.data(), out[1], err[1], parent, job.memoryBytes);
  // The parent must give up its write ends, or read would not report the end of output after the
  // worker exits.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    run->outcome.error = strerror(errno);
    close(out[0]);
    close(err[0]);
    return false;
  }
  setpgid(pid, pid);  // as the child does, whichever runs first
  run->pid = pid;
  run->outFd = out[0];
  run->errFd = err[0];
  if (job.timeout.count() > 0) run->deadline = run->start + job.timeout;
  return true;
}

// Reads what is there; closes the descriptor at its end.
void Drain(int& fd, std::string& into, size_t limit, bool keepTail) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    CloseFd(fd);
    return;
  }
  into.append(buffer, static_cast<size_t>(n));
  // Reading goes on past the limit, so a talkative worker does not block on a full pipe. With a
  // limit of 4096 and 5000 bytes held, keepTail drops the first 904 bytes; otherwise the last 904
  // go.
  if (into.size() > limit) {
    if (keepTail) {
      into.erase(0, into.size() - limit);
    } else {
      into.resize(limit);
    }
  }
}

// Answers true when the worker has been reaped and its outcome is complete.
bool TryReap(Running& run, bool block) {
  int status = 0;
  const pid_t got = waitpid(run.pid, &status, block ? 0 : WNOHANG);
  if (got == 0 || (got < 0 && errno == EINTR)) return false;
  WorkerOutcome& o = run.outcome;
  o.elapsed = Clock::now() - run.start;
  // A waitpid error other than EINTR also completes the outcome, so the blocking loop in Run
  // cannot repeat it forever.
  if (got < 0) {
    o.kind = WorkerOutcome::Kind::kCannotStart;
    o.error = strerror(errno);
  } else if (run.timedOut) {
    o.kind = WorkerOutcome::Kind::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    o.kind = WorkerOutcome::Kind::kSignalled;
    o.signal = WTERMSIG(status);
  } else {
    o.kind = WorkerOutcome::Kind::kExited;
    o.exitCode = WEXITSTATUS(status);
  }
  return true;
}

void KillGroup(Running& run) {
  // The negative pid addresses the whole group; the second call reaches the worker itself should
  // the group not exist.
  kill(-run.pid, SIGKILL);
  kill(run.pid, SIGKILL);
}

}  // namespace

WorkerPool::WorkerPool(int slots) : slots_(std::max(1, slots)) {}

void WorkerPool::Run(const std::function<std::optional<std::pair<Tag, WorkerJob>>()>& next,
                     const std::function<void(Tag, const WorkerOutcome&)>& done,
                     const volatile std::sig_atomic_t* stop) {
  std::list<Running> running;
  bool more = true;
  const auto stopping = [&] { return stop != nullptr && *stop != 0; };
  for (;;) {
    while (more && !stopping() && static_cast<int>(running.size()) < slots_) {
      std::optional<std::pair<Tag, WorkerJob>> job = next();
      if (!job) {
        more = false;
        break;
      }
      Running run;
      run.tag = job->first;
      if (!Start(job->second, &run)) {
        run.outcome.kind = WorkerOutcome::Kind::kCannotStart;
        done(run.tag, run.outcome);
        continue;
      }
      running.push_back(std::move(run));
    }
    if (stopping()) {
      // All are killed before the first wait, so they die side by side and not one after another.
      for (Running& run : running) KillGroup(run);
      for (Running& run : running) {
        CloseFd(run.outFd);
        CloseFd(run.errFd);
        while (!TryReap(run, true)) {
        }
      }
      return;
    }
    if (running.empty()) return;

    // Wait for output, an end of output, or the nearest deadline.
    std::vector<pollfd> fds;
    int waitMs = kStopPollMs;
    const Clock::time_point now = Clock::now();
    for (Running& run : running) {
      if (run.outFd >= 0) fds.push_back({run.outFd, POLLIN, 0});
      if (run.errFd >= 0) fds.push_back({run.errFd, POLLIN, 0});
      if (run.outFd < 0 && run.errFd < 0) waitMs = std::min(waitMs, kReapPollMs);
      if (run.deadline && !run.timedOut) {
        // Rounded up: with 0.4 ms left, truncation would give a wait of 0 and spin until the
        // deadline, while ceil waits 1 ms. A deadline already past gives 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*run.deadline - now).count();
        waitMs = std::min<int>(waitMs, static_cast<int>(std::max<int64_t>(0, left)));
      }
    }
    if (!fds.empty() || waitMs > 0) poll(fds.data(), fds.size(), waitMs);

    for (auto it = running.begin(); it != running.end();) {
      Running& run = *it;
      for (const pollfd& p : fds) {
        // Any event counts, not just POLLIN: a hangup with nothing left to read must reach Drain
        // too, which then closes the descriptor.
        if (p.revents == 0) continue;
        if (p.fd == run.outFd) Drain(run.outFd, run.outcome.out, kMaxOutput, false);
        if (p.fd == run.errFd) Drain(run.errFd, run.outcome.errTail, kMaxErrTail, true);
      }
      if (run.deadline && !run.timedOut && Clock::now() >= *run.deadline) {
        run.timedOut = true;
        KillGroup(run);
      }
      // Reaping waits for the end of both pipes, so `done` sees everything that was read from
      // them.
      if (run.outFd < 0 && run.errFd < 0 && TryReap(run, false)) {
        done(run.tag, run.outcome);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace qsx::cli
