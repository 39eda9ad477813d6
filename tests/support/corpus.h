// A corpus of files as an archive holds them, for batch conversion tests and
// the benchmark: good shows of both record generations, damaged ones (cut,
// bytes flipped, tables pointing outside the data), foreign and empty files,
// a show that a test hook makes hang and one it makes crash, in nested
// folders, some shows without the .qsx name.
//
//   std::vector<CorpusFile> files = WriteCorpus(dir, {.shows = 300});
//
// The same options give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qsx::test {

// The names the worker's test hooks are pointed at
// (QSX_TEST_HANG_ON=hangs-the-worker.qsx, QSX_TEST_ABORT_ON=crashes-the-worker.qsx).
inline constexpr const char* kHangingShowName = "hangs-the-worker.qsx";
inline constexpr const char* kCrashingShowName = "crashes-the-worker.qsx";

struct CorpusOptions {
  int shows = 300;  // files in all
  uint32_t seed = 1;
  int maxSlides = 4;  // slides of a good show: 1 to this
  bool hooks = true;  // include the hanging and the crashing show
};

struct CorpusFile {
  std::string path;  // relative to the corpus folder
  std::string kind;  // "good", "good-format1", "unnamed", "cut", "flipped", "bad-table",
                     // "foreign", "foreign-unnamed", "empty", "hangs", "crashes"
  // Manifest statuses this file may end with ("ok|problems"); empty when a
  // directory search does not take it for a show.
  std::string statuses;
};

std::vector<CorpusFile> WriteCorpus(const std::string& folder, const CorpusOptions& options);

}  // namespace qsx::test
