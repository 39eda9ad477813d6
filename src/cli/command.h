// The qsx commands: how one is defined, registered, parsed and explained.
//
// A command lives in a file of its own (src/cli/<name>_command.cpp). It keeps
// its options in a struct, adds them to the command line with the helpers
// below (CLI11 underneath) and answers the function that runs once they are
// parsed; a registrar puts it in the registry at static initialisation:
//
//   struct InfoOptions {
//     std::string file;
//     bool json = false;
//   };
//   int RunInfo(const InfoOptions& options) { ... }
//   CommandRunner DefineInfo(CLI::App& app) {
//     auto options = std::make_shared<InfoOptions>();
//     AddShowFile(app, &options->file);
//     AddFlag(app, "--json", &options->json, "the same as JSON");
//     return [options] { return RunInfo(*options); };
//   }
//   const CommandRegistrar registrar({.name = "info", .summary = "what a show holds",
//                                     .examples = {{"qsx info tour.qsx", "..."}},
//                                     .define = DefineInfo});
//
// Everything a user reads about the command comes from that definition: the
// usage line, `qsx help info` and `qsx info --help`, the list of `qsx --help`,
// the manual page's section and the shell completion.
#pragma once

#include <CLI/App.hpp>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qsx::cli {

// Exit statuses, the same for every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work failed: a file, a destination, a write
constexpr int kExitUsage = 2;    // the command line is wrong
constexpr int kExitStrict = 3;   // --strict and the show has problems (or no slides)
// qsx convert stopped on a failure that may pass (a full disk, an I/O error on
// the output): once it has passed, --resume goes on where it stopped.
constexpr int kExitMayPass = 4;
constexpr int kExitInterrupted = 130;  // Ctrl-C: 128 + SIGINT, as shells report it

// Lines are wrapped to fit this many columns.
constexpr size_t kHelpColumns = 80;

using CommandRunner = std::function<int()>;

struct Example {
  std::string commandLine;  // "qsx render tour.qsx -o slide-%d.png"
  std::string meaning;      // what it does
};

struct Command {
  std::string name;
  std::string summary;      // one line for `qsx --help`
  std::string description;  // paragraphs (blank-line separated) for help and manual
  std::vector<Example> examples;
  // Adds the command's options to `app` and answers what runs them.
  std::function<CommandRunner(CLI::App&)> define;
};

class CommandRegistrar {
 public:
  explicit CommandRegistrar(Command command);
};

// The registered commands, by name.
const std::map<std::string, Command>& RegisteredCommands();
const Command* FindCommand(std::string_view name);
// "unknown command 'rendr' (did you mean 'render'?)".
std::string UnknownCommand(const std::string& name);

// Parses `args` (what follows the command's name) and runs the command. Usage
// errors print one line, "qsx: REASON; try 'qsx NAME --help'", and answer
// kExitUsage; -h/--help prints the command's help.
int RunCommand(const Command& command, const std::vector<std::string>& args);

// --- Options, added the same way in every command -----------------------------

// An option with a value. `defaultText` is what help shows as the default.
CLI::Option* AddValue(CLI::App& app, const std::string& names, std::string* into,
                      const std::string& valueName, const std::string& description,
                      const std::string& defaultText = "");
CLI::Option* AddFlag(CLI::App& app, const std::string& names, bool* into,
                     const std::string& description);
// The show file, a required positional argument FILE.
CLI::Option* AddShowFile(CLI::App& app, std::string* file);
// -p/--pages SLIDES.
CLI::Option* AddSlides(CLI::App& app, std::string* pages, const std::string& what);
// -s/--size WxH with its default.
CLI::Option* AddSize(CLI::App& app, std::string* size, const std::string& description,
                     const std::string& defaultText);
// --strict and -q/--quiet.
CLI::Option* AddStrict(CLI::App& app, bool* strict);
CLI::Option* AddQuiet(CLI::App& app, bool* quiet);

// --- What users read -----------------------------------------------------------

// "render FILE -o OUT [-s WxH] ..." from the command's options.
std::string Synopsis(const Command& command);
// The whole help of one command, wrapped to kHelpColumns.
std::string CommandHelp(const Command& command);
// The help of qsx: usage, commands with their summaries, the general options.
std::string MainHelp();
// The COMMANDS section of the manual page in scdoc, and the bash completion.
std::string ManualCommands();
std::string BashCompletion();

// Of `candidates`, the one `word` most likely mistypes: within a few edits
// (a letter wrong, missing, added, or two swapped) of it, or the only one it
// begins; "" when none is close enough to suggest.
std::string ClosestName(std::string_view word, const std::vector<std::string>& candidates);

// `text` wrapped to `width` columns, each line after the first indented by
// `indent` blanks (the first by `firstIndent`).
std::string Wrap(std::string_view text, size_t width, size_t firstIndent, size_t indent);

}  // namespace qsx::cli
