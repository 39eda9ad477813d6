#include "platform/storage/compound_file.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "platform/native/loading/shared_library.h"
#include "platform/storage/compound_directory.h"

namespace qsx::storage {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Reads go in large pieces; after a failure the rest of the piece is retried
// sector by sector so that the count delivered is exact.
constexpr size_t kReadPiece = 64 * 1024;
constexpr size_t kSectorPiece = 512;

// libgsf is loaded when a compound file is first opened (see
// platform/native/loading): most shows are plain files.
struct GsfLibrary {
  decltype(&::gsf_init) gsf_init = nullptr;
  decltype(&::g_log_set_handler) g_log_set_handler = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
  decltype(&::gsf_input_size) gsf_input_size = nullptr;
  decltype(&::gsf_input_seek) gsf_input_seek = nullptr;
  decltype(&::gsf_input_read) gsf_input_read = nullptr;
  decltype(&::gsf_input_stdio_new) gsf_input_stdio_new = nullptr;
  decltype(&::gsf_infile_msole_new) gsf_infile_msole_new = nullptr;
  decltype(&::gsf_infile_num_children) gsf_infile_num_children = nullptr;
  decltype(&::gsf_infile_name_by_index) gsf_infile_name_by_index = nullptr;
  decltype(&::gsf_infile_child_by_index) gsf_infile_child_by_index = nullptr;
  decltype(&::gsf_infile_get_type) gsf_infile_get_type = nullptr;
  decltype(&::g_type_check_instance_is_a) g_type_check_instance_is_a = nullptr;
};

struct LoadedGsf {
  loading::SharedLibrary library{QSX_GSF_SONAME};
  GsfLibrary functions;
  LoadedGsf() {
    library.Find(functions.gsf_init, "gsf_init");
    library.Find(functions.g_log_set_handler, "g_log_set_handler");
    library.Find(functions.g_object_unref, "g_object_unref");
    library.Find(functions.g_error_free, "g_error_free");
    library.Find(functions.gsf_input_size, "gsf_input_size");
    library.Find(functions.gsf_input_seek, "gsf_input_seek");
    library.Find(functions.gsf_input_read, "gsf_input_read");
    library.Find(functions.gsf_input_stdio_new, "gsf_input_stdio_new");
    library.Find(functions.gsf_infile_msole_new, "gsf_infile_msole_new");
    library.Find(functions.gsf_infile_num_children, "gsf_infile_num_children");
    library.Find(functions.gsf_infile_name_by_index, "gsf_infile_name_by_index");
    library.Find(functions.gsf_infile_child_by_index, "gsf_infile_child_by_index");
    library.Find(functions.gsf_infile_get_type, "gsf_infile_get_type");
    library.Find(functions.g_type_check_instance_is_a, "g_type_check_instance_is_a");
  }
};

LoadedGsf& LoadGsf() {
  static LoadedGsf gsf;
  return gsf;
}

// The functions, once CompoundFile::Open has found them all.
const GsfLibrary& Gsf() { return LoadGsf().functions; }

void QuietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// gsf_init registers the library's types once per process; damaged files make
// libgsf print warnings, which a reader of untrusted files does not want.
void EnsureLibraryReady() {
  static const bool ready = [] {
    Gsf().gsf_init();
    const auto levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"}) {
      Gsf().g_log_set_handler(domain, static_cast<GLogLevelFlags>(levels & ~G_LOG_LEVEL_ERROR),
                              QuietLog, nullptr);
    }
    return true;
  }();
  (void)ready;
}

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) Gsf().g_object_unref(object);
  }
};

bool NamesMatch(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

// libgsf reads a directory by recursion over the links and sorts each storage's
// children by insertion, so a deep directory exhausts the stack and a wide one
// takes quadratic time, and it leaks the entries of a directory whose links
// give the root a sibling, lead back or meet an entry twice: such directories
// are refused before libgsf sees them (compound_directory.h). Files whose
// header, allocation table or directory cannot be read are left to libgsf,
// which refuses them.
bool DirectoryIsBounded(GsfInput* input) {
  const gsf_off_t size = Gsf().gsf_input_size(input);
  return storage::DirectoryIsBounded(
      size < 0 ? 0 : static_cast<uint64_t>(size),
      [input](uint64_t offset, size_t count, uint8_t* out) {
        return !Gsf().gsf_input_seek(input, static_cast<gsf_off_t>(offset), G_SEEK_SET) &&
               Gsf().gsf_input_read(input, count, out) != nullptr;
      });
}

}  // namespace

bool IsCompoundFile(const char* path) {
  if (path == nullptr) return false;
  // Non-blocking, so that a FIFO without a writer cannot hold us up.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::array<uint8_t, kSignature.size()> head{};
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == head.size() && head == kSignature;
}

struct CompoundStream::Impl {
  std::unique_ptr<GsfInput, ObjectUnref> input;
};

struct CompoundFile::Impl {
  std::unique_ptr<GsfInput, ObjectUnref> source;
  std::unique_ptr<GsfInfile, ObjectUnref> root;
};

CompoundStream::CompoundStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundStream::~CompoundStream() = default;

uint64_t CompoundStream::Size() const {
  const gsf_off_t size = Gsf().gsf_input_size(impl_->input.get());
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

size_t CompoundStream::Read(uint64_t offset, uint8_t* buffer, size_t count) {
  failed_ = false;
  const uint64_t size = Size();
  if (buffer == nullptr || offset >= size) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
  GsfInput* input = impl_->input.get();
  // gsf_input_seek answers TRUE on failure.
  if (Gsf().gsf_input_seek(input, static_cast<gsf_off_t>(offset), G_SEEK_SET)) {
    failed_ = wanted > 0;
    return 0;
  }
  size_t done = 0;
  size_t piece = kReadPiece;
  while (done < wanted) {
    const size_t n = std::min(piece, wanted - done);
    if (Gsf().gsf_input_read(input, n, buffer + done) != nullptr) {
      done += n;
      continue;
    }
    if (piece == kSectorPiece) break;
    // A failed read may have moved the position; go back and go finer.
    piece = kSectorPiece;
    if (Gsf().gsf_input_seek(input, static_cast<gsf_off_t>(offset + done), G_SEEK_SET)) break;
  }
  failed_ = done < wanted;
  return done;
}

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundFile::~CompoundFile() = default;

std::string CompoundFilesUnavailable() {
  return LoadGsf().library.Ok() ? std::string() : LoadGsf().library.Error();
}

std::unique_ptr<CompoundFile> CompoundFile::Open(const char* path) {
  if (path == nullptr || !LoadGsf().library.Ok()) return nullptr;
  EnsureLibraryReady();
  try {
    auto impl = std::make_unique<Impl>();
    GError* error = nullptr;
    impl->source.reset(Gsf().gsf_input_stdio_new(path, &error));
    if (error != nullptr) Gsf().g_error_free(error);
    if (!impl->source) return nullptr;
    if (!DirectoryIsBounded(impl->source.get())) return nullptr;
    if (Gsf().gsf_input_seek(impl->source.get(), 0, G_SEEK_SET)) return nullptr;
    error = nullptr;
    impl->root.reset(Gsf().gsf_infile_msole_new(impl->source.get(), &error));
    if (error != nullptr) Gsf().g_error_free(error);
    if (!impl->root) return nullptr;
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(impl)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<CompoundStream> CompoundFile::OpenStream(const char* name) const {
  if (name == nullptr) return nullptr;
  GsfInfile* root = impl_->root.get();
  const int children = Gsf().gsf_infile_num_children(root);
  for (int i = 0; i < children; ++i) {
    const char* childName = Gsf().gsf_infile_name_by_index(root, i);
    if (childName == nullptr || !NamesMatch(childName, name)) continue;
    std::unique_ptr<GsfInput, ObjectUnref> child(Gsf().gsf_infile_child_by_index(root, i));
    if (!child) return nullptr;
    // A storage answers its number of children; a stream answers -1.
    GsfInfile* childStorage =
        Gsf().g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(child.get()),
                                         Gsf().gsf_infile_get_type())
            ? reinterpret_cast<GsfInfile*>(child.get())
            : nullptr;
    if (childStorage != nullptr && Gsf().gsf_infile_num_children(childStorage) >= 0) {
      return nullptr;
    }
    try {
      auto impl = std::make_unique<CompoundStream::Impl>();
      impl->input = std::move(child);
      return std::make_unique<CompoundStream>(std::move(impl));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace qsx::storage
