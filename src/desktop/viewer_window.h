// The windows of `qsx view`: one per show, titled with its name, showing the
// plug-in's view of it (each slide as tall as the view, its scroll bar, wheel
// and keys) under a header bar of what a viewer does around it: Open (also
// recent shows and files dropped on the window), Print (the system's print
// dialog to choose the printer, then the print run with its "Print Status"
// dialog, a job per slide), Export (the current slide as PNG or SVG, all of
// them as PDF, by `qsx render`), Copy (the current slide's text), Find (jumps
// to the next slide whose text holds what is asked), a presentation (F5) and
// the problems of the show in a bar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/view_entry.h"
#include "platform/gtk/gtk_window_server.h"

namespace qsx::desktop {

class ViewerWindow;

class ViewerApp {
 public:
  explicit ViewerApp(const QsxViewOptions& options);
  ~ViewerApp();

  // A window for the show at `path` (empty: a window without a show).
  void Open(const std::string& path);
  // Runs until the last window is closed.
  int Run();

  ui::GtkWindowServer& Windows() { return windows_; }
  const std::string& Printer() const { return printer_; }
  const std::string& Program() const { return program_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The window is closed: it goes once the current callback has returned.
  void Closed(ViewerWindow* window);

 private:
  void AfterDispatch();

  ui::GtkWindowServer windows_;
  std::string printer_;
  std::string program_;
  int32_t width_;
  int32_t height_;
  std::vector<std::unique_ptr<ViewerWindow>> open_;
  std::vector<std::unique_ptr<ViewerWindow>> closed_;
};

}  // namespace qsx::desktop
