// The bounds a compound file's directory must keep before a compound-file
// library is given it, checked over the file's bytes without that library:
// both backends give their reader only directories that keep them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qsx::storage {

// Entries reached from the root, and links on the way to an entry.
constexpr uint32_t kMaxDirectoryEntries = 4096;
constexpr uint32_t kMaxDirectoryDepth = 1024;

// Reads `count` bytes at `offset` of the file into `out`; false when they
// cannot all be read.
using FileReader = std::function<bool(uint64_t offset, size_t count, uint8_t* out)>;

// Whether the directory of the compound file of `size` bytes can be given to a
// library: the root has no siblings, and following the sibling and child links
// of every entry from the root, no entry is met twice, and the entries met and
// the depth stay within the bounds above. Links to entries that do not exist
// lead nowhere. A file whose header cannot be read is left to the library,
// which refuses it. Work and memory are bounded by the size of the file.
bool DirectoryIsBounded(uint64_t size, const FileReader& read);

}  // namespace qsx::storage
