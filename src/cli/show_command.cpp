// qsx show: the plug-in as a page shows it. The plug-in library runs in the
// browser host, in a browser window of the given size; the show is delivered
// to it as a browser delivers a download, the view is scrolled down N lines
// (one slide each) and the browser window is written as a PNG.
//
// The show is also loaded here, as the other commands load it, so that a file
// the plug-in cannot show is reported as render reports it; the picture is
// still written, since it is what the page would show.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/output_format.h"
#include "cli/slide_jobs.h"
#include "platform/npapi/browser_host.h"

namespace qsx::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "show";
// The browser's version: minor 11, as the browsers of the plug-in's time.
constexpr uint16_t kBrowserVersion = 0x000B;
constexpr gdi::Size kDefaultWindow{500, 300};
constexpr int32_t kMostLines = 1000000;
constexpr char kPluginFile[] = "libnpqsx.so";
// Where an installed qsx finds the plug-in, from its own folder.
constexpr char kInstalledPluginFolder[] = "../lib/mozilla/plugins";

// The plug-in library: QSX_PLUGIN, else libnpqsx.so next to the program (the
// build), else where an installation puts it.
std::string PluginLibraryPath() {
  if (const char* path = std::getenv("QSX_PLUGIN"); path != nullptr && *path != '\0') return path;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return kPluginFile;
  const fs::path beside = program.parent_path() / kPluginFile;
  const fs::path installed =
      (program.parent_path() / kInstalledPluginFolder / kPluginFile).lexically_normal();
  if (!fs::exists(beside, error) && fs::exists(installed, error)) return installed.string();
  return beside.string();
}

// A private folder that holds a link to a show whose path the file location
// of a browser cannot carry (a % would be decoded); removed with the object.
class LinkFolder {
 public:
  ~LinkFolder() {
    std::error_code error;
    if (!folder_.empty()) fs::remove_all(folder_, error);
  }
  // A path to `target` without %; empty when no link can be made.
  std::string LinkTo(const std::string& target) {
    std::string templ = (fs::temp_directory_path() / "qsx-show-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) return {};
    folder_ = templ;
    const fs::path link = folder_ / "show.qsx";
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error) return {};
    return link.string();
  }

 private:
  fs::path folder_;
};

struct ShowOptions {
  std::string file;
  std::string size;
  std::string scroll;
  std::string out;
  bool strict = false;
};

int RunShow(const ShowOptions& o) {
  gdi::Size size = kDefaultWindow;
  std::string error;
  if (!o.size.empty()) {
    const auto parsed = ParseSize(o.size, &error);
    if (!parsed) return UsageError(kName, "-s: " + error);
    size = *parsed;
  }
  if (const auto problem = ImageSizeProblem(size)) return UsageError(kName, "-s: " + *problem);
  int32_t lines = 0;
  if (!o.scroll.empty()) {
    const auto parsedLines = ParseInt(o.scroll, 0, kMostLines);
    if (!parsedLines) {
      return UsageError(kName, "--scroll: bad number of lines '" + o.scroll + "' (0 to " +
                                   std::to_string(kMostLines) + ")");
    }
    lines = *parsedLines;
  }
  if (o.out != kStandardOutputName && FormatOfPath(o.out) != OutputFormat::kPng) {
    return UsageError(kName, "-o: show writes PNG: give a name ending in .png, or -");
  }
  if (const auto refused = RefuseTerminal(kName, o.out, OutputFormat::kPng)) return *refused;
  if (const auto problem = OutputFolderProblem(o.out)) {
    ReportError(o.out, *problem);
    return kExitFailure;
  }

  // A file that is not there is the caller's mistake and ends here; a file that
  // is not a show is what the page would show: an empty view, and an error.
  std::error_code pathError;
  if (!fs::exists(o.file, pathError)) {
    ReportError(o.file, std::strerror(ENOENT));
    return kExitFailure;
  }
  ShowDocument document;
  const std::optional<int> loadResult = LoadShow(document, o.file, {.strict = o.strict});
  if (loadResult == kExitStrict) return kExitStrict;
  document.Clear();

  std::string path = fs::absolute(o.file, pathError).lexically_normal().string();
  LinkFolder links;
  auto location = npapi::BrowserHost::FileLocation(path);
  if (!location && !pathError) {
    path = links.LinkTo(path);
    location = npapi::BrowserHost::FileLocation(path);
  }
  if (pathError || !location) {
    ReportError(o.file, "this path cannot be handed to the plug-in as a file location");
    return kExitFailure;
  }

  const std::string library = PluginLibraryPath();
  auto host = npapi::BrowserHost::Load(library, &error);
  if (!host) {
    ReportError(library, error);
    return kExitFailure;
  }
  if (host->GetEntryPoints() != npapi::NPERR_NO_ERROR ||
      host->Initialize(kBrowserVersion) != npapi::NPERR_NO_ERROR) {
    ReportError(library, "the plug-in refused to start");
    return kExitFailure;
  }
  const ui::Hwnd browser = host->CreateBrowserWindow(size.cx, size.cy);
  if (browser == 0) {
    ReportError(o.out, "no memory for a browser window of " + std::to_string(size.cx) + "x" +
                           std::to_string(size.cy));
    return kExitFailure;
  }
  npapi::NPError status = npapi::NPERR_NO_ERROR;
  npapi::BrowserHost::Instance* instance = host->NewInstance(npapi::NP_EMBED, &status);
  if (status != npapi::NPERR_NO_ERROR) {
    ReportError(library, "the plug-in made no instance");
    return kExitFailure;
  }
  host->SetWindow(*instance, browser);
  host->DeliverFile(*instance, path, location->c_str());
  host->PumpMessages();
  if (const ui::Hwnd view = host->FindPluginWindow(browser)) {
    for (int32_t i = 0; i < lines; ++i) {
      host->Windows().SendMessage(view, ui::kWmVScroll, ui::MakeWParam(ui::kSbLineDown, 0), 0);
    }
    host->PumpMessages();
  }
  const std::unique_ptr<gdi::Image> picture = host->Windows().CaptureWindow(browser);
  host->Destroy(instance);
  OutputFile shot(o.out);
  if (!picture) {
    ReportError(o.out, "the browser window cannot be captured");
    return kExitFailure;
  }
  // The one picture: compressed on every core.
  if (!shot.Open() || !picture->WritePng(shot.Sink(), ThreadTasks(AvailableCores())) ||
      !shot.Close()) {
    return shot.ReportFailure();
  }
  return loadResult.value_or(kExitOk);
}

CommandRunner DefineShow(CLI::App& app) {
  auto o = std::make_shared<ShowOptions>();
  AddShowFile(app, &o->file);
  AddSize(app, &o->size, "the browser window's client area in pixels", "500x300");
  AddValue(app, "--scroll", &o->scroll, "N", "scroll the view down N lines, one slide each", "0");
  AddValue(app, "-o,--output", &o->out, "SHOT", "the PNG to write; - for standard output")
      ->required();
  AddStrict(app, &o->strict);
  return [o] { return RunShow(*o); };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "the plug-in in a browser window, N lines down, as a PNG",
    .description =
        "Loads the plug-in library (libnpqsx.so next to qsx, in ../lib/mozilla/plugins from "
        "it, or $QSX_PLUGIN) into a small browser of its own, hands it the show as a browser "
        "hands over a download, scrolls the view down N lines (one slide each) and writes the "
        "browser window: the page as it would look. A file the plug-in cannot show gives an "
        "empty view; its picture is written and the error reported as render reports it.",
    .examples = {{"qsx show tour.qsx -o page.png", "the first slide in a 500x300 window"},
                 {"qsx show tour.qsx -s 800x600 --scroll 2 -o page.png",
                  "slide 3 in an 800x600 window"}},
    .define = DefineShow,
});

}  // namespace
}  // namespace qsx::cli
