// The private messages a view-manager host sends to a module view, the blocks
// they carry (byte offsets; each block begins with its 32-bit size), the
// reader a host may hand over instead of a path, and the answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/types.h"

namespace qsx {

enum ViewMessage : uint32_t {
  kViewFlagsMessage = ui::kWmUser + 900,         // writes the flags at lParam + 4
  kViewWordsMessage = ui::kWmUser + 903,         // ViewWordsReply
  kViewSlot71Message = ui::kWmUser + 1001,       // no block
  kDocumentStringsMessage = ui::kWmUser + 1010,  // DocumentStringsReply
  kPrintRequestMessage = ui::kWmUser + 1040,     // PrintRequest
  kOpenDocumentMessage = ui::kWmUser + 1052,     // OpenDocumentRequest
};

// Answers to the messages.
enum ViewResult : uint32_t {
  kViewDone = 0,
  kOpenFailed = 8,       // not loaded, reader failure, no memory
  kOpenNoData = 9,       // the show had no data
  kOpenCannotOpen = 11,  // the file could not be opened or read
  kWrongBlockSize = 15,  // the block's size field is not the block's size
  kNoDocumentStrings = 16,
  kOpenUnknownKind = 101,  // neither a path nor a reader
};

// Where CreateViewWindow puts the view.
struct PlacementBlock {
  static constexpr size_t kX = 0;  // i32 each
  static constexpr size_t kY = 4;
  static constexpr size_t kWidth = 8;
  static constexpr size_t kHeight = 12;
  static constexpr size_t kParent = 24;  // window handle
  static constexpr size_t kSize = 28;
};

struct OpenDocumentRequest {
  static constexpr uint32_t kSize = 296;
  static constexpr size_t kKind = 4;    // u32, an OpenSourceKind
  static constexpr size_t kSource = 8;  // a host address (pointer-wide)
};

enum OpenSourceKind : uint32_t {
  kSourcePath = 2,     // the source is a NUL-terminated file path
  kSourceReader = 13,  // the source is a DocumentReader
};

struct PrintRequest {
  static constexpr uint32_t kSize = 528;
  static constexpr size_t kPrinter = 12;   // printer device context handle (u32)
  static constexpr size_t kPrinted = 408;  // u32, set to 1 when the view prints
};

struct DocumentStringsReply {
  static constexpr uint32_t kSize = 608;
  static constexpr size_t kFirst = 4;
  static constexpr size_t kFirstSize = 260;
  static constexpr size_t kNumber = 264;  // u32
  static constexpr size_t kSecond = 268;
  static constexpr size_t kSecondSize = 80;
};

struct ViewWordsReply {
  static constexpr uint32_t kSize = 10;
  static constexpr size_t kFirst = 4;  // u16 each
  static constexpr size_t kSecond = 6;
  static constexpr size_t kThird = 8;
};

// A host's source of show bytes: a table of operations, each called with the
// reader's own address (a host puts its own state after the table). The third
// entry is not used. Each operation answers 0 for success; a missing one fails.
struct DocumentReader {
  enum Origin : int32_t { kFromStart = 0, kFromEnd = 2 };

  using CloseFunction = int32_t (*)(DocumentReader* self);
  using ReadFunction = int32_t (*)(DocumentReader* self, void* buffer, uint32_t count,
                                   uint32_t* countRead);
  using SeekFunction = int32_t (*)(DocumentReader* self, int32_t origin, int32_t offset);
  using TellFunction = int32_t (*)(DocumentReader* self, uint32_t* position);

  CloseFunction close = nullptr;
  ReadFunction read = nullptr;
  void* unused = nullptr;
  SeekFunction seek = nullptr;
  TellFunction tell = nullptr;
};

}  // namespace qsx
