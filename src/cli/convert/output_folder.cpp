/*
 * Keeps a show's output folder in order with plain POSIX calls. PrepareShowFolder clears the
 * folder before a conversion, CommitOutput moves a finished file to its final name, and
 * RemoveTemporaries sweeps up what was never committed. TemporaryName builds the names that
 * IsTemporaryName recognises, so the two must change together. Failures travel as false, a text in
 * error and, when asked for, an errno value in cause.
 */
#include "cli/convert/output_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qsx::cli {
namespace {

constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::string_view kFixedOutputs[] = {"slides.pdf", "text.txt", "text.json", "info.json"};
constexpr std::string_view kSlidePrefix = "slide-";
constexpr std::string_view kSlideExtensions[] = {".png", ".jpg", ".svg"};

// Takes the whole list before a caller unlinks anything, so that removing entries cannot disturb a
// readdir in progress.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* stream = opendir(folder.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) names.push_back(entry->d_name);
  closedir(stream);
  return names;
}

// "PATH: REASON" of the system's error `number`.
bool Failed(const std::string& path, int number, std::string* error, int* cause) {
  *error = path + ": " + strerror(number);
  if (cause != nullptr) *cause = number;
  return false;
}

}  // namespace

bool MakeFolders(const std::string& folder, std::string* error, int* cause) {
  // The search starts at index 1 so that the root of an absolute path is not made: /a/b gives /a,
  // then at npos the whole path.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Failed(part, errno, error, cause);
    }
    if (slash == std::string::npos) break;
  }
  // mkdir reports EEXIST for a plain file of that name too, so the last part must be checked to be
  // a folder.
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Failed(folder, ENOTDIR, error, cause);
  }
  return true;
}

std::string TemporaryName(const std::string& finalPath) {
  const size_t slash = finalPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return finalPath.substr(0, nameStart) + "." + finalPath.substr(nameStart) +
         std::string(kTemporarySuffix);
}

bool IsTemporaryName(std::string_view name) {
  // At least one character must stand between the dot and the suffix: .a.part passes, ..part does
  // not.
  return name.size() > 1 + kTemporarySuffix.size() && name.front() == '.' &&
         name.ends_with(kTemporarySuffix);
}

bool IsConvertOutput(std::string_view name) {
  for (std::string_view fixed : kFixedOutputs) {
    if (name == fixed) return true;
  }
  if (!name.starts_with(kSlidePrefix)) return false;
  for (std::string_view extension : kSlideExtensions) {
    if (!name.ends_with(extension)) continue;
    // The prefix ends in a hyphen and the extensions begin with a dot, so they cannot overlap and
    // the length cannot wrap: slide-12.png leaves 12 - 6 - 4 = 2 characters.
    const std::string_view number =
        name.substr(kSlidePrefix.size(), name.size() - kSlidePrefix.size() - extension.size());
    if (number.empty()) return false;
    for (const char c : number) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
  }
  return false;
}

bool CommitOutput(const std::string& finalPath, std::string* error, int* cause) {
  const std::string temporary = TemporaryName(finalPath);
  if (std::rename(temporary.c_str(), finalPath.c_str()) == 0) return true;
  // Saved first, since remove may overwrite errno.
  const int number = errno;
  std::remove(temporary.c_str());
  return Failed(finalPath, number, error, cause);
}

bool PrepareShowFolder(const std::string& folder, std::string* error, int* cause) {
  if (!MakeFolders(folder, error, cause)) return false;
  for (const std::string& name : FileNames(folder)) {
    if (!IsTemporaryName(name) && !IsConvertOutput(name)) continue;
    const std::string path = folder + "/" + name;
    struct stat info;
    // lstat does not follow a symbolic link, so the link goes and its target stays; a directory is
    // kept even under an output's name.
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && unlink(path.c_str()) != 0) {
      return Failed(path, errno, error, cause);
    }
  }
  return true;
}

void RemoveTemporaries(const std::string& folder) {
  for (const std::string& name : FileNames(folder)) {
    if (IsTemporaryName(name)) unlink((folder + "/" + name).c_str());
  }
}

}  // namespace qsx::cli
