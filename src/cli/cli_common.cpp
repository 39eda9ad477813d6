#include "cli/cli_common.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

namespace qsx::cli {
namespace {

// Function-local, so that registrars in other files find it constructed
// whatever the order of static initialisation.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

}  // namespace

CommandRegistrar::CommandRegistrar(Command command) {
  std::string name = command.name;
  Registry().emplace(std::move(name), std::move(command));
}

const std::map<std::string, Command>& RegisteredCommands() { return Registry(); }

const Command* FindCommand(std::string_view name) {
  const auto found = Registry().find(std::string(name));
  return found == Registry().end() ? nullptr : &found->second;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: qsx COMMAND [ARGS...]\n       qsx --help\n\ncommands:\n");
  size_t width = 0;
  for (const auto& [name, command] : Registry()) width = std::max(width, command.synopsis.size());
  for (const auto& [name, command] : Registry()) {
    std::fprintf(to, "  qsx %-*s  %s\n", static_cast<int>(width), command.synopsis.c_str(),
                 command.summary.c_str());
  }
}

void PrintCommandUsage(const Command& command, std::FILE* to) {
  std::fprintf(to, "usage: qsx %s\n", command.synopsis.c_str());
}

int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "qsx: %s\n", message.c_str());
  PrintCommandUsage(command, stderr);
  return kExitUsage;
}

void ReportError(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "qsx: %s: %s\n", file.c_str(), reason.c_str());
}

std::string LoadFailureReason(uint16_t status, const ShowStream& stream, const std::string& path) {
  switch (status) {
    case kStatusNotAShow:
      return "not a show file";
    case kStatusEncrypted:
      return "encrypted shows are not supported";
    case kStatusNoData:
      return "no show data";
    case kStatusNoMemory:
      return "not enough memory for " + path;
    case kStatusCannotOpen:
      switch (stream.LastFailure()) {
        case ShowStream::Failure::kCannotOpen:
          return stream.SystemError() != 0 ? std::strerror(stream.SystemError())
                                           : "cannot open " + path;
        case ShowStream::Failure::kDamagedContainer:
          return "damaged compound file";
        case ShowStream::Failure::kNoStream:
          return std::string("compound file without a ") + kShowStreamName + " stream";
        case ShowStream::Failure::kCannotRead:
        case ShowStream::Failure::kNone:
        case ShowStream::Failure::kNoPath:
          break;
      }
      return "cannot read " + path;
    default:
      break;
  }
  return "cannot load " + path;
}

bool LoadShowOrReport(ShowDocument& document, const std::string& path) {
  const uint16_t status = document.Load(path);
  if (status == kStatusLoaded) return true;
  ReportError(path, LoadFailureReason(status, document.Stream(), path));
  return false;
}

bool ParseArgs(const CommandArgs& args, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions, ParsedArgs* parsed, std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed->positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (flagOptions.count(arg)) {
      parsed->flags.insert(arg);
    } else if (valueOptions.count(arg)) {
      if (i + 1 >= args.size()) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      parsed->values[arg] = args[++i];
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

std::optional<int32_t> ParseInt(std::string_view text, int32_t low, int32_t high) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::vector<int32_t>> ParsePageList(std::string_view text, int32_t pageCount,
                                                  std::string* error) {
  std::vector<int32_t> pages;
  std::set<int32_t> seen;
  auto page = [&](std::string_view token) -> std::optional<int32_t> {
    if (token == "N") {
      if (pageCount < 1) {
        *error = "the show has no pages";
        return std::nullopt;
      }
      return pageCount;
    }
    const auto number = ParseInt(token, 0, INT32_MAX);
    if (!number) {
      *error = "bad page '" + std::string(token) + "' in page list";
    } else if (*number < 1) {
      *error = "pages count from 1";
    } else if (*number > pageCount) {
      *error = "page " + std::to_string(*number) + " does not exist (the show has " +
               std::to_string(pageCount) + (pageCount == 1 ? " page)" : " pages)");
    } else {
      return number;
    }
    return std::nullopt;
  };
  if (text.empty()) {
    *error = "empty page list";
    return std::nullopt;
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    if (item.empty()) {
      *error = "empty item in page list";
      return std::nullopt;
    }
    const size_t dash = item.find('-');
    const auto first = page(item.substr(0, dash));
    if (!first) return std::nullopt;
    int32_t last = *first;
    if (dash != std::string_view::npos) {
      const auto to = page(item.substr(dash + 1));
      if (!to) return std::nullopt;
      if (*to < *first) {
        *error = "page range " + std::string(item) + " runs backwards";
        return std::nullopt;
      }
      last = *to;
    }
    for (int32_t p = *first; p <= last; ++p) {
      if (seen.insert(p).second) pages.push_back(p);
    }
    start = comma + 1;
  }
  return pages;
}

std::vector<int32_t> AllPages(int32_t pageCount) {
  std::vector<int32_t> pages;
  for (int32_t p = 1; p <= pageCount; ++p) pages.push_back(p);
  return pages;
}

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

std::optional<gdi::Size> SizeOption(const ParsedArgs& parsed, gdi::Size fallback,
                                    std::string* error) {
  const auto size = parsed.values.find("-s");
  if (size == parsed.values.end()) return fallback;
  return ParseSize(size->second, error);
}

std::optional<std::vector<int32_t>> LoadShowPages(const Command& command, const ParsedArgs& parsed,
                                                  const std::string& file, ShowDocument& document,
                                                  int* exitCode) {
  if (!LoadShowOrReport(document, file)) {
    *exitCode = kExitFailure;
    return std::nullopt;
  }
  const int32_t pageCount = document.GetPageCount(nullptr);
  const auto list = parsed.values.find("-p");
  if (list == parsed.values.end()) return AllPages(pageCount);
  std::string error;
  auto pages = ParsePageList(list->second, pageCount, &error);
  if (!pages) *exitCode = UsageError(command, error);
  return pages;
}

}  // namespace qsx::cli
