// The plug-in library as a browser runs it: loaded from the build with the
// browser host, with shows of coloured slides to deliver and ways to look at
// the record the library keeps for an instance and at the pixels of the page.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/npapi/browser_host.h"
#include "plugin/plugin_instance.h"
#include "support/show_builder.h"

namespace qsx::test {

using npapi::BrowserHost;
using npapi::NPError;

// The colour slide k of a test show is painted in (k modulo the list).
inline constexpr gdi::ColorRef kSlideColours[] = {0x0000FF, 0x00FF00, 0xFF0000,
                                                  0x00FFFF, 0xFF00FF, 0xFFFF00};
inline gdi::ColorRef SlideColour(int32_t k) { return kSlideColours[k % 6]; }

// A show of `slides` slides, slide k painted all over in SlideColour(k + first).
Bytes ColourShow(int32_t slides, int32_t first = 0);

class PluginTest : public ::testing::Test {
 protected:
  using Instance = BrowserHost::Instance;

  void SetUp() override;
  void TearDown() override;

  // NP_GetEntryPoints and NP_Initialize with the browser `version`.
  void Start(uint16_t version = 11);
  // A started library with a 500 x 300 browser window and an instance.
  void StartWithInstance(int32_t width = 500, int32_t height = 300);

  // The fields of the record the library keeps in the instance's plug-in data,
  // copied out of the packed record (whose members cannot be bound to).
  struct RecordFields {
    npapi::NPWindow* window = nullptr;
    uint32_t windowHandle = 0;
    uint16_t mode = 0;
    const char* fileName = nullptr;
    PluginView* view = nullptr;
  };
  static RecordFields Record(const Instance* instance) {
    const auto* record = static_cast<const PluginInstance*>(instance->npp.pdata);
    RecordFields fields;
    fields.window = record->window;
    fields.windowHandle = record->windowHandle;
    fields.mode = record->mode;
    fields.fileName = record->fileName;
    fields.view = record->view;
    return fields;
  }
  // The path of a show of `slides` coloured slides written into the test's
  // directory, and its location as the browser hands it over.
  std::string WriteShow(const std::string& name, int32_t slides, int32_t firstColour = 0);
  std::string LocationOf(const std::string& path) const;

  ui::HeadlessWindowServer& Windows() { return host->Windows(); }
  ui::Hwnd ViewIn(ui::Hwnd browserWindow) const { return host->FindPluginWindow(browserWindow); }
  // Paints what is pending and answers the colour at (x, y) of `hwnd`.
  gdi::ColorRef PixelAt(ui::Hwnd hwnd, int32_t x, int32_t y);
  // Scrolls the view of `browserWindow` with a scroll-bar request.
  void Scroll(ui::Hwnd browserWindow, uint32_t code);
  ui::ScrollInfo BarOf(ui::Hwnd view);

  std::unique_ptr<BrowserHost> host;
  std::unique_ptr<TempDir> dir;
  ui::Hwnd browser = 0;
  Instance* instance = nullptr;
};

}  // namespace qsx::test
