// Compound files for the tests of the Windows build, written by the platform's
// structured storage (ole32) into memory: the Windows backend reads what the
// platform writes, as the native backend reads what libgsf writes.
#include <objbase.h>
#include <windows.h>

#include <map>
#include <stdexcept>
#include <string>

#include "support/show_builder.h"

namespace qsx::test {

namespace {

// Owns one COM reference and releases it when the scope ends, also when Require throws. A copy
// would release the same pointer twice.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

// Widens char by char without decoding, so only ASCII names come through unchanged.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void Require(HRESULT result, const std::string& what) {
  if (FAILED(result)) throw std::runtime_error("compound file: " + what);
}

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

}  // namespace

Bytes WriteCompoundFile(const std::vector<CompoundEntry>& entries) {
  Released<ILockBytes> bytes;
  // TRUE ties the memory block to the object: the last Release frees it.
  Require(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p), "memory");
  {
    // The inner scope releases the root storage before the bytes are measured and read.
    Released<IStorage> root;
    Require(StgCreateDocfileOnILockBytes(bytes.p, kCreate, 0, &root.p), "create");
    std::map<std::string, IStorage*> storages;
    for (const auto& entry : entries) {
      IStorage* parent = root.p;
      std::string name = entry.path;
      // Only the first slash splits: "A/B" becomes stream or storage B inside storage A.
      if (const auto slash = name.find('/'); slash != std::string::npos) {
        const std::string dir = name.substr(0, slash);
        name = name.substr(slash + 1);
        // A reference into the map, so CreateStorage below fills the cache. Later entries under
        // the same directory must reuse that storage, because creating it again with STGM_CREATE
        // would replace it and its contents.
        IStorage*& storage = storages[dir];
        if (storage == nullptr)
          Require(root.p->CreateStorage(Wide(dir).c_str(), kCreate, 0, 0, &storage), "storage");
        parent = storage;
      }
      if (entry.storage) {
        Released<IStorage> made;
        Require(parent->CreateStorage(Wide(name).c_str(), kCreate, 0, 0, &made.p),
                "cannot add " + entry.path);
        continue;
      }
      Released<IStream> stream;
      Require(parent->CreateStream(Wide(name).c_str(), kCreate, 0, 0, &stream.p),
              "cannot add " + entry.path);
      ULONG written = 0;
      // An entry without data still leaves a stream, of length zero.
      if (!entry.data.empty())
        Require(stream.p->Write(entry.data.data(), static_cast<ULONG>(entry.data.size()), &written),
                "write");
    }
    for (auto& [dir, storage] : storages) {
      storage->Commit(STGC_DEFAULT);
      storage->Release();
    }
    Require(root.p->Commit(STGC_DEFAULT), "commit");
  }
  STATSTG stat{};
  // STATFLAG_NONAME keeps Stat from allocating a name the caller would have to free.
  Require(bytes.p->Stat(&stat, STATFLAG_NONAME), "size");
  Bytes out(static_cast<size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  ULARGE_INTEGER at{};
  Require(bytes.p->ReadAt(at, out.data(), static_cast<ULONG>(out.size()), &read), "read");
  out.resize(read);
  return out;
}

}  // namespace qsx::test
