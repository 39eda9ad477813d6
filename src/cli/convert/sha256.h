// SHA-256 of a file, through OpenSSL's libcrypto.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qsx::cli {

// 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);
// The digest of the file at `path` and its size, read in blocks; nullopt with
// the system's error text in `error` when it cannot be read or is not a
// plain file.
struct FileDigest {
  std::string sha256;
  uint64_t size = 0;
};
std::optional<FileDigest> DigestFile(const std::string& path, std::string* error);

}  // namespace qsx::cli
