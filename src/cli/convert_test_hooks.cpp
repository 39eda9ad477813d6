// The worker's test hooks. Compiled twice: into qsx without them, and into the
// test build of the command (qsx-test-hooks, QSX_TEST_HOOKS) with them, so
// that the tests of qsx convert meet a worker that hangs or crashes on the
// same worker path as every other show's, and the program that is installed
// knows nothing of them.
#include "cli/convert_worker.h"

#if QSX_TEST_HOOKS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace qsx::cli {

#if QSX_TEST_HOOKS
namespace {

// A file name in the environment: the worker of a show of that name hangs
// (QSX_TEST_HANG_ON) or aborts (QSX_TEST_ABORT_ON).
constexpr const char* kHangHook = "QSX_TEST_HANG_ON";
constexpr const char* kAbortHook = "QSX_TEST_ABORT_ON";

bool HookNames(const char* variable, const std::string& input) {
  const char* name = std::getenv(variable);
  if (name == nullptr || *name == '\0') return false;
  const size_t slash = input.rfind('/');
  return (slash == std::string::npos ? input : input.substr(slash + 1)) == name;
}

}  // namespace

void RunWorkerTestHooks(const std::string& input) {
  if (HookNames(kAbortHook, input)) {
    std::fprintf(stderr, "qsx: %s: aborting on purpose (%s)\n", input.c_str(), kAbortHook);
    std::abort();
  }
  if (HookNames(kHangHook, input)) {
    for (;;) pause();
  }
}
#else
void RunWorkerTestHooks(const std::string&) {}
#endif

}  // namespace qsx::cli
