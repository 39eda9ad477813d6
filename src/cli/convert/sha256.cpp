/*
 * Hashes bytes in memory or a whole file into lowercase hexadecimal. Both entry points take a
 * started context from NewContext, feed it, and let Finish close the digest and spell it out. The
 * helpers report a libcrypto failure as a null context or an empty string; DigestFile turns either
 * into an error text, while Sha256Hex answers with an empty string.
 */
#include "cli/convert/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qsx::cli {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// High nibble first, two digits a byte: 0xAF gives "af", and the 32 bytes of a SHA-256 give 64
// characters.
std::string Hex(const unsigned char* digest, unsigned int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0xF];
  }
  return out;
}

Context NewContext() {
  Context context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

std::string Finish(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return {};
  return Hex(digest, length);
}

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  Context context = NewContext();
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
  return Finish(context.get());
}

std::optional<FileDigest> DigestFile(const std::string& path, std::string* error) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before its type can be
  // checked.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = strerror(errno);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info;
  // Asked of the descriptor, not the path, so the file judged is the one read below.
  if (fstat(fd, &info) != 0) {
    *error = strerror(errno);
    return std::nullopt;
  }
  // A pipe or a device could block or never end: only plain files are shows.
  if (S_ISDIR(info.st_mode)) {
    *error = strerror(EISDIR);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return std::nullopt;
  }
  Context context = NewContext();
  if (!context) {
    *error = "cannot compute SHA-256";
    return std::nullopt;
  }
  FileDigest digest;
  std::vector<unsigned char> block(1 << 16);
  for (;;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n));
    // Counted from the bytes read, so size and digest describe the same data even if the file
    // grows meanwhile.
    digest.size += static_cast<uint64_t>(n);
  }
  digest.sha256 = Finish(context.get());
  if (digest.sha256.empty()) {
    *error = "cannot compute SHA-256";
    return std::nullopt;
  }
  return digest;
}

}  // namespace qsx::cli
