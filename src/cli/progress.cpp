/*
 * Rewrites one stderr line in place; a flag for the whole program, not the object, tells whether
 * it stands, so the static ClearLine can remove it.
 */
#include "cli/progress.h"

#include <cstdio>

#include "cli/cli_common.h"

namespace qsx::cli {
namespace {

// Whether a progress line stands on the terminal now.
bool lineShown = false;

}  // namespace

Progress::Progress(int32_t total, bool quiet)
    : total_(total), enabled_(!quiet && total > 1 && StderrIsTerminal()) {}

Progress::~Progress() { ClearLine(); }

void Progress::Show(int32_t position) {
  if (!enabled_) return;
  // The return goes to the line's start, and \033[K erases what a longer line left.
  std::fprintf(stderr, "\rslide %d of %d\033[K", static_cast<int>(position),
               static_cast<int>(total_));
  std::fflush(stderr);
  lineShown = true;
}

void Progress::ClearLine() {
  if (!lineShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  lineShown = false;
}

}  // namespace qsx::cli
