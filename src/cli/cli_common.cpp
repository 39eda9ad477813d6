/*
 * Shared steps of the command-line tool: loading a show and reporting what is wrong with it,
 * reading numbers, slide lists and sizes from arguments, and checking image sizes. The loading and
 * overrun helpers answer an optional exit code: a value means the command ends with it, nullopt
 * means it goes on. LoadShowSlides chains the pieces, running LoadShow first because the slide
 * list is checked against the page count of the loaded document. The parsers print nothing
 * themselves; they answer nullopt, and the list and size parsers also fill an error text that the
 * caller words into its message.
 */
#include "cli/cli_common.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>

#include "cli/progress.h"
#include "cli/show_problems.h"
#include "platform/storage/compound_file.h"

namespace qsx::cli {

void ReportError(const std::string& file, const std::string& reason) {
  Progress::ClearLine();
  std::fprintf(stderr, "qsx: %s: %s\n", file.c_str(), reason.c_str());
}

int UsageError(const std::string& command, const std::string& reason) {
  std::fprintf(stderr, "qsx: %s; try 'qsx %s --help'\n", reason.c_str(), command.c_str());
  return kExitUsage;
}

// `stream` must be the one the failed load went through: for kStatusCannotOpen the status alone
// says too little, and the stream's last failure and system error pick the text.
std::string LoadFailureReason(uint16_t status, const ShowStream& stream, const std::string& path) {
  switch (status) {
    case kStatusNotAShow:
      return "not a show file";
    case kStatusEncrypted:
      return "encrypted shows are not supported";
    case kStatusNoData:
      return "no show data";
    case kStatusNoMemory: {
      const std::string limit = std::to_string(kDefaultDataBudget >> 30) + " GiB";
      std::error_code error;
      const uintmax_t size = std::filesystem::file_size(path, error);
      // Only a plain file is compared by its size on disk, since a compound file holds more than
      // the show stream. The error_code form does not throw; when the size cannot be had, the
      // general message below is used.
      if (!stream.IsCompound() && !error && size > kDefaultDataBudget) {
        return "the show is " + std::to_string(size) + " bytes, above the " + limit +
               " limit of show data";
      }
      return "the show data is above the " + limit + " limit, or memory for it ran out";
    }
    case kStatusCannotOpen:
      switch (stream.LastFailure()) {
        case ShowStream::Failure::kCannotOpen:
          return stream.SystemError() != 0 ? std::strerror(stream.SystemError())
                                           : "cannot be opened";
        case ShowStream::Failure::kDamagedContainer:
          return "damaged compound file";
        case ShowStream::Failure::kNoContainerLibrary:
          return "compound files cannot be read: " + storage::CompoundFilesUnavailable();
        case ShowStream::Failure::kNoStream:
          return std::string("compound file without a ") + kShowStreamName + " stream";
        case ShowStream::Failure::kCannotRead:
          // On POSIX a directory can be opened for reading and fails only at the read, so it is
          // told apart here before the data is called damaged.
          if (std::filesystem::is_directory(path)) return std::strerror(EISDIR);
          return "the show data cannot be read whole (cut short or damaged)";
        case ShowStream::Failure::kNone:
        case ShowStream::Failure::kNoPath:
          // This leaves the inner switch only; the directory test and the general text after it
          // still apply.
          break;
      }
      if (std::filesystem::is_directory(path)) return std::strerror(EISDIR);
      return "cannot be read";
    default:
      break;
  }
  return "cannot be loaded (status " + std::to_string(status) + ")";
}

// Nullopt means the document is loaded and the command may go on. A warning stops it only under
// policy.strict, with kExitStrict.
std::optional<int> LoadShow(ShowDocument& document, const std::string& path,
                            const LoadPolicy& policy) {
  const uint16_t status = document.Load(path);
  if (status != kStatusLoaded) {
    ReportError(path, LoadFailureReason(status, document.Stream(), path));
    return kExitFailure;
  }
  const ShowProblemList problems = FindShowProblems(document);
  bool warned = false;
  if (problems.Total() > 0) {
    warned = true;
    if (policy.warn) {
      const uint64_t total = problems.Total();
      const std::string first = problems.Lines().empty() ? "" : problems.Lines().front().message;
      ReportError(path, "warning: " + std::to_string(total) +
                            (total == 1 ? " problem" : " problems") + ", first: " + first +
                            "; see 'qsx info " + path + "'");
    }
  } else if (document.GetPageCount(nullptr) == 0) {
    warned = true;
    if (policy.warn) ReportError(path, "warning: the show has no slides");
  }
  // `warned` is set whether or not the warning was printed, so strict works with warnings turned
  // off too.
  if (warned && policy.strict) return kExitStrict;
  return std::nullopt;
}

std::optional<int> ReportOverruns(const ShowDocument& document, const std::string& path,
                                  const LoadPolicy& policy) {
  return ReportOverruns(document.Overruns(), path, policy);
}

std::optional<int> ReportOverruns(const std::vector<WorkOverrun>& overruns, const std::string& path,
                                  const LoadPolicy& policy) {
  if (overruns.empty()) return std::nullopt;
  if (policy.warn) {
    const std::string first = WorkOverrunProblem(overruns.front()).message;
    ReportError(
        path, "warning: " +
                  (overruns.size() == 1 ? first
                                        : std::to_string(overruns.size()) +
                                              " slides were drawn only in part, first: " + first) +
                  "; see 'qsx info " + path + "'");
  }
  if (policy.strict) return kExitStrict;
  return std::nullopt;
}

// `pages` receives slide numbers counted from 1 and is written only when the answer is nullopt. An
// empty `pagesText` selects every slide.
std::optional<int> LoadShowSlides(const std::string& command, ShowDocument& document,
                                  const std::string& path, const std::string& pagesText,
                                  const LoadPolicy& policy, std::vector<int32_t>* pages) {
  if (const auto stop = LoadShow(document, path, policy)) return stop;
  const int32_t count = document.GetPageCount(nullptr);
  if (pagesText.empty()) {
    *pages = AllSlides(count);
    return std::nullopt;
  }
  std::string error, warning;
  auto list = ParseSlideList(pagesText, count, &error, &warning);
  if (!list) return UsageError(command, "-p: " + error);
  // A range cut at the last slide is reported whatever policy.warn says, and does not count as a
  // strict failure.
  if (!warning.empty()) ReportError(path, "warning: " + warning);
  *pages = std::move(*list);
  return std::nullopt;
}

// The whole text must be the number: "12x", " 12" and "+12" are refused, as are empty text and
// values that overflow int32_t.
std::optional<int32_t> ParseInt(std::string_view text, int32_t low, int32_t high) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Slides come in the order they are first named, each once. With 10 slides, "8-,2,9-12" gives 8,
// 9, 10, 2: the last range is cut to 9-10, adds nothing new, and is named in `warning`. `error`
// must not be null; `warning` may be, and is written only on success.
std::optional<std::vector<int32_t>> ParseSlideList(std::string_view text, int32_t slideCount,
                                                   std::string* error, std::string* warning) {
  const std::string list(text);
  const std::string count = std::to_string(slideCount) + (slideCount == 1 ? " slide" : " slides");
  const auto absent = [&](int32_t number) {
    *error = "slide " + std::to_string(number) + " does not exist (the show has " + count + ")";
  };
  // A slide number of `item`: N is the last; `open` answers for an empty one
  // (an open end of a range), and nullopt for none. Numbers past the last
  // slide are answered as they are.
  const auto slide = [&](std::string_view token, std::string_view item,
                         std::optional<int32_t> open) -> std::optional<int32_t> {
    if (token.empty()) {
      if (!open) *error = "empty slide range '" + std::string(item) + "'";
      return open;
    }
    if (token == "N") {
      if (slideCount < 1) {
        *error = "the show has no slides";
        return std::nullopt;
      }
      return slideCount;
    }
    // Zero is let through the parser so that it gets its own message below instead of "is no slide
    // number".
    const auto number = ParseInt(token, 0, INT32_MAX);
    if (!number) {
      *error = "'" + std::string(token) + "' in '" + list + "' is no slide number (1,3,5-7,N)";
    } else if (*number < 1) {
      *error = "slides count from 1";
    } else {
      return number;
    }
    return std::nullopt;
  };
  if (text.empty()) {
    *error = "empty slide list";
    return std::nullopt;
  }
  std::vector<int32_t> pages;
  std::set<int32_t> seen;
  std::vector<std::string> clamped;
  size_t start = 0;
  // The test is <= so that a trailing comma counts: after "1," start equals the size, the item is
  // empty and the list is refused. Without one, start ends at size + 1.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    if (item.empty()) {
      *error = "empty item in slide list '" + list + "'";
      return std::nullopt;
    }
    // Only the first dash splits, so "1-2-3" has "2-3" as its end and fails as a number.
    const size_t dash = item.find('-');
    const bool range = dash != std::string_view::npos;
    // A lone "-" gets no default start, which makes it an error and not a way to say all slides.
    const bool bothOpen = range && item.size() == 1;
    const auto first = slide(item.substr(0, dash), item,
                             range && !bothOpen ? std::optional<int32_t>(1) : std::nullopt);
    if (!first) return std::nullopt;
    // The start must exist, while an end may run over: with 10 slides "12" and "12-15" fail, but
    // "8-15" becomes 8-10.
    if (*first > slideCount) {
      absent(*first);
      return std::nullopt;
    }
    int32_t last = *first;
    if (range) {
      const auto to = slide(item.substr(dash + 1), item, std::max(slideCount, *first));
      if (!to) return std::nullopt;
      if (*to < *first) {
        *error = "slide range " + std::string(item) + " runs backwards";
        return std::nullopt;
      }
      last = *to;
      // A range that runs past the last slide ends there.
      if (last > slideCount) {
        // As the start is at most slideCount, the cut range still holds a slide. The cut also
        // keeps "1-2147483647" from looping beyond the show.
        last = slideCount;
        clamped.emplace_back(item);
      }
    }
    for (int32_t p = *first; p <= last; ++p) {
      if (seen.insert(p).second) pages.push_back(p);
    }
    start = comma + 1;
  }
  if (warning != nullptr) {
    // An empty warning tells the caller that no range was cut.
    warning->clear();
    // Joins the ranges as written: "5-12, 7-20 and 9-11".
    for (size_t i = 0; i < clamped.size(); ++i) {
      *warning += (i == 0 ? "" : i + 1 == clamped.size() ? " and " : ", ") + clamped[i];
    }
    if (!clamped.empty()) {
      *warning = "-p " + *warning + (clamped.size() == 1 ? " runs" : " run") +
                 " past the last slide: the show has " + count;
    }
  }
  return pages;
}

// A count of zero or less gives an empty list.
std::vector<int32_t> AllSlides(int32_t slideCount) {
  std::vector<int32_t> pages;
  for (int32_t p = 1; p <= slideCount; ++p) pages.push_back(p);
  return pages;
}

// Splits at the first 'x', so "1x2x3" fails on "2x3". `error` must not be null and is set only on
// failure.
std::optional<gdi::Size> ParseSize(std::string_view text, std::string* error, int32_t maxSide) {
  const size_t x = text.find('x');
  if (x != std::string_view::npos) {
    const auto w = ParseInt(text.substr(0, x), 1, maxSide);
    const auto h = ParseInt(text.substr(x + 1), 1, maxSide);
    if (w && h) return gdi::Size{*w, *h};
  }
  *error =
      "bad size '" + std::string(text) + "' (WxH, each from 1 to " + std::to_string(maxSide) + ")";
  return std::nullopt;
}

// Nullopt means the size can be used; otherwise the answer is the reason, ready to be printed.
std::optional<std::string> ImageSizeProblem(const gdi::Size& size) {
  const std::string text = std::to_string(size.cx) + "x" + std::to_string(size.cy);
  if (size.cx < 1 || size.cy < 1) return text + " is no image size";
  if (size.cx > gdi::kMaxSurfaceSide || size.cy > gdi::kMaxSurfaceSide) {
    return text + " is above the " + std::to_string(gdi::kMaxSurfaceSide) +
           "-pixel limit of an image side";
  }
  // Widened before multiplying: 65536 x 65536 is 2^32, which does not fit 32 bits.
  if (int64_t{size.cx} * size.cy > gdi::kPixelBudget) {
    return text + " is above the " + std::to_string(gdi::kPixelBudget >> 20) +
           "-Mpixel image limit";
  }
  return std::nullopt;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace qsx::cli
