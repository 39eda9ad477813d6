// Compound files for the tests, written by libgsf (the Windows build writes
// them with the platform's structured storage: tests/win32/support).
#include <gsf/gsf.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/show_builder.h"

namespace qsx::test {

namespace {

// Lets unique_ptr drop a GObject reference, because libgsf objects are reference-counted and must
// not be deleted.
struct Unref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};

// Empty data makes no write and leaves a stream of length zero; a write that libgsf refuses
// throws.
void WriteAll(GsfOutput* out, const Bytes& data) {
  if (!data.empty() && !gsf_output_write(out, data.size(), data.data())) {
    throw std::runtime_error("compound file: write failed");
  }
}

}  // namespace

Bytes WriteCompoundFile(const std::vector<CompoundEntry>& entries) {
  // The static initialiser runs gsf_init once, on the first call, however many files are written.
  static const bool ready = [] {
    gsf_init();
    return true;
  }();
  (void)ready;
  std::unique_ptr<GsfOutput, Unref> sink(gsf_output_memory_new());
  std::unique_ptr<GsfOutfile, Unref> root(gsf_outfile_msole_new(sink.get()));
  std::map<std::string, std::unique_ptr<GsfOutfile, Unref>> storages;
  for (const auto& entry : entries) {
    GsfOutfile* parent = root.get();
    std::string name = entry.path;
    // Only the first slash splits the path: "A/b" becomes stream b in storage A, which is made on
    // first use and shared by later entries.
    if (const auto slash = name.find('/'); slash != std::string::npos) {
      const std::string dir = name.substr(0, slash);
      name = name.substr(slash + 1);
      auto& storage = storages[dir];
      if (!storage) {
        storage.reset(GSF_OUTFILE(gsf_outfile_new_child(root.get(), dir.c_str(), TRUE)));
      }
      parent = storage.get();
    }
    std::unique_ptr<GsfOutput, Unref> child(
        gsf_outfile_new_child(parent, name.c_str(), entry.storage ? TRUE : FALSE));
    if (!child) throw std::runtime_error("compound file: cannot add " + entry.path);
    if (!entry.storage) WriteAll(child.get(), entry.data);
    gsf_output_close(child.get());
  }
  // Children are closed by now, so the storages can close, and the root comes last because its
  // close completes the compound file in the sink.
  for (auto& [dir, storage] : storages) gsf_output_close(GSF_OUTPUT(storage.get()));
  if (!gsf_output_close(GSF_OUTPUT(root.get()))) throw std::runtime_error("compound file: close");
  const auto* memory = GSF_OUTPUT_MEMORY(sink.get());
  // The buffer belongs to the sink, so the bytes are copied out before the sink is released on
  // return.
  const guint8* bytes = gsf_output_memory_get_bytes(const_cast<GsfOutputMemory*>(memory));
  const auto size = static_cast<size_t>(gsf_output_size(sink.get()));
  return Bytes(bytes, bytes + size);
}

}  // namespace qsx::test
