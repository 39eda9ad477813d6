// qsx view: the shows in windows of their own. The windows are GTK's, in a
// library of their own (libqsx-view.so) that this command loads when it runs,
// so that no other command starts with GTK and its libraries: qsx render still
// starts on cairo alone. The library holds its own copy of the system, as the
// plug-in library does.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "desktop/view_entry.h"

namespace qsx::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "view";
constexpr char kLibraryFile[] = "libqsx-view.so";
// Where an installed qsx finds the library, from its own folder.
constexpr char kInstalledFolder[] = "../lib/qsx";

struct ViewOptions {
  std::vector<std::string> files;
  std::string printer;
  std::string size;
};

fs::path ProgramPath() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path("qsx") : program;
}

// QSX_VIEW_LIBRARY, else the library next to the program (the build), else
// where an installation puts it.
std::string ViewLibraryPath() {
  if (const char* path = std::getenv("QSX_VIEW_LIBRARY"); path != nullptr && *path != '\0') {
    return path;
  }
  const fs::path folder = ProgramPath().parent_path();
  std::error_code error;
  const fs::path beside = folder / kLibraryFile;
  if (fs::exists(beside, error)) return beside.string();
  return (folder / kInstalledFolder / kLibraryFile).lexically_normal().string();
}

int RunView(const ViewOptions& o) {
  gdi::Size size{0, 0};
  if (!o.size.empty()) {
    std::string error;
    const auto parsed = ParseSize(o.size, &error);
    if (!parsed) return UsageError(kName, "-s: " + error);
    size = *parsed;
    if (const auto problem = ImageSizeProblem(size)) return UsageError(kName, "-s: " + *problem);
  }
  // A show that is not there is the caller's mistake; one that is not a show
  // opens a window that says so.
  for (const std::string& file : o.files) {
    std::error_code error;
    if (!fs::exists(file, error)) {
      ReportError(file, std::strerror(ENOENT));
      return kExitFailure;
    }
  }
  const std::string library = ViewLibraryPath();
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    ReportError(library, std::string("cannot be loaded: ") + (reason ? reason : "unknown"));
    return kExitFailure;
  }
  const auto run = reinterpret_cast<QsxViewMain>(dlsym(handle, kQsxViewMainName));
  if (run == nullptr) {
    ReportError(library, "not the library of qsx view");
    return kExitFailure;
  }
  std::vector<std::string> paths;
  for (const std::string& file : o.files) {
    std::error_code error;
    paths.push_back(fs::absolute(file, error).lexically_normal().string());
  }
  std::vector<const char*> files;
  for (const std::string& path : paths) files.push_back(path.c_str());
  const std::string program = ProgramPath().string();
  QsxViewOptions options{};
  options.fileCount = static_cast<int>(files.size());
  options.files = files.data();
  options.printer = o.printer.empty() ? nullptr : o.printer.c_str();
  options.width = size.cx;
  options.height = size.cy;
  options.program = program.c_str();
  // The library stays loaded until the program ends: GTK's threads and
  // handlers do.
  return run(&options);
}

CommandRunner DefineView(CLI::App& app) {
  auto o = std::make_shared<ViewOptions>();
  app.add_option("FILE", o->files, "the shows to open, a window each")->type_name("FILE");
  AddValue(app, "-P,--printer", &o->printer, "DESTINATION",
           "print there without asking (a printer queue or an ipp:// address, as for print)");
  AddSize(app, &o->size, "the view's size in pixels when the window opens", "800x600");
  return [o] { return RunView(*o); };
}

const CommandRegistrar registrar({
    .name = kName,
    .summary = "the shows in windows: scroll, find, copy, print, export, present",
    .description =
        "Opens a window for each show, titled with its name, with the plug-in's view of it: "
        "each slide as tall as the view, one below the other, moved by the scroll bar, the "
        "wheel, Page Up and Page Down, Home and End and the arrows. Its header bar opens shows "
        "(Ctrl+O, also recent shows and files dropped on the window), prints every slide, a job "
        "each, under the Print Status dialog (Ctrl+P; the system's print dialog chooses the "
        "printer unless -P, QSX_PRINTER or QSX_PRINT_PDF does), exports the current slide as "
        "PNG or SVG or every slide as PDF (with qsx render), copies the current slide's text "
        "(Ctrl+C), finds text in the slides (Ctrl+F; Return goes to the next slide that holds "
        "it) and presents the show full screen (F5: one slide fitted at a time; the arrows, the "
        "space bar and a click go on, Escape leaves). A show with problems opens with what "
        "can be drawn and a bar that lists them; a file that is not a show opens a window "
        "that says why. The windows need a display (X11 or Wayland); the library that makes "
        "them (libqsx-view.so next to qsx, in ../lib/qsx from it, or $QSX_VIEW_LIBRARY) is "
        "loaded only by this command.",
    .examples = {{"qsx view tour.qsx", "the show in a window"},
                 {"qsx view -s 1024x768 a.qsx b.qsx", "two windows, each view 1024x768"}},
    .define = DefineView,
});

}  // namespace
}  // namespace qsx::cli
