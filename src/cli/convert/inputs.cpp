/*
 * Turns the names, folders and lists given to a batch into one ordered list of inputs, each with a
 * relative output folder. CollectInputs feeds names and then lists to a Collector, which walks
 * directories, drops paths already seen and derives each folder with OutputFolderOf. Different
 * paths can yield the same folder, which MakeFoldersUnique settles over a finished list.
 * ParseShard, ShareOf and InShard then pick a share of the inputs by hashing their paths, so the
 * choice depends on the path's spelling and not on its place in the list.
 */
#include "cli/convert/inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

namespace qsx::cli {
namespace {

constexpr std::array<uint8_t, 4> kShowSignature = {0xFF, 'Q', 'X', 'V'};
constexpr std::array<uint8_t, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                       0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::string_view kShowExtension = ".qsx";
// Directory trees deeper than this are not walked further (a bound against
// pathological trees; links to directories are not followed at all).
constexpr int kMaxDepth = 64;
constexpr uint32_t kMaxShards = 1000000;

// The length is tested first, so a head shorter than the signature is a mismatch and is not read
// past its end.
template <size_t N>
bool StartsWith(std::span<const uint8_t> head, const std::array<uint8_t, N>& signature) {
  return head.size() >= N && std::equal(signature.begin(), signature.end(), head.begin());
}

bool HasContentOfShow(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging should the path be a pipe with no writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Eight bytes hold the longer of the two signatures; a longer one would need a bigger buffer.
  std::array<uint8_t, 8> head{};
  const ssize_t n = read(fd, head.data(), head.size());
  close(fd);
  // An empty file gives 0 and a failed read -1, which must not reach the cast to an unsigned size.
  return n > 0 && LooksLikeShow(std::span<const uint8_t>(head.data(), static_cast<size_t>(n)));
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string WithoutShowName(std::string_view path) {
  if (HasShowName(path)) {
    path.remove_suffix(kShowExtension.size());
  }
  return std::string(path);
}

// Components of a path without empty and "." parts.
std::vector<std::string_view> Parts(std::string_view path) {
  // "a//./b" gives "a" and "b", while ".." is kept for the caller to judge. The parts are views
  // into `path` and must not outlive its characters.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash `find` gives npos, cut here to the size; `start` then moves past the
    // size and ends the loop.
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

struct Collector {
  std::vector<ConvertInput> inputs;
  std::set<std::string> seen;
  std::vector<std::string>* warnings;
  std::optional<std::pair<dev_t, ino_t>> skip;  // the batch's output folder

  void Add(const std::string& path, const std::string& folder) {
    // Paths are compared as text, so "a.qsx" and "./a.qsx" are two inputs.
    if (seen.insert(path).second) inputs.push_back({path, folder});
  }

  void Walk(const std::string& dir, const std::string& relative, int depth) {
    if (depth > kMaxDepth) {
      warnings->push_back(dir + ": folders nested too deep, not searched");
      return;
    }
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) {
      warnings->push_back(dir + ": " + strerror(errno));
      return;
    }
    // The names are gathered and the directory closed before going deeper, so a deep tree does not
    // hold a descriptor open for each level. Sorting is needed because readdir promises no order.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(stream);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = Join(dir, name);
      // `path` opens the file, while `below` leaves out the directory the search began in and so
      // shapes the output folder.
      const std::string below = relative.empty() ? name : relative + "/" + name;
      struct stat info;
      if (lstat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        // Device and inode identify the output folder however its path was spelled.
        if (!skip || *skip != std::make_pair(info.st_dev, info.st_ino)) {
          Walk(path, below, depth + 1);
        }
        continue;
      }
      // A link to a plain file is followed; a link to a folder is not.
      if (S_ISLNK(info.st_mode) && (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
        continue;
      }
      if (!S_ISREG(info.st_mode)) continue;
      // The name is tested first, which saves opening files that already have the extension.
      if (HasShowName(name) || HasContentOfShow(path)) Add(path, OutputFolderOf(below));
    }
  }

  void Name(const std::string& name) {
    struct stat info;
    // `stat` follows links, so a link to a directory is walked when named directly, unlike one met
    // during a walk. A missing file is still added, and RunBatch records its failure when it
    // cannot be hashed.
    if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      Walk(name, "", 0);
    } else {
      Add(name, OutputFolderOf(name));
    }
  }

  void List(std::istream& in, char separator) {
    std::string line;
    while (std::getline(in, line, separator)) {
      // Drops the carriage return of lists with CRLF line ends. With a NUL separator it is kept as
      // part of the name.
      if (separator == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) Name(line);
    }
  }
};

}  // namespace

bool LooksLikeShow(std::span<const uint8_t> head) {
  return StartsWith(head, kShowSignature) || StartsWith(head, kCompoundSignature);
}

bool HasShowName(std::string_view path) {
  if (path.size() < kShowExtension.size()) return false;
  const std::string_view end = path.substr(path.size() - kShowExtension.size());
  return std::equal(end.begin(), end.end(), kShowExtension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::vector<ConvertInput> CollectInputs(const std::vector<std::string>& names,
                                        const std::vector<std::string>& lists,
                                        std::istream* standardInput,
                                        std::vector<std::string>* warnings,
                                        const std::string& outputFolder, char separator) {
  Collector collector;
  collector.warnings = warnings;
  struct stat info;
  // An output folder that does not exist yet has nothing in it to skip.
  if (!outputFolder.empty() && stat(outputFolder.c_str(), &info) == 0) {
    collector.skip = std::make_pair(info.st_dev, info.st_ino);
  }
  for (const std::string& name : names) collector.Name(name);
  for (const std::string& list : lists) {
    if (list == "-") {
      if (standardInput) collector.List(*standardInput, separator);
      continue;
    }
    std::ifstream in(list, std::ios::binary);
    if (!in) {
      warnings->push_back(list + ": " + strerror(errno));
      continue;
    }
    collector.List(in, separator);
  }
  // The move is spelled out because a member of a local is not moved by a plain return.
  return std::move(collector.inputs);
}

std::string OutputFolderOf(std::string_view name) {
  std::vector<std::string_view> parts = Parts(name);
  // "a//./b.QSX" stays below and gives "a/b"; "/x/c.qsx" and "../c.qsx" do not, and give just "c".
  const bool below = !name.starts_with('/') &&
                     std::none_of(parts.begin(), parts.end(), [](auto p) { return p == ".."; });
  std::string folder;
  if (below) {
    for (std::string_view part : parts) {
      if (!folder.empty()) folder += '/';
      folder += part;
    }
  } else if (!parts.empty() && parts.back() != "..") {
    folder = parts.back();
  }
  folder = WithoutShowName(folder);
  // Nothing usable ("/", "..", ".qsx"): a plain name still keeps it inside.
  if (folder.empty() || folder.starts_with('.')) folder = "show" + folder;
  return folder;
}

void MakeFoldersUnique(std::vector<ConvertInput>& inputs, const std::set<std::string>& reserved) {
  std::set<std::string> taken = reserved;
  for (ConvertInput& input : inputs) {
    if (taken.insert(input.folder).second) continue;
    // Suffixed names are taken too, so later inputs cannot collide with them: "a", "a", "a-2"
    // become "a", "a-2", "a-2-2".
    for (int n = 2;; ++n) {
      const std::string candidate = input.folder + "-" + std::to_string(n);
      if (taken.insert(candidate).second) {
        input.folder = candidate;
        break;
      }
    }
  }
}

std::optional<Shard> ParseShard(std::string_view text, std::string* error) {
  const size_t slash = text.find('/');
  Shard shard;
  const auto number = [](std::string_view s, uint32_t* value) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    // The whole text must be used up, so "1/2/3" fails on the count "2/3". Signs and numbers too
    // big for 32 bits fail as well.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
  };
  if (slash == std::string_view::npos || !number(text.substr(0, slash), &shard.index) ||
      !number(text.substr(slash + 1), &shard.count) || shard.count < 1 ||
      shard.count > kMaxShards || shard.index >= shard.count) {
    *error = "bad shard '" + std::string(text) + "' (K/N, K from 0 to N-1)";
    return std::nullopt;
  }
  return shard;
}

uint32_t ShareOf(std::string_view path, uint32_t count) {
  constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t hash = kOffsetBasis;
  for (const char c : path) {
    // Whether `char` is signed depends on the platform; the cast makes bytes above 127 hash alike
    // on all of them.
    hash ^= static_cast<uint8_t>(c);
    hash *= kPrime;
  }
  // A count of 0 is treated as 1, which avoids a division by zero.
  return static_cast<uint32_t>(hash % std::max<uint32_t>(1, count));
}

std::vector<ConvertInput> InShard(const std::vector<ConvertInput>& inputs, const Shard& shard) {
  std::vector<ConvertInput> share;
  for (const ConvertInput& input : inputs) {
    // Each path has exactly one share, so for a given count the shares do not overlap and together
    // cover the list, each in its order.
    if (ShareOf(input.path, shard.count) == shard.index) share.push_back(input);
  }
  return share;
}

}  // namespace qsx::cli
