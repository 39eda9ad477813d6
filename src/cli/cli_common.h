// Shared pieces of the qsx commands: the command registry, argument parsing,
// error lines and the reasons for failed loads, page lists and sizes.
//
// A command lives in a file of its own and registers itself:
//
//   namespace {
//   int RunInfo(const qsx::cli::CommandArgs& args) { ... }
//   const qsx::cli::CommandRegistrar registrar({"info", "info FILE [--json]",
//                                               "what a show holds", RunInfo});
//   }
//
// Errors go to stderr as one line "qsx: FILE: REASON"; usage errors exit 2 with
// the usage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/show_document.h"
#include "platform/gdi/types.h"

namespace qsx::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using CommandArgs = std::vector<std::string>;  // the arguments after the command name

struct Command {
  std::string name;
  std::string synopsis;  // "info FILE [--json]"
  std::string summary;   // one line for `qsx --help`
  std::function<int(const CommandArgs&)> run;
};

// Registers a command at static initialisation.
class CommandRegistrar {
 public:
  explicit CommandRegistrar(Command command);
};

// The registered commands, by name.
const std::map<std::string, Command>& RegisteredCommands();
const Command* FindCommand(std::string_view name);

// The usage of qsx (every command), or of one command.
void PrintUsage(std::FILE* to);
void PrintCommandUsage(const Command& command, std::FILE* to);

// Prints "qsx: MESSAGE" and the command's usage to stderr; answers kExitUsage.
int UsageError(const Command& command, const std::string& message);
// Prints "qsx: FILE: REASON" to stderr.
void ReportError(const std::string& file, const std::string& reason);

// The reason, in plain words, why loading `path` answered `status` (nonzero):
// "not a show file", "encrypted shows are not supported", the system's error
// text for a file that cannot be opened, "cannot read FILE", "not enough memory
// for FILE".
std::string LoadFailureReason(uint16_t status, const ShowStream& stream, const std::string& path);
// Loads `path` into `document`; on failure prints the error line and answers false.
bool LoadShowOrReport(ShowDocument& document, const std::string& path);

// Splits arguments into positional ones, options with a value ("-o OUT",
// "-o=OUT" is not accepted) and flags. Answers false with `error` set for an
// unknown option or a missing value. "--" ends the options.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  bool Has(const std::string& option) const { return values.count(option) || flags.count(option); }
};
bool ParseArgs(const CommandArgs& args, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions, ParsedArgs* parsed, std::string* error);

// A page list such as "1,3,5-7,N" over pages 1 to pageCount (N: the last page).
// Pages come in the order given, each once. Nullopt with `error` set for a list
// that does not parse or names a page that does not exist.
std::optional<std::vector<int32_t>> ParsePageList(std::string_view text, int32_t pageCount,
                                                  std::string* error);
// Pages 1 to pageCount.
std::vector<int32_t> AllPages(int32_t pageCount);

// "WxH" with both positive and at most `maxSide`.
std::optional<gdi::Size> ParseSize(std::string_view text, std::string* error,
                                   int32_t maxSide = 32767);
// A decimal integer from `low` to `high`.
std::optional<int32_t> ParseInt(std::string_view text, int32_t low, int32_t high);

// The size -s gives, `fallback` without -s; nullopt with `error` set for one
// that does not parse.
std::optional<gdi::Size> SizeOption(const ParsedArgs& parsed, gdi::Size fallback,
                                    std::string* error);
// The start of the commands that work on a show's slides: loads `file` into
// `document` and answers the pages -p names, every page without -p. When the
// show does not load, or the list is bad, the error is printed and the answer
// is nullopt with `exitCode` set to what the command returns.
std::optional<std::vector<int32_t>> LoadShowPages(const Command& command, const ParsedArgs& parsed,
                                                  const std::string& file, ShowDocument& document,
                                                  int* exitCode);

}  // namespace qsx::cli
