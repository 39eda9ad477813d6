/*
 * Builds shows of single-coloured slides and drives the plug-in library through a headless browser
 * host. SetUp loads the library and makes a folder; a test then starts the library, optionally
 * with a window and an instance, and delivers shows written to that folder. The pixel, scroll and
 * scroll-bar helpers pump the pending messages first, so they act on a settled view.
 */
#include "support/plugin_fixture.h"

#include "support/record_builder.h"

namespace qsx::test {

// A figure whose background is `colour` from top to bottom.
Bytes BackgroundFigure(gdi::ColorRef colour) {
  Format2Figure figure;
  figure.Header({0, 0, 1000, 750});
  figure.Add(Rec(49).Class(3).U8(1).U16(2).Color(colour).Color(colour));
  figure.Add(Rec(57).U8(0).U32(0));
  return figure.Records();
}

Bytes ColourShow(int32_t slides, int32_t first) {
  ShowBuilder show;
  for (int32_t k = 0; k < slides; ++k) {
    // ColourShow(3, 5) takes the colours 5, 0 and 1 of the list, as SlideColour wraps at 6.
    const int32_t figure = show.AddFigure(
        ShowTableId::kFigures7, Figure(BackgroundFigure(SlideColour(first + k)), kFormat2Records));
    show.AddSlide(Slide().Figure7(static_cast<int16_t>(figure)));
  }
  return show.Build();
}

void PluginTest::SetUp() {
  std::string error;
  host = BrowserHost::Load(QSX_BINARY_DIR "/libnpqsx.so", &error);
  ASSERT_TRUE(host) << error;
  dir = std::make_unique<TempDir>();
}

void PluginTest::TearDown() {
  // The host goes first, so the folder's files outlast the library that may be using them.
  host.reset();
  dir.reset();
}

void PluginTest::Start(uint16_t version) {
  ASSERT_EQ(host->GetEntryPoints(), npapi::NPERR_NO_ERROR);
  ASSERT_EQ(host->Initialize(version), npapi::NPERR_NO_ERROR);
}

void PluginTest::StartWithInstance(int32_t width, int32_t height) {
  Start();
  browser = host->CreateBrowserWindow(width, height);
  ASSERT_NE(browser, 0u);
  // Starts as an error, so the assertion below passes only if NewInstance reports success.
  NPError status = npapi::NPERR_GENERIC_ERROR;
  instance = host->NewInstance(npapi::NP_EMBED, &status);
  ASSERT_EQ(status, npapi::NPERR_NO_ERROR);
}

std::string PluginTest::WriteShow(const std::string& name, int32_t slides, int32_t firstColour) {
  return dir->Write(name, ColourShow(slides, firstColour));
}

std::string PluginTest::LocationOf(const std::string& path) const {
  return BrowserHost::FileLocation(path).value_or(path);
}

gdi::ColorRef PluginTest::PixelAt(ui::Hwnd hwnd, int32_t x, int32_t y) {
  host->PumpMessages();
  auto image = Windows().CaptureWindow(hwnd);
  // The failure value has its high byte set, which none of the slide colours has, so a failed
  // capture cannot match one.
  return image ? image->PixelAt(x, y) : 0xFFFFFFFF;
}

void PluginTest::Scroll(ui::Hwnd browserWindow, uint32_t code) {
  host->PumpMessages();
  Windows().SendMessage(ViewIn(browserWindow), ui::kWmVScroll, ui::MakeWParam(code, 0), 0);
}

ui::ScrollInfo PluginTest::BarOf(ui::Hwnd view) {
  host->PumpMessages();
  ui::ScrollInfo info;
  Windows().GetScrollInfo(view, ui::kSbVert, &info);
  return info;
}

}  // namespace qsx::test
