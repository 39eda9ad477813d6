// A progress line for long work, "slide 12 of 300", on stderr when it is a
// terminal: rewritten in place, cleared when the work ends or before any other
// line is printed to the terminal. Nothing when stderr is not a terminal, with
// -q, or for one slide.
#pragma once

#include <cstdint>

namespace qsx::cli {

class Progress {
 public:
  Progress(int32_t total, bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The slide at `position` (1 to the total) is being worked on.
  void Show(int32_t position);
  // Clears the line of the progress that is showing, if any: before an error
  // or status line is printed.
  static void ClearLine();

 private:
  int32_t total_;
  bool enabled_;
};

}  // namespace qsx::cli
