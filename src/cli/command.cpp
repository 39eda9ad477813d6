/*
 * Keeps every command's definition in one registry and derives from it both the parsing of a
 * command line and all the text about it: help, synopsis, manual and bash completion. Registrars
 * fill the registry by name during static initialisation, and each reader then calls a command's
 * define on a fresh CLI11 app, so define runs many times in one process and should do no more than
 * add options and answer a runner. To run a command, the arguments are parsed into the options
 * that define bound, and only after that is the runner called. The texts go through the registry
 * in name order, since it is a sorted map.
 */
#include "cli/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

namespace qsx::cli {
namespace {

// Function-local, so that registrars in other files find it constructed
// whatever the order of static initialisation.
std::map<std::string, Command>& Registry() {
  // A map's nodes stay where they are when others are added, so the pointers FindCommand hands out
  // remain good while registrars are still adding commands.
  static std::map<std::string, Command> commands;
  return commands;
}

constexpr size_t kOptionColumn = 24;  // where option descriptions start in help

// Options that help and the manual list: the command's own, not the help flag
// (listed last by hand) and not the hidden ones (group "").
std::vector<const CLI::Option*> ListedOptions(const CLI::App& app) {
  // The pointers belong to `app` and last only as long as it does, so callers keep the app alive
  // while they walk the list.
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : app.get_options()) {
    if (option == app.get_help_ptr() || option->get_group().empty()) continue;
    options.push_back(option);
  }
  return options;
}

std::string ValueName(const CLI::Option* option) { return option->get_type_name(); }

// Every option with a value is given a value name; flags have none.
bool TakesValue(const CLI::Option* option) { return !option->get_type_name().empty(); }

// "-o" when the option has a short name, else its long one: what usage lines
// and messages call it.
std::string ShortestName(const CLI::Option* option) {
  // Positionals go first because they may have neither a short nor a long name, and front() on an
  // empty list is undefined. For the same reason the last line counts on an option without a short
  // name having a long one.
  if (option->get_positional()) return option->get_name();
  if (!option->get_snames().empty()) return "-" + option->get_snames().front();
  return "--" + option->get_lnames().front();
}

// "-o, --output OUT" for help; positionals by their name.
std::string OptionLabel(const CLI::Option* option) {
  if (option->get_positional()) return option->get_name();
  std::string label;
  for (const std::string& s : option->get_snames()) label += (label.empty() ? "-" : ", -") + s;
  for (const std::string& l : option->get_lnames()) label += (label.empty() ? "--" : ", --") + l;
  if (TakesValue(option)) label += " " + ValueName(option);
  return label;
}

std::string OptionDescription(const CLI::Option* option) {
  std::string text = option->get_description();
  if (!option->get_default_str().empty()) text += " (default: " + option->get_default_str() + ")";
  return text;
}

// The command's definition on a fresh app, for help and the manual.
std::unique_ptr<CLI::App> DefinedApp(const Command& command, CommandRunner* runner = nullptr) {
  auto app = std::make_unique<CLI::App>(command.summary, "qsx " + command.name);
  app->set_help_flag("-h,--help", "this help");
  CommandRunner run = command.define(*app);
  // In the pattern of command.h the runner holds the options that the app's bindings point into. A
  // caller that passes no runner lets them go here, so its app may be read for names and
  // descriptions but not parsed.
  if (runner != nullptr) *runner = std::move(run);
  return app;
}

// The synopsis's words: "FILE", "-o OUT", "[-s WxH]".
std::vector<std::string> SynopsisWords(const CLI::App& app) {
  std::vector<std::string> words;
  for (const CLI::Option* option : ListedOptions(app)) {
    // A name and its value form one word, so WrapWords cannot break a line between "-o" and "OUT".
    // An optional -s/--size with the value name WxH becomes "[-s WxH]", and a positional that
    // takes several values gets "..." inside its brackets.
    std::string word = ShortestName(option);
    if (!option->get_positional() && TakesValue(option)) word += " " + ValueName(option);
    if (option->get_positional() && option->get_items_expected_max() > 1) word += "...";
    if (!option->get_required()) word = "[" + word + "]";
    words.push_back(word);
  }
  return words;
}

// Words joined into lines of at most kHelpColumns, the first after `lead`, the
// others indented to line up under the first word.
std::string WrapWords(const std::string& lead, const std::vector<std::string>& words,
                      size_t indent) {
  std::string out = lead;
  size_t column = lead.size();
  bool first = true;
  for (const std::string& word : words) {
    // The 1 is the blank before the word: at column 70 a word of 9 letters ends at 80 and stays,
    // one of 10 moves to the next line. The first word stays beside `lead` whatever its length,
    // and a word is not split.
    if (!first && column + 1 + word.size() > kHelpColumns) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out;
}

// Paragraphs of `text` (split at blank lines), each wrapped.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> paragraphs;
  std::string current;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Lines of one paragraph are joined by a blank, and several empty lines in a row count as one
    // break. A line of blanks alone is not empty and does not split.
    if (line.empty()) {
      if (!current.empty()) paragraphs.push_back(current);
      current.clear();
    } else {
      current += (current.empty() ? "" : " ") + line;
    }
  }
  // Text seldom ends with an empty line, so the last paragraph is still waiting here.
  if (!current.empty()) paragraphs.push_back(current);
  return paragraphs;
}

// A usage error as one line, with the way to the command's help.
int UsageError(const Command& command, const std::string& reason) {
  std::fprintf(stderr, "qsx: %s; try 'qsx %s --help'\n", reason.c_str(), command.name.c_str());
  return kExitUsage;
}

// "unknown option --resolutoin (did you mean --resolution?)".
std::string UnknownOption(const CLI::App& app, const std::string& given) {
  std::string reason = "unknown option " + given;
  if (given.rfind("--", 0) != 0) return reason;
  // "--resolutoin=300": the name is before the value.
  const std::string name = given.substr(0, given.find('='));
  std::vector<std::string> names;
  // All options are candidates here, unlike in ListedOptions, so the help flag and hidden options
  // can be suggested too: "--hlep" leads to "--help".
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  const std::string closest = ClosestName(name, names);
  if (!closest.empty()) reason += " (did you mean " + closest + "?)";
  return reason;
}

// CLI11's reasons in the words of the other messages of qsx.
std::string ParseErrorReason(const CLI::App& app, const CLI::ParseError& error) {
  const std::string what = error.what();
  // An unknown option is named before what is missing: a mistyped option is
  // the likelier cause of both ("qsx render --ouput x.png").
  const std::vector<std::string> extra = app.remaining();
  if (!extra.empty()) {
    const std::string& first = extra.front();
    // A lone "-" and "--" are not taken for option names. Only the first leftover argument is
    // looked at.
    if (first.size() > 1 && first[0] == '-' && first != "--") return UnknownOption(app, first);
    // A leftover plain word is named only when it is itself the error; with another error, such as
    // a missing required option, the checks below give the reason.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      return "unexpected argument '" + first + "'";
    }
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    for (const CLI::Option* option : ListedOptions(app)) {
      // count() tells what the failed parse had already seen, so `app` has to be the parsed one;
      // on a fresh app every required option would look missing. The first one not given is named,
      // as "no FILE given" or "-o OUT is required".
      if (!option->get_required() || option->count() > 0) continue;
      if (option->get_positional()) return "no " + option->get_name() + " given";
      return ShortestName(option) + " " + ValueName(option) + " is required";
    }
  }
  // "--output: At Most 1 required but received 2", "--output: 1 required OUT missing",
  // "Could not convert: --scroll = x".
  const size_t colon = what.find(':');
  // Only messages that begin with an option's name are reworded. "Could not convert: --scroll = x"
  // has a colon too, but does not start with "--" and goes out as CLI11 wrote it.
  if (colon != std::string::npos && what.rfind("--", 0) == 0) {
    const CLI::Option* option = app.get_option_no_throw(what.substr(0, colon));
    if (option != nullptr && dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
      // Both cases arrive as the same exception type, so CLI11's own wording is what tells a
      // missing value from a repeated option.
      if (what.find("missing") != std::string::npos) {
        return ShortestName(option) + " needs a value (" + ValueName(option) + ")";
      }
      return ShortestName(option) + " is given more than once";
    }
  }
  return what;
}

}  // namespace

CommandRegistrar::CommandRegistrar(Command command) {
  // The name is copied before `command` is moved from, as the order in which a call's arguments
  // are evaluated is not fixed. emplace leaves an existing entry alone, so of two commands with
  // one name the first registered stays.
  std::string name = command.name;
  Registry().emplace(std::move(name), std::move(command));
}

const std::map<std::string, Command>& RegisteredCommands() { return Registry(); }

const Command* FindCommand(std::string_view name) {
  const auto found = Registry().find(std::string(name));
  return found == Registry().end() ? nullptr : &found->second;
}

std::string UnknownCommand(const std::string& name) {
  std::vector<std::string> names;
  for (const auto& [known, command] : Registry()) names.push_back(known);
  const std::string closest = ClosestName(name, names);
  return "unknown command '" + name + "'" +
         (closest.empty() ? "" : " (did you mean '" + closest + "'?)");
}

int RunCommand(const Command& command, const std::vector<std::string>& args) {
  CommandRunner run;
  // `run` has to be taken along even though it is called last: it keeps alive the options that
  // parse writes into.
  std::unique_ptr<CLI::App> app = DefinedApp(command, &run);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a kind of ParseError, so its handler must stand before the general
    // one, or --help would end as a usage error.
    std::fputs(CommandHelp(command).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    return UsageError(command, ParseErrorReason(*app, error));
  }
  // The runner is called outside the try block, so an exception from the command's own work is not
  // reported as a wrong command line.
  return run();
}

CLI::Option* AddValue(CLI::App& app, const std::string& names, std::string* into,
                      const std::string& valueName, const std::string& description,
                      const std::string& defaultText) {
  // The value name must not be empty: TakesValue tells options from flags by it, and help, manual
  // and completion follow that.
  CLI::Option* option = app.add_option(names, *into, description)->type_name(valueName);
  // This sets only the text that help shows. `*into` keeps what the caller put there when the
  // option is not given, so the command itself has to bring about the default it announces.
  if (!defaultText.empty()) option->default_str(defaultText);
  return option;
}

CLI::Option* AddFlag(CLI::App& app, const std::string& names, bool* into,
                     const std::string& description) {
  // Without the override a flag can only be switched on: "--strict=false" is refused.
  return app.add_flag(names, *into, description)->disable_flag_override();
}

CLI::Option* AddShowFile(CLI::App& app, std::string* file) {
  return app.add_option("FILE", *file, "the show file (a plain file or a compound file)")
      ->type_name("FILE")
      ->required();
}

CLI::Option* AddSlides(CLI::App& app, std::string* pages, const std::string& what) {
  // "every slide" is a phrase for the reader, not a value that parses: without -p the string stays
  // as it was, and LoadShowSlides takes an empty one to mean all slides.
  return AddValue(
      app, "-p,--pages", pages, "SLIDES",
      "the slides to " + what +
          ", in this order, each once: a list such as 1,3,5-7,N (N: the last slide); a range "
          "may be open (9-: from 9 to the last, -3: from the first to 3), and one past the "
          "last slide ends there",
      "every slide");
}

CLI::Option* AddSize(CLI::App& app, std::string* size, const std::string& description,
                     const std::string& defaultText) {
  return AddValue(app, "-s,--size", size, "WxH", description, defaultText);
}

CLI::Option* AddStrict(CLI::App& app, bool* strict) {
  return AddFlag(app, "--strict", strict,
                 "a show with problems (or without slides) is an error: exit 3, write nothing");
}

CLI::Option* AddQuiet(CLI::App& app, bool* quiet) {
  return AddFlag(app, "-q,--quiet", quiet, "no progress line on the terminal");
}

std::string ClosestName(std::string_view word, const std::vector<std::string>& candidates) {
  // Edits between two words: letters replaced, dropped or added, and two
  // neighbours swapped, each one edit.
  const auto distance = [](std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits that turn the first i letters of `a` into the first j of `b`.
    // The first row and column are pure additions and drops, and the answer is in the last cell.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
        // Two crossed neighbours cost one edit on top of the words before them, where two
        // replacements would cost 2: "--resolutoin" is 1 away from "--resolution".
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
      }
    }
    return d[a.size()][b.size()];
  };
  // Long words take more slips: one edit up to 4 letters, two up to 8, three beyond.
  const size_t letters = word.size() - std::min(word.size(), word.find_first_not_of('-'));
  // Leading dashes are not counted as letters: "--resolutoin" has 10 and may be 3 edits off,
  // "rendr" has 5 and may be 2 off. A word of dashes alone has 0 letters.
  const size_t allowed = letters <= 4 ? 1 : letters <= 8 ? 2 : 3;
  std::string best;
  // Starting one above the limit makes `d < bestDistance` the test for close enough as well. While
  // `best` is empty a tie means nothing, and the first candidate within the limit clears it.
  size_t bestDistance = allowed + 1;
  bool tie = false;
  std::vector<std::string> extending;  // the candidates that `word` begins
  for (const std::string& candidate : candidates) {
    if (candidate == word) continue;
    if (candidate.size() > word.size() && candidate.compare(0, word.size(), word) == 0 &&
        letters >= 2) {
      extending.push_back(candidate);
    }
    const size_t d = distance(word, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
      tie = false;
    } else if (d == bestDistance && candidate != best) {
      // Two different names equally near leave no single likely one, so neither is suggested
      // unless a nearer one follows. The same name listed twice is no tie.
      tie = true;
    }
  }
  if (!best.empty() && !tie) return best;
  // This catches shortened names that are too many edits away: "--res" has 3 letters and allows 1
  // edit, "--resolution" is 7 off, yet it is suggested if no other candidate begins with "--res".
  if (extending.size() == 1) return extending.front();
  return "";
}

std::string Wrap(std::string_view text, size_t width, size_t firstIndent, size_t indent) {
  std::string out(firstIndent, ' ');
  size_t column = firstIndent;
  bool lineEmpty = true;
  size_t at = 0;
  while (at < text.size()) {
    // Runs of blanks shrink to one, and those at either end vanish. Only blanks separate words, so
    // text with line breaks goes through Paragraphs first.
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // A break needs something on the line already, so a word wider than the room left after the
    // indent stands alone on its line and runs over, with no empty line before it.
    if (!lineEmpty && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
    at = end;
  }
  return out;
}

std::string Synopsis(const Command& command) {
  const std::unique_ptr<CLI::App> app = DefinedApp(command);
  std::string out = command.name;
  for (const std::string& word : SynopsisWords(*app)) out += " " + word;
  return out;
}

std::string CommandHelp(const Command& command) {
  const std::unique_ptr<CLI::App> app = DefinedApp(command);
  const std::string lead = "usage: qsx " + command.name + " ";
  std::string out = WrapWords(lead, SynopsisWords(*app), lead.size()) + "\n\n";
  const std::string description =
      command.description.empty() ? command.summary : command.description;
  for (const std::string& paragraph : Paragraphs(description)) {
    out += Wrap(paragraph, kHelpColumns, 0, 0) + "\n\n";
  }
  std::vector<const CLI::Option*> options = ListedOptions(*app);
  options.push_back(app->get_help_ptr());
  for (const CLI::Option* option : options) {
    const std::string label = "  " + OptionLabel(option);
    const std::string text =
        option == app->get_help_ptr() ? "this help" : OptionDescription(option);
    // At least two blanks must part label and description. "  -o, --output OUT" has 18 characters
    // and is padded with 6, while a label of 23 or more gets a line of its own.
    if (label.size() + 2 <= kOptionColumn) {
      // The text is wrapped as if it began at the option column, so that its first line breaks at
      // the right place; the blanks of that indent are then cut off, since the padded label takes
      // their room.
      out += label + std::string(kOptionColumn - label.size(), ' ') +
             Wrap(text, kHelpColumns, kOptionColumn, kOptionColumn).substr(kOptionColumn) + "\n";
    } else {
      out += label + "\n" + Wrap(text, kHelpColumns, kOptionColumn, kOptionColumn) + "\n";
    }
  }
  if (!command.examples.empty()) {
    out += "\nexamples:\n";
    for (const Example& example : command.examples) {
      out += Wrap(example.commandLine, kHelpColumns, 2, 6) + "\n";
      out += Wrap(example.meaning, kHelpColumns, 6, 6) + "\n";
    }
  }
  return out;
}

std::string MainHelp() {
  std::string out =
      "usage: qsx COMMAND [ARGUMENTS]\n"
      "       qsx help COMMAND    (or qsx COMMAND --help): a command's options\n"
      "       qsx --version\n"
      "\n"
      "Shows, prints and converts Ondrix Slidewright show files (.qsx).\n"
      "\n"
      "commands:\n";
  for (const auto& [name, command] : Registry()) {
    const std::unique_ptr<CLI::App> app = DefinedApp(command);
    const std::string lead = "  qsx " + name + " ";
    out += WrapWords(lead, SynopsisWords(*app), lead.size()) + "\n";
    out += Wrap(command.summary, kHelpColumns, 6, 6) + "\n";
  }
  // These numbers repeat the kExit constants of command.h by hand, so a changed or added status
  // has to be entered here too.
  out +=
      "\n"
      "Exit status: 0 done, 1 failed, 2 wrong command line, 3 a show with problems\n"
      "under --strict, 4 a conversion stopped by a failure that may pass (a full\n"
      "disk: --resume goes on), 130 interrupted.\n";
  return out;
}

namespace {

// Text for scdoc: its markup characters taken literally.
std::string Scdoc(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The escaping is done on each piece before markup is put around it; escaping a finished line
    // would turn the markup into plain characters.
    if (c == '*' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string ManualCommands() {
  std::string out;
  for (const auto& [name, command] : Registry()) {
    const std::unique_ptr<CLI::App> app = DefinedApp(command);
    out += "## " + Scdoc("qsx " + Synopsis(command)) + "\n\n";
    const std::string description =
        command.description.empty() ? command.summary : command.description;
    for (const std::string& paragraph : Paragraphs(description)) out += Scdoc(paragraph) + "\n\n";
    for (const CLI::Option* option : ListedOptions(*app)) {
      std::string label;
      if (option->get_positional()) {
        label = "_" + Scdoc(option->get_name()) + "_";
      } else {
        // Names come out bold and the value underlined, as in "*-o*, *--output* _OUT_".
        for (const std::string& s : option->get_snames()) {
          label += (label.empty() ? "" : ", ") + ("*-" + Scdoc(s) + "*");
        }
        for (const std::string& l : option->get_lnames()) {
          label += (label.empty() ? "" : ", ") + ("*--" + Scdoc(l) + "*");
        }
        if (TakesValue(option)) label += " _" + Scdoc(ValueName(option)) + "_";
      }
      out += label + "\n\t" + Scdoc(OptionDescription(option)) + "\n\n";
    }
    if (!command.examples.empty()) {
      out += "Examples:\n\n";
      for (const Example& example : command.examples) {
        out += "\t*" + Scdoc(example.commandLine) + "*\n\n\t\t" + Scdoc(example.meaning) + "\n\n";
      }
    }
  }
  return out;
}

std::string BashCompletion() {
  std::string names;
  for (const auto& [name, command] : Registry()) names += (names.empty() ? "" : " ") + name;
  // _init_completion, from the bash-completion package, fills cur, prev, words and cword. The
  // first word is completed to a command or a general option, and later words by the arm for that
  // command below.
  std::string out =
      "# bash completion for qsx; written by 'qsx help --bash-completion' from the\n"
      "# commands' own definitions.\n"
      "_qsx() {\n"
      "  local cur prev words cword\n"
      "  _init_completion || return\n"
      "  local commands='" +
      names +
      "'\n"
      "  if [[ $cword -eq 1 ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case ${words[1]} in\n";
  for (const auto& [name, command] : Registry()) {
    const std::unique_ptr<CLI::App> app = DefinedApp(command);
    // ListedOptions leaves out the help flag, so it is put in by hand.
    std::string flags = "-h --help";
    std::string files, folders, none, destinations;
    std::vector<std::pair<std::string, std::string>> choices;
    for (const CLI::Option* option : ListedOptions(*app)) {
      if (option->get_positional()) continue;
      // `spelled` is a pattern for the inner case on $prev, such as "-o|--output", so either
      // spelling leads to the same completion.
      std::string spelled;
      for (const std::string& s : option->get_snames())
        spelled += (spelled.empty() ? "-" : "|-") + s;
      for (const std::string& l : option->get_lnames()) {
        spelled += (spelled.empty() ? "--" : "|--") + l;
      }
      for (const std::string& s : option->get_snames()) flags += " -" + s;
      for (const std::string& l : option->get_lnames()) flags += " --" + l;
      // A flag is offered among the options but gets no arm, because the word after it is not its
      // value.
      if (!TakesValue(option)) continue;
      const std::string value = ValueName(option);
      // A value name that lists its choices serves as the completion list as well: "a|b|c" offers
      // the words a, b and c.
      if (value.find('|') != std::string::npos) {
        std::string words = value;
        std::replace(words.begin(), words.end(), '|', ' ');
        choices.emplace_back(spelled, words);
        continue;
      }
      // The value name alone decides what is completed, so a new name for a path has to be added
      // here or it falls into `none`. `kind` refers to one of the four strings, and the append
      // below extends that arm's pattern.
      const bool path =
          value == "OUT" || value == "SHOT" || value == "PDFPATTERN" || value == "FILE";
      std::string& kind = path                     ? files
                          : value == "OUTDIR"      ? folders
                          : value == "DESTINATION" ? destinations
                                                   : none;
      kind += (kind.empty() ? "" : "|") + spelled;
    }
    std::string cases;
    if (!files.empty()) cases += "        " + files + ") _filedir; return ;;\n";
    if (!folders.empty()) cases += "        " + folders + ") _filedir -d; return ;;\n";
    if (!destinations.empty()) {
      // lpstat runs when the user completes, not when the script is written, so the printers
      // offered are those present at that moment. If it fails, "default" is still offered.
      cases += "        " + destinations +
               ") COMPREPLY=($(compgen -W \"default $(lpstat -e 2>/dev/null)\" -- \"$cur\")); "
               "return ;;\n";
    }
    for (const auto& [spelled, words] : choices) {
      cases += "        " + spelled + ") COMPREPLY=($(compgen -W \"" + words +
               "\" -- \"$cur\")); return ;;\n";
    }
    // The empty arm returns without suggestions; otherwise a value such as a size would fall
    // through to the file names offered below.
    if (!none.empty()) cases += "        " + none + ") return ;;\n";
    out += "    " + name + ")\n";
    if (!cases.empty()) out += "      case $prev in\n" + cases + "      esac\n";
    // The argument of help is a command's name, so this arm offers those and skips the options and
    // file names that the other commands get.
    if (name == "help") {
      out += "      COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n      ;;\n";
      continue;
    }
    out += "      if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W \"" + flags +
           "\" -- \"$cur\"))\n      else\n        _filedir\n      fi\n      ;;\n";
  }
  out += "  esac\n}\ncomplete -F _qsx qsx\n";
  return out;
}

}  // namespace qsx::cli
