/*
 * Plays the host's side of the conversation with a module view. The fixture installs its window
 * server and creates the host window; OpenView then passes a placement block naming that window as
 * parent, and Send hands a view the address of a block, so replies are written into the caller's
 * own bytes. Open builds such a block around a path or a MemoryReader, whose callbacks log each
 * call and share one position. HostPixel lets due paints run before it looks at the picture.
 */
#include "module_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/byte_reader.h"
#include "support/record_builder.h"

namespace qsx::test {
namespace {

Bytes BackgroundFigure(gdi::ColorRef colour) {
  Format2Figure figure;
  figure.Header({0, 0, 1000, 750});
  figure.Add(Rec(49).Class(3).U8(1).U16(2).Color(colour).Color(colour));
  figure.Add(Rec(57).U8(0).U32(0));
  return figure.Records();
}

// The callbacks are given only the table's address. The cast back to the reader holds only for a
// table inside a MemoryReader, and only while it is the first member.
MemoryReader* Self(DocumentReader* table) { return reinterpret_cast<MemoryReader*>(table); }

}  // namespace

Bytes ColourShow(int32_t slides) {
  ShowBuilder show;
  for (int32_t k = 0; k < slides; ++k) {
    // The figure goes in first because the slide refers to it by the number AddFigure returns,
    // which has to fit an int16_t.
    const int32_t figure =
        show.AddFigure(ShowTableId::kFigures7, Figure(BackgroundFigure(kSlideColours[k % 4])));
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(figure)));
  }
  return show.Build();
}

Bytes Block(uint32_t size, uint8_t fill) {
  // There is room for the size field even when `size` is smaller: Block(0) is four bytes that say
  // 0.
  Bytes block(std::max<uint32_t>(size, 4), fill);
  SetU32(block, 0, size);
  return block;
}

Bytes PlacementOf(int32_t x, int32_t y, int32_t width, int32_t height, ui::Hwnd parent) {
  Bytes block(PlacementBlock::kSize, 0);
  SetU32(block, PlacementBlock::kX, static_cast<uint32_t>(x));
  SetU32(block, PlacementBlock::kY, static_cast<uint32_t>(y));
  SetU32(block, PlacementBlock::kWidth, static_cast<uint32_t>(width));
  SetU32(block, PlacementBlock::kHeight, static_cast<uint32_t>(height));
  SetU32(block, PlacementBlock::kParent, parent);
  return block;
}

void PutAddress(Bytes& block, size_t at, const void* address) {
  // Throwing makes a test with too small a block stop here instead of sending a request that lacks
  // its address.
  if (!StoreUnsigned(block, at, reinterpret_cast<uintptr_t>(address))) {
    throw std::out_of_range("PutAddress outside the block");
  }
}

bool HostWindow::Create(int32_t width, int32_t height) {
  return CreateEx(0, "host", "Host", ui::kWsVisible, ui::Rect{0, 0, width, height}, 0, 0);
}

void HostWindow::OnPaint() {
  ++paints;
  Default();
}

// The size is taken from `bytes`, which is declared before `reportedSize` and so already holds the
// data; `data` has been moved from by then.
MemoryReader::MemoryReader(Bytes data) : bytes(std::move(data)), reportedSize(bytes.size()) {
  table.close = [](DocumentReader* self) -> int32_t {
    Self(self)->calls.push_back("close");
    return 0;
  };
  table.read = [](DocumentReader* self, void* buffer, uint32_t count,
                  uint32_t* countRead) -> int32_t {
    MemoryReader& r = *Self(self);
    r.calls.push_back("read " + std::to_string(count));
    if (r.failRead) return 1;
    // A position past the end leaves nothing to read instead of wrapping round: with 10 bytes and
    // position 12 this is 10 - min(12, 10) = 0.
    const size_t n = std::min<size_t>(count, r.bytes.size() - std::min(r.position, r.bytes.size()));
    if (n != 0) std::memcpy(buffer, r.bytes.data() + r.position, n);
    r.position += n;
    *countRead = static_cast<uint32_t>(n);
    return 0;
  };
  table.seek = [](DocumentReader* self, int32_t origin, int32_t offset) -> int32_t {
    MemoryReader& r = *Self(self);
    r.calls.push_back("seek " + std::to_string(origin) + " " + std::to_string(offset));
    if (origin == DocumentReader::kFromEnd && r.failSeekToEnd) return 1;
    if (origin == DocumentReader::kFromStart && r.failSeekToStart) return 1;
    // The end is where `reportedSize` says, which a test may set apart from the real length; an
    // origin other than the end counts from 0.
    r.position = origin == DocumentReader::kFromEnd ? r.reportedSize : 0;
    // A negative offset works through unsigned wraparound: from 10, an offset of -2 gives 8.
    r.position += static_cast<size_t>(offset);
    return 0;
  };
  table.tell = [](DocumentReader* self, uint32_t* position) -> int32_t {
    MemoryReader& r = *Self(self);
    r.calls.push_back("tell");
    if (r.failTell) return 1;
    *position = static_cast<uint32_t>(r.position);
    return 0;
  };
}

ModuleHostTest::ModuleHostTest() {
  // The server has to be in use before the host window is created in it.
  ui::UseServer(&server);
  host.Create(400, 300);
}

ModuleHostTest::~ModuleHostTest() {
  // Views still in the host window go with it.
  host.DestroyWindow();
  ui::UseServer(nullptr);
}

ui::Hwnd ModuleHostTest::OpenView(GenericViewerApp& app, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
  const Bytes placement = PlacementOf(x, y, width, height, host.Handle());
  return app.OpenView(placement.data());
}

ui::LResult ModuleHostTest::Send(ui::Hwnd view, uint32_t message, Bytes& block) {
  return ui::SendMessage(view, message, 0, reinterpret_cast<ui::LParam>(block.data()));
}

ui::LResult ModuleHostTest::Open(ui::Hwnd view, uint32_t kind, const void* source) {
  // The block is local, so a test sees only the result of the message and not what the view may
  // have written to the request.
  Bytes request = Block(OpenDocumentRequest::kSize);
  SetU32(request, OpenDocumentRequest::kKind, kind);
  PutAddress(request, OpenDocumentRequest::kSource, source);
  return Send(view, kOpenDocumentMessage, request);
}

gdi::ColorRef ModuleHostTest::HostPixel(int32_t x, int32_t y) {
  ui::PumpPendingMessages();
  auto image = server.CaptureWindow(host.Handle());
  // The value for a failed capture has its top byte set, so it equals none of kSlideColours.
  return image ? image->PixelAt(x, y) : 0xFFFFFFFF;
}

}  // namespace qsx::test
