// The files a batch writes for one show, and how they come into place: each is
// written under a temporary name beside its final one and renamed when it is
// complete, so that a stopped batch never leaves a cut file under a final name.
#pragma once

#include <string>
#include <string_view>

namespace qsx::cli {

// "dir/.name.part" for "dir/name".
std::string TemporaryName(const std::string& finalPath);
bool IsTemporaryName(std::string_view fileName);
// Whether `fileName` is one a show's conversion writes: slide-N.png,
// slide-N.jpg, slide-N.svg, slides.pdf, text.txt, text.json, info.json.
bool IsConvertOutput(std::string_view fileName);

// Each of the calls below that fails gives the reason in words and, when
// `cause` is given, the system's error number (0 for a failure of another
// kind).

// Renames the temporary file of `finalPath` to it. False with the system's
// error text; the temporary file is removed then.
bool CommitOutput(const std::string& finalPath, std::string* error, int* cause = nullptr);

// Makes a folder and the folders above it. False with the reason.
bool MakeFolders(const std::string& folder, std::string* error, int* cause = nullptr);

// Makes the show's folder (and the folders above it) and removes what an earlier
// conversion of the show left in it: its outputs and temporary files, nothing
// else (another show's folder may lie inside). False with the reason.
bool PrepareShowFolder(const std::string& folder, std::string* error, int* cause = nullptr);
// Removes the temporary files in the show's folder (after its worker was killed).
void RemoveTemporaries(const std::string& folder);

}  // namespace qsx::cli
