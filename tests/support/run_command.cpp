/*
 * Starts a program with fork and execv, gathers its output through pipes or pseudo-terminals and
 * reports its exit code. The timeout overload only fills in RunOptions; the other does the work.
 * The parent drains both streams in one poll loop, so neither can fill up and block the child, and
 * reaps the child last. A setup or fork failure returns the default result.
 */
#include "support/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace qsx::test {

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         int timeoutSeconds) {
  return RunCommand(program, args, RunOptions{.timeoutSeconds = timeoutSeconds});
}

namespace {

// A pseudo-terminal: the side the program writes to, and the side read here.
bool OpenTerminal(int fds[2]) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  // The terminal must be granted and unlocked before its other side can be opened.
  const char* name = (grantpt(master) == 0 && unlockpt(master) == 0) ? ptsname(master) : nullptr;
  const int slave = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    close(master);
    return false;
  }
  fds[0] = master;
  fds[1] = slave;
  return true;
}

}  // namespace

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options) {
  const int timeoutSeconds = options.timeoutSeconds;
  CommandResult result;
  int out[2];
  int err[2];
  if (options.stdoutTerminal) {
    if (!OpenTerminal(out)) return result;
  } else if (options.stdoutFile.empty()) {
    if (pipe2(out, O_CLOEXEC) != 0) return result;
  } else {
    out[0] = -1;
    out[1] = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out[1] < 0) return result;
  }
  const bool errTerminal = options.stderrTerminal || options.sharedTerminal;
  if (errTerminal ? !OpenTerminal(err) : pipe2(err, O_CLOEXEC) != 0) {
    if (out[0] >= 0) close(out[0]);
    close(out[1]);
    return result;
  }
  // Built before the fork, so the child needs no allocation; the pointers borrow from `program`
  // and `args`.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // Copies made by dup2 lose close-on-exec, so 0, 1 and 2 survive execv while the originals
    // close.
    dup2(options.sharedTerminal ? err[1] : out[1], 1);
    dup2(err[1], 2);
    execv(program.c_str(), argv.data());
    // A failed execv gives exit code 127; _exit skips exit handlers and buffers copied from the
    // parent.
    _exit(127);
  }
  // With a write end still open here, read would never report the end.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    if (out[0] >= 0) close(out[0]);
    close(err[0]);
    return result;
  }

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openPipes = out[0] >= 0 ? 2 : 1;
  bool killed = false;
  while (openPipes > 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsedMs =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // Recomputed each turn, so interruptions don't extend the limit: 60 s with 1,500 ms gone
    // leaves 58,500.
    const long leftMs = timeoutSeconds * 1000L - elapsedMs;
    if (leftMs <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(leftMs));
    if (ready < 0 && errno == EINTR) continue;
    // After a poll timeout the next turn finds no time left and kills the child.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive with data still unread, so only read decides the end.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // A terminal whose last writer closed answers EIO: its end, as a pipe's.
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace qsx::test
