// What `qsx view` hands the viewer library (libqsx-view.so), which it loads
// when the command runs: the programs that do not show windows never load
// GTK. Plain C, as it crosses from one module to the other.
#pragma once

extern "C" {

struct QsxViewOptions {
  int fileCount;
  const char* const* files;  // the shows, one window each; none: one empty window
  const char* printer;       // Print goes to this destination without asking; null: asks
  int width;                 // the view's size in pixels when the window opens (0: default)
  int height;
  const char* program;       // the qsx program, which exports (qsx render)
};

// Runs the windows until the last is closed; the exit status of `qsx view`.
using QsxViewMain = int (*)(const QsxViewOptions* options);
inline constexpr char kQsxViewMainName[] = "qsx_view_main";

}  // extern "C"
