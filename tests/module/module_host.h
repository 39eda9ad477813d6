// A view-manager host for the module's tests: the core library linked in
// directly, a window manager of the test's own with a host window to put views
// in, blocks built as bytes the way a host lays them out, and a reader that a
// host hands over instead of a path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/generic_viewer_view.h"
#include "module/view_messages.h"
#include "module/viewer_module_app.h"
#include "module/viewer_view.h"
#include "platform/ui/headless_window_server.h"
#include "platform/ui/window.h"
#include "support/show_builder.h"

namespace qsx::test {

// The colour slide k of a test show is painted in.
inline constexpr gdi::ColorRef kSlideColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};

// A show of `slides` slides, slide k painted all over in kSlideColours[k % 4].
Bytes ColourShow(int32_t slides);

// A block of `size` bytes as a host makes it: the size field, the rest `fill`.
Bytes Block(uint32_t size, uint8_t fill = 0);
Bytes PlacementOf(int32_t x, int32_t y, int32_t width, int32_t height, ui::Hwnd parent);
void PutAddress(Bytes& block, size_t at, const void* address);

// A top-level window of the host that counts its paints.
class HostWindow : public ui::Window {
 public:
  bool Create(int32_t width, int32_t height);
  int32_t paints = 0;

 protected:
  void OnPaint() override;
};

// A reader over bytes in memory that can be told to fail, and notes its calls.
struct MemoryReader {
  DocumentReader table;  // first, so that the reader's address is the table's
  Bytes bytes;
  uint64_t reportedSize = 0;  // what tell answers after the seek to the end
  size_t position = 0;
  bool failSeekToEnd = false;
  bool failTell = false;
  bool failSeekToStart = false;
  bool failRead = false;
  std::vector<std::string> calls;  // "seek 2 0", "tell", "read 64", "close"

  explicit MemoryReader(Bytes data);
  DocumentReader* Address() { return &table; }
};

class ModuleHostTest : public ::testing::Test {
 protected:
  ModuleHostTest();
  ~ModuleHostTest() override;

  // A view of `app` at (x, y, width, height) in the host window; 0 on failure.
  ui::Hwnd OpenView(GenericViewerApp& app, int32_t x = 0, int32_t y = 0, int32_t width = 200,
                    int32_t height = 100);
  ui::LResult Send(ui::Hwnd view, uint32_t message, Bytes& block);
  // An open request of `kind` for `source`.
  ui::LResult Open(ui::Hwnd view, uint32_t kind, const void* source);
  ui::LResult OpenPath(ui::Hwnd view, const std::string& path) {
    return Open(view, kSourcePath, path.c_str());
  }
  // The colour of the host window's image at (x, y), after painting what is due.
  gdi::ColorRef HostPixel(int32_t x, int32_t y);

  ui::HeadlessWindowServer server;
  HostWindow host;
  TempDir dir;
};

// An application whose views can be looked at by the test.
template <typename App>
class WatchedApp : public App {
 public:
  GenericViewerView* CreateView() override {
    lastView = App::CreateView();
    return lastView;
  }
  GenericViewerView* lastView = nullptr;
};

}  // namespace qsx::test
