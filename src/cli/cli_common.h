// What the qsx commands share beyond their command lines (command.h): error
// and warning lines, loading a show, slide lists, sizes and image bounds.
//
// Every message is one line on stderr: "qsx: FILE: REASON" for a failure,
// "qsx: FILE: warning: ..." for a show that loaded with problems, and a usage
// error "qsx: REASON; try 'qsx NAME --help'" (command.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "document/show_document.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/types.h"

namespace qsx::cli {

// Prints "qsx: FILE: REASON" to stderr.
void ReportError(const std::string& file, const std::string& reason);
// Prints "qsx: REASON; try 'qsx COMMAND --help'" and answers kExitUsage: for
// errors in option values found after parsing.
int UsageError(const std::string& command, const std::string& reason);

// The reason, in plain words, why loading `path` answered `status` (nonzero):
// "not a show file", "encrypted shows are not supported", the system's text for
// a file that cannot be opened, the size and the bound for one above it.
std::string LoadFailureReason(uint16_t status, const ShowStream& stream, const std::string& path);

// How a command treats a show that loaded with problems or without slides.
struct LoadPolicy {
  bool strict = false;  // --strict: such a show ends the command with kExitStrict
  bool warn = true;     // print the warning line (qsx info lists the problems itself)
};

// Loads `path` into `document`. Nullopt when the command goes on; otherwise
// the exit status to end with, its line already printed: kExitFailure when
// the show did not load, kExitStrict for a show with problems (or without
// slides) under --strict. A show with problems gets one warning line:
//   qsx: FILE: warning: 17 problems, first: ...; see 'qsx info FILE'
// and a show without slides "qsx: FILE: warning: the show has no slides".
std::optional<int> LoadShow(ShowDocument& document, const std::string& path,
                            const LoadPolicy& policy);

// After a command drew its slides: one warning line when the drawing of some
// of them ran out of their work budget and stopped part way,
//   qsx: FILE: warning: slide 3: drawn only up to entry 17 (offset 97): ...
// Nullopt when the command goes on; kExitStrict under --strict.
std::optional<int> ReportOverruns(const ShowDocument& document, const std::string& path,
                                  const LoadPolicy& policy);
// The same for the overruns of slides drawn by drawers of their own, by slide.
std::optional<int> ReportOverruns(const std::vector<WorkOverrun>& overruns, const std::string& path,
                                  const LoadPolicy& policy);

// LoadShow, then the slides `pagesText` names (every slide when it is empty)
// into `pages`. A bad list is a usage error of `command`; a range that runs
// past the last slide gets a warning line.
std::optional<int> LoadShowSlides(const std::string& command, ShowDocument& document,
                                  const std::string& path, const std::string& pagesText,
                                  const LoadPolicy& policy, std::vector<int32_t>* pages);

// A slide list such as "1,3,5-7,N" over slides 1 to slideCount (N: the last).
// A range may be open at either end ("14-": to the last slide, "-3": from the
// first), and one that runs past the last slide ends there ("14-20" of 15
// slides is 14-15), which `warning` (when given) then says. Slides come in
// the order given, each once. Nullopt with `error` set for a list that does
// not parse or names a slide that does not exist (a slide, or the start of a
// range, past the last).
std::optional<std::vector<int32_t>> ParseSlideList(std::string_view text, int32_t slideCount,
                                                   std::string* error,
                                                   std::string* warning = nullptr);
std::vector<int32_t> AllSlides(int32_t slideCount);

// "WxH" with both sides from 1 to `maxSide`.
std::optional<gdi::Size> ParseSize(std::string_view text, std::string* error,
                                   int32_t maxSide = gdi::kMaxSurfaceSide);
// A decimal integer from `low` to `high`.
std::optional<int32_t> ParseInt(std::string_view text, int32_t low, int32_t high);

// Why an image of `size` cannot be made ("9000x9000 is above the 64-Mpixel
// image limit"), or nullopt when it can.
std::optional<std::string> ImageSizeProblem(const gdi::Size& size);

// Whether stderr is a terminal (progress lines are shown only there), and
// whether stdout is one.
bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace qsx::cli
