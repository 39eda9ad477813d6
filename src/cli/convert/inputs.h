// The inputs of a batch: named files, directories searched for shows, lists of
// paths; the output folder of each, and the deterministic shares (shards) of
// the whole list.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qsx::cli {

struct ConvertInput {
  std::string path;  // as found: the name given, or a directory given joined with the path below it
  std::string folder;  // the show's output folder, relative to the output folder of the batch
};

// Whether a file starting with `head` holds a show by its content: the show
// signature, or the signature of a compound file (whose show stream the
// worker then looks for).
bool LooksLikeShow(std::span<const uint8_t> head);
// Whether `path` ends in ".qsx", in any case.
bool HasShowName(std::string_view path);

// Collects the inputs in a stable order:
// - a name that is not a directory is an input whatever it holds (a missing
//   or foreign file gets its failed line in the manifest);
// - a directory is walked in name order, without following links to
//   directories; a file below it is an input when it has the show name or
//   show content;
// - each list gives one name a line, as if named (blank lines are skipped),
//   or with `separator` '\0' one name before each NUL (as find -print0 writes
//   them: a name may hold a line break); "-" is `standardInput`.
// A path met twice is one input. Folders that cannot be read, and lists that
// cannot be opened, are reported in `warnings` ("PATH: REASON") and skipped.
// `outputFolder`, when it lies inside a directory searched, is not searched:
// a batch does not walk its own outputs.
std::vector<ConvertInput> CollectInputs(const std::vector<std::string>& names,
                                        const std::vector<std::string>& lists,
                                        std::istream* standardInput,
                                        std::vector<std::string>* warnings,
                                        const std::string& outputFolder = {},
                                        char separator = '\n');

// The output folder of a show: the path below the directory it was found in
// (`relative`) with ".qsx" removed; for a name given directly, the name itself
// when it is relative and stays below the current folder, else its last part.
std::string OutputFolderOf(std::string_view relative);

// Makes folders unique in the list's order: a folder met again, or one that
// names something the batch writes itself (`reserved`), gets "-2", "-3", ...
void MakeFoldersUnique(std::vector<ConvertInput>& inputs, const std::set<std::string>& reserved);

// --shard K/N: share K (0 to N-1) of N.
struct Shard {
  uint32_t index = 0;
  uint32_t count = 1;
};
std::optional<Shard> ParseShard(std::string_view text, std::string* error);
// The share of a path: a 64-bit FNV-1a hash of its bytes, modulo the count, so
// every machine given the same list agrees without talking to the others.
uint32_t ShareOf(std::string_view path, uint32_t count);
std::vector<ConvertInput> InShard(const std::vector<ConvertInput>& inputs, const Shard& shard);

}  // namespace qsx::cli
