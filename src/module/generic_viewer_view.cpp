/*
 * Turns a host's private window messages into calls of the view's virtual operations and writes
 * the answers into the host's blocks. WindowProc picks the handler; where a block carries a size
 * field, the handler runs only once that size matches. The operations defined here are inert
 * defaults, so a derived view changes the answers by overriding them and leaves the message
 * handling alone. Destroying the window ends in PostNcDestroy, which deletes the view.
 */
#include "module/generic_viewer_view.h"

#include <limits>
#include <memory>
#include <new>

#include "module/host_block.h"
#include "platform/printing/printer_dc.h"
#include "platform/printing/printer_handle.h"

namespace qsx {
namespace {

// Whether a rectangle edge computed from a host's values is a coordinate.
bool FitsCoordinate(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// Any status without a case of its own is answered as kOpenFailed.
uint32_t MapLoadStatus(uint16_t status) {
  switch (status) {
    case kStatusLoaded:
      return kViewDone;
    case kStatusNoData:
      return kOpenNoData;
    case kStatusCannotOpen:
      return kOpenCannotOpen;
    default:
      return kOpenFailed;
  }
}

}  // namespace

GenericViewerView::GenericViewerView() = default;

GenericViewerView::~GenericViewerView() {
  // GenericViewerApp::OpenView points the flag at a local around CreateViewWindow, because a
  // creation that fails late can already have deleted the view.
  if (deletedFlag != nullptr) *deletedFlag = true;
}

ui::Hwnd GenericViewerView::CreateViewWindow(const void* placement) {
  if (placement == nullptr) return 0;
  const HostBlock block(placement, PlacementBlock::kSize);
  const ui::Hwnd parent = block.U32(PlacementBlock::kParent);
  if (!ui::IsWindow(parent)) return 0;
  // The edges are computed in 64 bits because the sum can leave the 32-bit range: x = 2147483647
  // with width 2 gives right = 2147483648, which is refused below. An ordinary x = 10 with width
  // 200 gives 209.
  const int64_t x = block.I32(PlacementBlock::kX);
  const int64_t y = block.I32(PlacementBlock::kY);
  const int64_t right = x + block.I32(PlacementBlock::kWidth) - 1;
  const int64_t bottom = y + block.I32(PlacementBlock::kHeight) - 1;
  if (!FitsCoordinate(right) || !FitsCoordinate(bottom)) return 0;
  const ui::Rect rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(right),
                      static_cast<int32_t>(bottom)};
  // No class name (the class library's standard class for views), no title.
  if (!CreateEx(0, "", "", ui::kWsChild, rect, parent, kControlId)) return 0;
  return Handle();
}

// LoadFromReader frees the buffer after this call, so an override must copy whatever it wants to
// keep.
uint16_t GenericViewerView::LoadShowFromMemory(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
  return kStatusLoaded;
}

// OnOpenDocument never passes null here; it answers a missing path itself.
uint16_t GenericViewerView::LoadShowFromFile(const char* path) {
  (void)path;
  return kStatusLoaded;
}

bool GenericViewerView::GetDocumentStrings(std::string& first, uint32_t& number,
                                           std::string& second) {
  (void)first;
  (void)number;
  (void)second;
  // With false, OnDocumentStrings writes nothing to the host's block.
  return false;
}

uint32_t GenericViewerView::GetViewWords(uint16_t& first, uint16_t& second, uint16_t& third) {
  (void)first;
  (void)second;
  (void)third;
  return 0;
}

uint32_t GenericViewerView::PrintOnDc(printing::PrinterDC& dc) {
  (void)dc;
  return 0;
}

ui::LResult GenericViewerView::WindowProc(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  // Blocks are the host's memory: nothing but the size field is read before
  // the size is known to be the block's.
  void* const address = reinterpret_cast<void*>(lParam);
  auto withBlock = [&](uint32_t size, uint32_t (GenericViewerView::*handler)(HostBlock)) {
    // A null address or a different size gives no block, and the host gets kWrongBlockSize without
    // the handler being called.
    const auto block = HostBlock::WithSizeField(address, size);
    return static_cast<ui::LResult>(block ? (this->*handler)(*block) : kWrongBlockSize);
  };
  switch (message) {
    case kViewFlagsMessage:
      return OnViewFlags(lParam);
    case kViewWordsMessage:
      return withBlock(ViewWordsReply::kSize, &GenericViewerView::OnViewWords);
    case kViewSlot71Message:
      Slot71();
      return kViewDone;
    case kDocumentStringsMessage:
      return withBlock(DocumentStringsReply::kSize, &GenericViewerView::OnDocumentStrings);
    case kPrintRequestMessage:
      return withBlock(PrintRequest::kSize, &GenericViewerView::OnPrintRequest);
    case kOpenDocumentMessage:
      return withBlock(OpenDocumentRequest::kSize, &GenericViewerView::OnOpenDocument);
    default:
      // Everything else must reach the class library, or the window would lose its ordinary
      // handling.
      return ui::ScrollView::WindowProc(message, wParam, lParam);
  }
}

// A null lParam is answered with kViewDone too; otherwise the flags go into bytes 4 to 7.
uint32_t GenericViewerView::OnViewFlags(ui::LParam lParam) {
  // This message's block has no size field: the host gives room for the flags
  // after four bytes.
  if (lParam != 0) HostBlock(reinterpret_cast<void*>(lParam), 8).SetU32(4, GetViewFlags());
  return kViewDone;
}

uint32_t GenericViewerView::OnViewWords(HostBlock block) {
  // The words start at 0 because GetViewWords may leave them alone, as the base version does; its
  // return value is not used.
  uint16_t first = 0;
  uint16_t second = 0;
  uint16_t third = 0;
  GetViewWords(first, second, third);
  block.SetU16(ViewWordsReply::kFirst, first);
  block.SetU16(ViewWordsReply::kSecond, second);
  block.SetU16(ViewWordsReply::kThird, third);
  return kViewDone;
}

uint32_t GenericViewerView::OnDocumentStrings(HostBlock block) {
  // Both strings and the number are complete before the first write, so a refusal or a lack of
  // memory leaves the block as the host filled it.
  try {
    std::string first;
    std::string second;
    uint32_t number = 0;
    if (!GetDocumentStrings(first, number, second)) return kNoDocumentStrings;
    block.CopyPaddedText(DocumentStringsReply::kFirst, DocumentStringsReply::kFirstSize, first);
    block.SetU32(DocumentStringsReply::kNumber, number);
    block.CopyPaddedText(DocumentStringsReply::kSecond, DocumentStringsReply::kSecondSize, second);
  } catch (const std::bad_alloc&) {
    return kNoDocumentStrings;
  }
  return kViewDone;
}

uint32_t GenericViewerView::OnPrintRequest(HostBlock block) {
  printing::PrinterDC* const printer =
      printing::PrinterFromHandle(block.U32(PrintRequest::kPrinter));
  // A handle that names no printer still gets kViewDone, with the kPrinted field left unwritten.
  if (printer == nullptr) return kViewDone;
  // Written before PrintOnDc runs, so the field tells that a printer was found, not how the
  // printing went.
  block.SetU32(PrintRequest::kPrinted, 1);
  // In this mode one unit is one device pixel, so PrintOnDc starts from a known mapping mode
  // whatever was set before.
  printer->Dc().SetMapMode(gdi::kMmText);
  PrintOnDc(*printer);
  return kViewDone;
}

uint32_t GenericViewerView::OnOpenDocument(HostBlock block) {
  // The kind decides what this address means: a path's characters or a DocumentReader.
  const uintptr_t source = block.Address(OpenDocumentRequest::kSource);
  uint16_t status = kStatusLoaded;
  switch (block.U32(OpenDocumentRequest::kKind)) {
    case kSourcePath:
      // A missing path is a file that cannot be opened.
      status = source != 0 ? LoadShowFromFile(reinterpret_cast<const char*>(source))
                           : uint16_t{kStatusCannotOpen};
      break;
    case kSourceReader:
      status = LoadFromReader(source);
      break;
    default:
      // An unknown kind returns here, before any status is mapped or the parent repainted.
      return kOpenUnknownKind;
  }
  const uint32_t result = MapLoadStatus(status);
  if (result == kViewDone) {
    // Only a successful load repaints. kRdwUpdateNow makes the parent paint before the host gets
    // its answer, not when its paint message would next come up.
    const ui::Hwnd parent = GetParent();
    if (parent != 0) {
      ui::RedrawWindow(parent, nullptr, ui::kRdwInvalidate | ui::kRdwErase | ui::kRdwUpdateNow);
    }
  }
  return result;
}

// Finds the size by seeking to the end and asking for the position, goes back to the start, then
// reads the whole show into a temporary buffer for LoadShowFromMemory. The reader's calls report
// success with 0.
uint16_t GenericViewerView::LoadFromReader(uintptr_t readerAddress) {
  // Failures of the reader and of memory are all "not loaded".
  constexpr uint16_t kNotLoaded = kStatusNoMemory;
  auto* reader = reinterpret_cast<DocumentReader*>(readerAddress);
  // Only seek and tell are required here. Without read the show counts as not loaded, but the
  // reader is still closed; a missing close is skipped.
  if (reader == nullptr || reader->seek == nullptr || reader->tell == nullptr) return kNotLoaded;
  uint32_t size = 0;
  if (reader->seek(reader, DocumentReader::kFromEnd, 0) != 0 || reader->tell(reader, &size) != 0 ||
      reader->seek(reader, DocumentReader::kFromStart, 0) != 0) {
    return kNotLoaded;  // the reader stays open
  }
  uint16_t status = kNotLoaded;
  // The size is the host's word: a show beyond the budget is refused before
  // any memory is taken for it.
  if (size <= dataBudget && reader->read != nullptr) {
    // A byte more than the size, so that an empty show still has a buffer.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t{size} + 1]());
    if (buffer) {
      uint32_t countRead = 0;
      // Bytes the reader did not deliver stay 0.
      if (reader->read(reader, buffer.get(), size, &countRead) == 0) {
        // The full size is passed on, not countRead: if 60 of 100 bytes arrive, the show is 100
        // bytes long and the last 40 are 0.
        status = LoadShowFromMemory(buffer.get(), size);
      }
    }
  }
  // Also reached when the show is over the budget, the buffer could not be had or the read failed.
  if (reader->close != nullptr) reader->close(reader);
  return status;
}

void GenericViewerView::OnDraw(gdi::DeviceContext& dc) { (void)dc; }

void GenericViewerView::PostNcDestroy() {
  // The base class must finish first, since no member may be touched after the delete.
  ui::ScrollView::PostNcDestroy();
  delete this;
}

}  // namespace qsx
