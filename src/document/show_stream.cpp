/*
 * Opens a show from a path and reads its bytes from the start, through one of two backends. Open
 * looks at the file once and then fills either file or the pair storage and stream. Read and
 * GetSize use stream when it is set and file otherwise, so both must not be open together; the
 * Close that begins each Open sees to that.
 */
#include "document/show_stream.h"

#include "platform/storage/compound_file.h"

namespace qsx {

// Defined here because the header only declares CompoundFile and CompoundStream, and the
// unique_ptr members need the complete types to delete them.
ShowStream::ShowStream() = default;
ShowStream::~ShowStream() { Close(); }

int32_t ShowStream::Open(const char* path, const char* streamName) {
  Close();  // a second Open must not leak what the first one opened
  failure = Failure::kNone;
  systemError = 0;
  if (path == nullptr) {
    failure = Failure::kNoPath;
    return 0;
  }
  // Paths are bytes here; there is no code page to convert them from.
  if (!storage::IsCompoundFile(path)) {
    isCompound = 0;
    if (!file.Open(path)) {
      failure = Failure::kCannotOpen;
      systemError = file.Error();
      return 0;
    }
    return 1;
  }
  if (streamName == nullptr) {
    failure = Failure::kNoPath;
    return 0;
  }
  isCompound = 1;
  storage = storage::CompoundFile::Open(path);
  if (!storage) {
    failure = storage::CompoundFilesUnavailable().empty() ? Failure::kDamagedContainer
                                                          : Failure::kNoContainerLibrary;
    return 0;
  }
  stream = storage->OpenStream(streamName);
  if (!stream) {
    failure = Failure::kNoStream;
    return 0;
  }
  return 1;
}

int32_t ShowStream::Read(uint8_t* buffer, uint32_t count, uint32_t* bytesRead) {
  uint32_t delivered = 0;
  if (bytesRead != nullptr) *bytesRead = 0;
  if (buffer == nullptr || count == 0) return 0;
  if (stream) {
    delivered = static_cast<uint32_t>(stream->Read(0, buffer, count));
    if (bytesRead != nullptr) *bytesRead = delivered;
    if (stream->Failed()) {
      failure = Failure::kCannotRead;
      return 0;
    }
    return 1;
  }
  if (!file.IsOpen()) return 0;
  delivered = static_cast<uint32_t>(file.Read(0, buffer, count));
  if (bytesRead != nullptr) *bytesRead = delivered;
  if (delivered != count) {
    systemError = file.Error();
    failure = Failure::kCannotRead;
    return 0;
  }
  return 1;
}

int32_t ShowStream::GetSize(uint64_t* size) {
  if (size == nullptr) return 0;
  if (stream) {
    *size = stream->Size();
    return 1;
  }
  if (!file.IsOpen()) return 0;
  if (!file.Size(size)) {
    systemError = file.Error();
    return 0;
  }
  return 1;
}

int32_t ShowStream::Close() {
  // The stream came from the storage, so it goes first. The failure is left alone: its reason can
  // still be read after closing.
  stream.reset();
  storage.reset();
  file.Close();
  return 1;
}

}  // namespace qsx
