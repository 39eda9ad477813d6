// qsx show FILE [-s WxH] [--scroll N] -o SHOT.png: the plug-in as a page shows
// it. The plug-in library runs in the browser host, in a browser window of the
// given size; the show is delivered to it as a browser delivers a download, the
// view is scrolled down N lines (one slide each) and the browser window is
// written as a screenshot.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/cli_common.h"
#include "platform/npapi/browser_host.h"

namespace qsx::cli {
namespace {

// The browser's version: minor 11, as the browsers of the plug-in's time.
constexpr uint16_t kBrowserVersion = 0x000B;
constexpr gdi::Size kDefaultWindow{500, 300};
constexpr int32_t kMostLines = 1000000;

// The plug-in library: QSX_PLUGIN, or libnpqsx.so next to the program.
std::string PluginLibraryPath() {
  if (const char* path = std::getenv("QSX_PLUGIN"); path != nullptr && *path != '\0') return path;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "libnpqsx.so";
  return (program.parent_path() / "libnpqsx.so").string();
}

int RunShow(const Command& command, const CommandArgs& args) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {"-s", "--scroll", "-o"}, {}, &parsed, &error)) {
    return UsageError(command, error);
  }
  if (parsed.positional.size() != 1) return UsageError(command, "one FILE is needed");
  if (!parsed.values.count("-o")) return UsageError(command, "-o SHOT.png is needed");
  const auto size = SizeOption(parsed, kDefaultWindow, &error);
  if (!size) return UsageError(command, error);
  int32_t lines = 0;
  if (parsed.values.count("--scroll")) {
    const auto parsedLines = ParseInt(parsed.values.at("--scroll"), 0, kMostLines);
    if (!parsedLines) return UsageError(command, "--scroll takes a number of lines from 0");
    lines = *parsedLines;
  }
  const std::string& file = parsed.positional[0];
  const std::string& shot = parsed.values.at("-o");

  // A file that is not there is the caller's mistake; a file that is not a show
  // is what the page would show: an empty view.
  struct stat info;
  if (stat(file.c_str(), &info) != 0) {
    ReportError(file, std::strerror(errno));
    return kExitFailure;
  }
  std::error_code pathError;
  const std::string path = std::filesystem::absolute(file, pathError).lexically_normal().string();
  const auto location = npapi::BrowserHost::FileLocation(path);
  if (pathError || !location) {
    ReportError(file, "this path cannot be handed to the plug-in as a file location");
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
  const ui::Hwnd browser = host->CreateBrowserWindow(size->cx, size->cy);
  if (browser == 0) {
    ReportError(shot, "a browser window of this size cannot be made");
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
  const bool written = host->Screenshot(browser, shot);
  host->Destroy(instance);
  if (!written) {
    ReportError(shot, "cannot be written");
    return kExitFailure;
  }
  return kExitOk;
}

const CommandRegistrar registrar(
    {"show", "show FILE [-s WxH] [--scroll N] -o SHOT.png",
     "the plug-in in a browser window of WxH (500x300), scrolled N lines, as a PNG",
     [](const CommandArgs& args) { return RunShow(*FindCommand("show"), args); }});

}  // namespace
}  // namespace qsx::cli
