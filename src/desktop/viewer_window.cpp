/*
 * Runs the viewer's windows: qsx_view_main starts GTK, makes one ViewerApp and opens a window per
 * show, and Run turns the main loop until none is left. Each ViewerWindow builds its widgets,
 * loads at most one show into a plug-in view inside a frame window, and serves the buttons,
 * shortcuts, menus and drops with the same methods. Slides are as tall as the view, so the scroll
 * position stands for the current slide. A window that closes is first parked by the app and
 * deleted between two turns of the loop, as the close comes from one of its own callbacks.
 */
#include "desktop/viewer_window.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/cli_common.h"
#include "cli/show_problems.h"
#include "cli/show_text.h"
#include "desktop/presentation_view.h"
#include "document/show_document.h"
#include "platform/printing/print_dialog.h"
#include "print/page_orientation.h"
#include "print/print_run.h"
#include "view/plugin_view.h"
#include "view/slide_layout.h"

namespace qsx::desktop {

namespace {

namespace fs = std::filesystem;

// These sizes apply to the slides' view, not the whole window, and each stands in for a width or
// height that is not above zero.
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;
constexpr char kShowMimeType[] = "application/x-QSX-viewer";
constexpr int kRecentShown = 10;

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// Case-folded, so that Find matches whatever the case.
std::string Folded(const std::string& text) {
  // Folding can change the length of the text, so a position in the folded string does not hold in
  // the original; Find asks only whether a match exists.
  gchar* folded = g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = folded != nullptr ? folded : text;
  g_free(folded);
  return out;
}

GtkWidget* IconButton(const char* icon, const char* tip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tip);
  return button;
}

}  // namespace

// One top-level window with at most one show. GTK callbacks get a bare pointer to this object, so
// it must keep its address and must not be deleted inside one of them; ViewerApp owns it and sees
// to both.
class ViewerWindow {
 public:
  ViewerWindow(ViewerApp& app, const std::string& path) : app_(app) {
    Build();
    if (!path.empty()) Load(path);
    gtk_window_present(window_);
  }

  ~ViewerWindow() {
    // The order matters: the presentation refers to the show inside view_, and EndPresentation
    // also puts the focus back on view_, so it goes first. The view goes before the frame it lives
    // in, and the GTK window that holds the widgets goes last.
    EndPresentation();
    view_.reset();
    if (frame_ != 0) app_.Windows().DestroyWindow(frame_);
    if (window_ != nullptr) gtk_window_destroy(window_);
  }

  // A failed load leaves a view without a show, so both are tested. The shortcuts work even while
  // the buttons are greyed, which is why the actions ask this themselves.
  bool HasShow() const { return view_ && view_->show; }

  // The problems bar follows what the drawing found (slides that ran out of
  // their work budget are known only once drawn).
  void Refresh() {
    // ViewerApp calls this after messages are dispatched, so it must be cheap: the list of
    // problems is built again only when the number of overruns differs from the number last shown.
    if (!HasShow()) return;
    const size_t overruns = view_->show->Overruns().size();
    if (overruns != shownOverruns_) ShowProblems();
  }

 private:
  // --- the window --------------------------------------------------------------
  void Build() {
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window_, "qsx");
    // TRUE keeps GTK from destroying the window itself. Closed only moves this object to the app's
    // list of closed windows, and the destructor destroys the GTK window later.
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                       auto* w = static_cast<ViewerWindow*>(self);
                       w->app_.Closed(w);
                       return TRUE;
                     }),
                     this);

    header_ = gtk_header_bar_new();
    GtkWidget* open = IconButton("document-open-symbolic", "Open a show (Ctrl+O)");
    g_signal_connect_swapped(open, "clicked", G_CALLBACK(+[](ViewerWindow* w) { w->AskOpen(); }),
                             this);
    recent_ = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(recent_), "document-open-recent-symbolic");
    gtk_widget_set_tooltip_text(recent_, "Recent shows");
    // The recent shows are read anew each time the menu opens. Setting the model gives the button
    // a new popover, so the handler that returns the focus has to be connected again after it.
    gtk_menu_button_set_create_popup_func(
        GTK_MENU_BUTTON(recent_),
        +[](GtkMenuButton* button, gpointer self) {
          auto* w = static_cast<ViewerWindow*>(self);
          gtk_menu_button_set_menu_model(button, w->RecentMenu());
          w->FocusViewAfter(button);
        },
        this, nullptr);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), open);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), recent_);

    present_ = IconButton("view-fullscreen-symbolic", "Present (F5)");
    g_signal_connect_swapped(present_, "clicked",
                             G_CALLBACK(+[](ViewerWindow* w) { w->StartPresentation(); }), this);
    find_ = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(find_), "edit-find-symbolic");
    gtk_widget_set_tooltip_text(find_, "Find in the slides' text (Ctrl+F)");
    copy_ = IconButton("edit-copy-symbolic", "Copy the slide's text (Ctrl+C)");
    g_signal_connect_swapped(copy_, "clicked", G_CALLBACK(+[](ViewerWindow* w) { w->Copy(); }),
                             this);
    print_ = IconButton("printer-symbolic", "Print every slide (Ctrl+P)");
    g_signal_connect_swapped(print_, "clicked", G_CALLBACK(+[](ViewerWindow* w) { w->Print(); }),
                             this);
    export_ = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(export_), "document-save-as-symbolic");
    gtk_widget_set_tooltip_text(export_, "Export");
    GMenu* exports = g_menu_new();
    // The part after the two colons is the string target handed to the export action of the “win”
    // group, which AddActions installs.
    g_menu_append(exports, "This slide as PNG…", "win.export::png");
    g_menu_append(exports, "This slide as SVG…", "win.export::svg");
    g_menu_append(exports, "Every slide as PDF…", "win.export::pdf");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(export_), G_MENU_MODEL(exports));
    g_object_unref(exports);
    // This has to follow the setting of the menu model, as the popover it connects to does not
    // exist before.
    FocusViewAfter(GTK_MENU_BUTTON(export_));
    problemsToggle_ = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(problemsToggle_), "dialog-warning-symbolic");
    gtk_widget_set_tooltip_text(problemsToggle_, "The show's problems");
    gtk_widget_set_visible(problemsToggle_, FALSE);
    // Packing from the end puts the first widget outermost, so the buttons read from right to left
    // in this order.
    for (GtkWidget* w : {present_, find_, copy_, print_, export_, problemsToggle_})
      gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), w);
    // The keys stay with the slides: a click on the header bar's buttons
    // leaves the focus where it was.
    for (GtkWidget* w : {open, recent_, present_, find_, copy_, print_, export_, problemsToggle_}) {
      gtk_widget_set_focus_on_click(w, FALSE);
      // A menu button wraps a button of its own that would take the focus, so the direct children
      // get the same setting.
      for (GtkWidget* part = gtk_widget_get_first_child(w); part != nullptr;
           part = gtk_widget_get_next_sibling(part))
        gtk_widget_set_focus_on_click(part, FALSE);
    }
    gtk_window_set_titlebar(window_, header_);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    search_ = gtk_search_bar_new();
    entry_ = gtk_search_entry_new();
    gtk_search_bar_set_child(GTK_SEARCH_BAR(search_), entry_);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(search_), GTK_EDITABLE(entry_));
    // The binding works both ways: the toggle opens the search bar, and a bar closed by Escape
    // releases the toggle.
    g_object_bind_property(find_, "active", search_, "search-mode-enabled",
                           static_cast<GBindingFlags>(G_BINDING_BIDIRECTIONAL));
    // Return and the entry's next-match key do the same: each goes on to the next slide that holds
    // the text.
    g_signal_connect_swapped(entry_, "activate", G_CALLBACK(+[](ViewerWindow* w) { w->Find(); }),
                             this);
    g_signal_connect_swapped(entry_, "next-match",
                             G_CALLBACK(+[](ViewerWindow* w) { w->Find(); }), this);
    gtk_box_append(GTK_BOX(box), search_);

    problems_ = gtk_revealer_new();
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_margin_start(bar, 8);
    gtk_widget_set_margin_end(bar, 8);
    gtk_widget_set_margin_top(bar, 4);
    gtk_widget_set_margin_bottom(bar, 4);
    problemsSummary_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(problemsSummary_), 0);
    gtk_label_set_wrap(GTK_LABEL(problemsSummary_), TRUE);
    problemsList_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(problemsList_), 0);
    gtk_label_set_selectable(GTK_LABEL(problemsList_), TRUE);
    gtk_label_set_wrap(GTK_LABEL(problemsList_), TRUE);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), problemsList_);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 160);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    problemsDetails_ = gtk_expander_new("All of them");
    gtk_expander_set_child(GTK_EXPANDER(problemsDetails_), scroller);
    gtk_box_append(GTK_BOX(bar), problemsSummary_);
    gtk_box_append(GTK_BOX(bar), problemsDetails_);
    gtk_revealer_set_child(GTK_REVEALER(problems_), bar);
    // ShowProblems sets the revealer and the user presses the toggle; bound both ways, the two
    // agree whoever made the change.
    g_object_bind_property(problemsToggle_, "active", problems_, "reveal-child",
                           static_cast<GBindingFlags>(G_BINDING_BIDIRECTIONAL));
    gtk_box_append(GTK_BOX(box), problems_);

    stack_ = gtk_stack_new();
    gtk_widget_set_vexpand(stack_, TRUE);
    // The frame the view lives in, as a browser's window holds a plug-in.
    ui::WindowSpec spec;
    // The app's window server makes the frame, and WidgetOf gives the GTK widget that shows it.
    // The owner set here comes back as the first argument of FrameProc.
    spec.className = "QsxFrame";
    spec.style = ui::kWsVisible | ui::kWsClipChildren;
    const int32_t width = app_.Width() > 0 ? app_.Width() : kDefaultWidth;
    const int32_t height = app_.Height() > 0 ? app_.Height() : kDefaultHeight;
    spec.rect = ui::Rect{0, 0, width, height};
    spec.proc = &FrameProc;
    spec.owner = this;
    frame_ = app_.Windows().CreateWindow(spec);
    GtkWidget* frame = app_.Windows().WidgetOf(frame_);
    frameWidget_ = frame;
    // The view opens at the size asked for; the window may be made smaller
    // later. The smaller least size is set once the view has its first size,
    // in the next turn of the main loop: a size asked for while the window is
    // laid out is lost, and the window was left unlaid (blank) until the next
    // resize.
    gtk_widget_set_size_request(frame, width, height);
    g_signal_connect_after(frame, "resize",
                           G_CALLBACK(+[](GtkDrawingArea* area, int, int, gpointer) {
                             // The pointer stored under this key is only a mark that the first
                             // resize has happened, so the least size is lowered once and later
                             // resizes leave at once.
                             if (g_object_get_data(G_OBJECT(area), "qsx-sized") != nullptr) return;
                             g_object_set_data(G_OBJECT(area), "qsx-sized", area);
                             g_idle_add_full(
                                 G_PRIORITY_DEFAULT_IDLE,
                                 +[](gpointer widget) -> gboolean {
                                   gtk_widget_set_size_request(GTK_WIDGET(widget), 64, 48);
                                   return G_SOURCE_REMOVE;
                                 },
                                 g_object_ref(area), g_object_unref);
                           }),
                           nullptr);
    gtk_stack_add_named(GTK_STACK(stack_), frame, "view");
    message_ = gtk_label_new("Open a show, or drop one here.");
    gtk_label_set_wrap(GTK_LABEL(message_), TRUE);
    gtk_stack_add_named(GTK_STACK(stack_), message_, "message");
    gtk_box_append(GTK_BOX(box), stack_);

    // A line of its own under the view, there when empty too: a message that
    // comes or goes does not move the slides.
    status_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(status_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(status_, 8);
    gtk_widget_set_margin_end(status_, 8);
    gtk_box_append(GTK_BOX(box), status_);
    gtk_window_set_child(window_, box);

    AddActions();
    AddShortcuts();
    AddDrop();
    // An empty window starts with its slide actions greyed and the invitation to open a show; a
    // successful Load turns both round.
    SetShowing(false);
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "message");
  }

  void AddActions() {
    GSimpleActionGroup* group = g_simple_action_group_new();
    // The export format travels as the action's string parameter, so one action serves all three
    // menu entries. The group's name “win” must match the prefix used in the menus.
    GSimpleAction* exportAction = g_simple_action_new("export", G_VARIANT_TYPE_STRING);
    g_signal_connect(exportAction, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant* format, gpointer self) {
                       static_cast<ViewerWindow*>(self)->AskExport(
                           g_variant_get_string(format, nullptr));
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(exportAction));
    g_object_unref(exportAction);
    GSimpleAction* recent = g_simple_action_new("open-recent", G_VARIANT_TYPE_STRING);
    g_signal_connect(recent, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant* uri, gpointer self) {
                       auto* w = static_cast<ViewerWindow*>(self);
                       GFile* file = g_file_new_for_uri(g_variant_get_string(uri, nullptr));
                       // A URI without a local path gives null here, and nothing is opened.
                       if (char* path = g_file_get_path(file)) {
                         w->OpenHere(path);
                         g_free(path);
                       }
                       g_object_unref(file);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(recent));
    g_object_unref(recent);
    gtk_widget_insert_action_group(GTK_WIDGET(window_), "win", G_ACTION_GROUP(group));
    g_object_unref(group);
  }

  // Ties a key to a function that takes the window. Each shortcut gets its own Call on the heap,
  // which GTK frees through the destroy function along with the action; the controller takes over
  // the shortcut with its trigger and action.
  void AddShortcut(GtkShortcutController* controller, guint key, GdkModifierType modifiers,
                   void (*act)(ViewerWindow*)) {
    struct Call {
      ViewerWindow* window;
      void (*act)(ViewerWindow*);
    };
    auto* call = new Call{this, act};
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          c->act(c->window);
          return TRUE;
        },
        call, +[](gpointer data) { delete static_cast<Call*>(data); });
    gtk_shortcut_controller_add_shortcut(
        controller, gtk_shortcut_new(gtk_keyval_trigger_new(key, modifiers), action));
  }

  void AddShortcuts() {
    auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
    // The controller sits on the window, so with local scope it serves keys pressed while the
    // focus is anywhere inside that window.
    gtk_shortcut_controller_set_scope(controller, GTK_SHORTCUT_SCOPE_LOCAL);
    AddShortcut(controller, GDK_KEY_o, GDK_CONTROL_MASK, [](ViewerWindow* w) { w->AskOpen(); });
    AddShortcut(controller, GDK_KEY_p, GDK_CONTROL_MASK, [](ViewerWindow* w) { w->Print(); });
    AddShortcut(controller, GDK_KEY_c, GDK_CONTROL_MASK, [](ViewerWindow* w) { w->Copy(); });
    // This only switches the toggle on, and the binding then opens the search bar. Pressing the
    // keys again leaves an open bar open.
    AddShortcut(controller, GDK_KEY_f, GDK_CONTROL_MASK, [](ViewerWindow* w) {
      if (w->HasShow()) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->find_), TRUE);
    });
    AddShortcut(controller, GDK_KEY_F5, static_cast<GdkModifierType>(0),
                [](ViewerWindow* w) { w->StartPresentation(); });
    AddShortcut(controller, GDK_KEY_w, GDK_CONTROL_MASK,
                [](ViewerWindow* w) { w->app_.Closed(w); });
    gtk_widget_add_controller(GTK_WIDGET(window_), GTK_EVENT_CONTROLLER(controller));
  }

  void AddDrop() {
    GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    g_signal_connect(drop, "drop",
                     G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double, double,
                                    gpointer self) -> gboolean {
                       auto* w = static_cast<ViewerWindow*>(self);
                       // The list and its files belong to the dropped value and are not freed
                       // here. With several files dropped on an empty window, the first opens in
                       // it and the others get windows of their own.
                       auto* files = static_cast<GSList*>(g_value_get_boxed(value));
                       for (GSList* f = files; f != nullptr; f = f->next) {
                         if (char* path = g_file_get_path(G_FILE(f->data))) {
                           w->OpenHere(path);
                           g_free(path);
                         }
                       }
                       return TRUE;
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(window_), GTK_EVENT_CONTROLLER(drop));
  }

  // The frame of the view: the view fills it. A view made taller or shorter
  // (the window resized, the search or problems bar shown or hidden) keeps the
  // slide it showed where it was: slides are as tall as the view.
  static ui::LResult FrameProc(void* owner, ui::Hwnd hwnd, uint32_t message, ui::WParam wParam,
                               ui::LParam lParam) {
    // The owner is the window given in the frame's spec. Sizes are handled here, and all other
    // messages go to the default procedure.
    auto& self = *static_cast<ViewerWindow*>(owner);
    ui::GtkWindowServer& windows = self.app_.Windows();
    if (message == ui::kWmSize) {
      // The size message packs the width into the low word and the height into the high word.
      const auto width = static_cast<int32_t>(ui::LoWord(static_cast<uint64_t>(lParam)));
      const auto height = static_cast<int32_t>(ui::HiWord(static_cast<uint64_t>(lParam)));
      for (const ui::Hwnd child : windows.GetChildren(hwnd)) {
        // The old height and position must be read before the move, as the position can be
        // rescaled only against the height it belonged to.
        const bool isView = self.view_ && child == self.view_->Handle();
        const int32_t before = isView ? self.view_->GetClientRect().Height() : 0;
        const int64_t at = isView ? self.view_->GetScrollPosition().y : 0;
        windows.MoveWindow(child, 0, 0, width, height, true);
        if (!isView || before <= 0) continue;
        const int32_t after = self.view_->GetClientRect().Height();
        // Nothing needs moving when the height is unchanged, when the view is at the very top, or
        // when there is no show.
        if (after == before || at <= 0 || !self.view_->show) continue;
        // The slides' new height first (the view takes it when it next paints).
        SetSlideScrollSizes(*self.view_, self.view_->show->GetPageCount(nullptr));
        // The position scales with the slide height: at 1500 with slides 600 high, the view is
        // halfway down the third slide; at a height of 400 it goes to 1000, again halfway down the
        // third. The product is taken in 64 bits.
        self.view_->ScrollToPosition(ui::Point{0, static_cast<int32_t>(at * after / before)});
      }
      return 0;
    }
    return ui::DefWindowProc(windows, hwnd, message, wParam, lParam);
  }

  // The slides take the keys again once the menu of `button` is closed (a
  // menu keeps the focus it took).
  void FocusViewAfter(GtkMenuButton* button) {
    // The popover exists only once the button has a menu model, so callers set the model first.
    // During a presentation the focus is left alone, as the keys belong to the presentation then.
    if (GtkPopover* menu = gtk_menu_button_get_popover(button)) {
      g_signal_connect_swapped(menu, "closed", G_CALLBACK(+[](ViewerWindow* w) {
                                 if (w->HasShow() && !w->presentation_)
                                   gtk_widget_grab_focus(w->frameWidget_);
                               }),
                               this);
    }
  }

  void SetShowing(bool showing) {
    for (GtkWidget* w : {present_, find_, copy_, print_, export_})
      gtk_widget_set_sensitive(w, showing);
  }

  void Status(const std::string& text) { gtk_label_set_text(GTK_LABEL(status_), text.c_str()); }

  // --- the show ------------------------------------------------------------------
  void Load(const std::string& path) {
    // Runs at most once per window. The path is kept even when loading fails, so that OpenHere
    // sends the next show to a new window and the error stays readable; it also means texts_ never
    // has to be emptied for another show.
    path_ = path;
    gtk_window_set_title(window_, BaseName(path).c_str());
    view_ = std::make_unique<PluginView>();
    view_->CreateAndLoad(frame_, path.c_str());
    // The view says only that it has no show, so the file is loaded a second time into a plain
    // document to get a status that can be put into words. A status of 0 here reads as “not a show
    // file”.
    if (!view_->show) {
      // What went wrong, as the commands say it.
      ShowDocument document;
      const uint16_t status = document.Load(path);
      const std::string reason =
          status != 0 ? cli::LoadFailureReason(status, document.Stream(), path) : "not a show file";
      gtk_label_set_text(GTK_LABEL(message_),
                         ("“" + BaseName(path) + "” cannot be shown: " + reason + ".").c_str());
      gtk_stack_set_visible_child_name(GTK_STACK(stack_), "message");
      SetShowing(false);
      return;
    }
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "view");
    gtk_widget_grab_focus(frameWidget_);
    SetShowing(true);
    ShowProblems();
    // The recent list takes URIs, not paths. Only a show that opened gets this far, so failed
    // files are not added.
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
    g_object_unref(file);
  }

  void ShowProblems() {
    // Needs a loaded show. The list is built from scratch each time: first the problems found in
    // the show, then a line for each slide work overrun known so far.
    ShowDocument& show = *view_->show;
    cli::ShowProblemList problems = cli::FindShowProblems(show);
    for (const WorkOverrun& overrun : show.Overruns()) {
      problems.Add("slide-work-budget",
                   [&] { return cli::WorkOverrunProblem(overrun).message; });
    }
    // Refresh compares against this count. Without the update it would rebuild the list after
    // every dispatch.
    shownOverruns_ = show.Overruns().size();
    const uint64_t total = problems.Total();
    gtk_widget_set_visible(problemsToggle_, total > 0);
    if (total == 0) {
      gtk_revealer_set_reveal_child(GTK_REVEALER(problems_), FALSE);
      return;
    }
    std::string summary = total == 1 ? "1 problem" : std::to_string(total) + " problems";
    summary += ": what could not be read is not drawn. First: " +
               problems.Lines().front().message;
    std::string all;
    for (const cli::ShowProblemLine& line : problems.Lines()) all += line.message + "\n";
    // The list may hold fewer lines than the total, and the last line then says how many were left
    // out.
    if (problems.NotListed() > 0) all += "… and " + std::to_string(problems.NotListed()) + " more";
    gtk_label_set_text(GTK_LABEL(problemsSummary_), summary.c_str());
    gtk_label_set_text(GTK_LABEL(problemsList_), all.c_str());
    // The bar opens again whenever the list is rebuilt, so an overrun found while scrolling shows
    // even if the user had closed the bar.
    gtk_revealer_set_reveal_child(GTK_REVEALER(problems_), TRUE);
  }

  // The slide at the top of the view (from 0).
  int32_t CurrentSlide() const {
    // Whole division by the view's height: with a height of 600, position 1500 gives 2, the slide
    // whose lower half is at the top. A view without height counts as slide 0 rather than dividing
    // by zero. Needs view_ to be set.
    const int32_t height = view_->GetClientRect().Height();
    return height > 0 ? view_->GetScrollPosition().y / height : 0;
  }

  void GoTo(int32_t slide) {
    // The inverse of CurrentSlide: slide 2 at a height of 600 is at position 1200.
    view_->ScrollToPosition(ui::Point{0, slide * view_->GetClientRect().Height()});
  }

  const std::vector<std::string>& SlideTexts() {
    // Copy and Find share these texts, which are gathered on first use and then kept. Pages count
    // from 1 and the vector from 0; a slide without text still gets an empty entry, so that index
    // and slide number stay in step.
    if (texts_.empty() && HasShow()) {
      const int32_t count = view_->show->GetPageCount(nullptr);
      for (int32_t page = 1; page <= count; ++page) {
        std::string text;
        cli::ForEachTextLine(*view_->show, page, [&](const cli::TextLineInfo& line) {
          text += line.text;
          text += '\n';
        });
        texts_.push_back(std::move(text));
      }
    }
    return texts_;
  }

  // --- what the header bar does ------------------------------------------------------
  void OpenHere(const std::string& path) {
    // A window that holds a show, or the message about one that failed, is kept as it is, and the
    // new show gets its own window. Only a window that was never given a path loads it in place.
    if (HasShow() || !path_.empty()) {
      app_.Open(path);
      return;
    }
    Load(path);
  }

  void AskOpen() {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        "Open a show", window_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // Each chosen file goes through OpenHere in turn, so an empty window takes the first and new
    // windows take the rest.
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    GtkFileFilter* shows = gtk_file_filter_new();
    gtk_file_filter_set_name(shows, "Ondrix Slidewright shows");
    gtk_file_filter_add_mime_type(shows, kShowMimeType);
    gtk_file_filter_add_suffix(shows, "qsx");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), shows);
    g_object_unref(shows);
    // The dialog does not block: AskOpen returns at once and the work is done in this handler,
    // which destroys the dialog whatever the answer was.
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer self) {
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d));
                         for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                           // The list hands out a new reference for each item, hence the release
                           // at the end of every round.
                           auto* file = G_FILE(g_list_model_get_item(files, i));
                           if (char* path = g_file_get_path(file)) {
                             static_cast<ViewerWindow*>(self)->OpenHere(path);
                             g_free(path);
                           }
                           g_object_unref(file);
                         }
                         g_object_unref(files);
                       }
                       gtk_window_destroy(GTK_WINDOW(d));
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(chooser));
  }

  GMenuModel* RecentMenu() {
    GMenu* menu = g_menu_new();
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    int shown = 0;
    for (GList* i = items; i != nullptr && shown < kRecentShown; i = i->next) {
      auto* info = static_cast<GtkRecentInfo*>(i->data);
      const char* uri = gtk_recent_info_get_uri(info);
      const char* mime = gtk_recent_info_get_mime_type(info);
      const std::string u = uri != nullptr ? uri : "";
      // Either sign is enough: the registered type, or a name ending in .qsx in any case. The
      // length test keeps the look at the last four characters inside the string.
      const bool isShow = (mime != nullptr && g_ascii_strcasecmp(mime, kShowMimeType) == 0) ||
                          (u.size() > 4 && g_ascii_strcasecmp(u.c_str() + u.size() - 4, ".qsx") == 0);
      // Entries passed over do not count, so the menu can still fill up to ten shows that exist.
      if (!isShow || !gtk_recent_info_exists(info)) continue;
      GMenuItem* item = g_menu_item_new(gtk_recent_info_get_display_name(info), nullptr);
      // The URI becomes the action's target and comes back to the open-recent handler when the
      // entry is chosen.
      g_menu_item_set_action_and_target_value(item, "win.open-recent", g_variant_new_string(uri));
      g_menu_append_item(menu, item);
      g_object_unref(item);
      ++shown;
    }
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
    // The “win” group has no action of this name, so GTK shows the entry greyed.
    if (shown == 0) g_menu_append(menu, "No recent shows", "win.none");
    return G_MENU_MODEL(menu);
  }

  void Copy() {
    if (!HasShow()) return;
    const int32_t slide = CurrentSlide();
    const std::vector<std::string>& texts = SlideTexts();
    // The bounds are checked because the slide comes from the scroll position; a show without
    // slides has no entry to copy.
    if (slide < 0 || slide >= static_cast<int32_t>(texts.size())) return;
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window_)), texts[slide].c_str());
    // The status counts slides from 1 for the reader. For a slide without text the clipboard still
    // receives the empty text.
    Status(texts[slide].empty() ? "Slide " + std::to_string(slide + 1) + " has no text."
                                : "The text of slide " + std::to_string(slide + 1) + " is copied.");
  }

  void Find() {
    if (!HasShow()) return;
    // Both sides are folded, so “TOUR” finds “tour”. An entry that is empty would match every
    // slide, so it is turned away below.
    const std::string wanted = Folded(gtk_editable_get_text(GTK_EDITABLE(entry_)));
    if (wanted.empty()) return;
    const std::vector<std::string>& texts = SlideTexts();
    const auto count = static_cast<int32_t>(texts.size());
    const int32_t from = CurrentSlide();
    // The search starts after the current slide and wraps: from index 3 of 5 slides it tries 4, 0,
    // 1, 2 and then 3 itself, so a sole match on the current slide is still found. With no slides
    // the loop does not run and nothing is divided by zero.
    for (int32_t step = 1; step <= count; ++step) {
      const int32_t slide = (from + step) % count;
      // The lines of a slide are joined with line breaks, so a phrase that runs over two lines
      // does not match.
      if (Folded(texts[slide]).find(wanted) == std::string::npos) continue;
      GoTo(slide);
      gtk_widget_remove_css_class(entry_, "error");
      Status("Found on slide " + std::to_string(slide + 1) + ".");
      return;
    }
    gtk_widget_add_css_class(entry_, "error");
    Status("No slide holds “" + std::string(gtk_editable_get_text(GTK_EDITABLE(entry_))) + "”.");
  }

  void Print() {
    if (!HasShow()) return;
    // A destination given beforehand (qsx view -P, QSX_PRINTER) asks nothing.
    if (!app_.Printer().empty()) {
      PrintTo(app_.Printer());
      return;
    }
    if (std::getenv(printing::kPrinterVariable) != nullptr ||
        std::getenv(printing::kPdfPatternVariable) != nullptr) {
      // The empty destination tells PrintTo to let the environment decide.
      PrintTo("");
      return;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new("Print", window_);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer self) {
                       std::string printer;
                       if (response == GTK_RESPONSE_OK) {
                         if (GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(
                                 GTK_PRINT_UNIX_DIALOG(d))) {
                           // The name is copied because the printer object belongs to the dialog,
                           // which is destroyed before the printing starts.
                           printer = gtk_printer_get_name(p);
                         }
                       }
                       gtk_window_destroy(GTK_WINDOW(d));
                       // A cancelled dialog, or one without a selected printer, leaves the name
                       // empty and nothing is printed.
                       if (!printer.empty()) static_cast<ViewerWindow*>(self)->PrintTo(printer);
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(dialog));
  }

  // The print run on `destination` ("": the one the environment names).
  void PrintTo(const std::string& destination) {
    printing::PrintDialogSettings settings;
    settings.printer = destination;
    // Exactly one source counts: a named destination switches the environment off, and an empty
    // one switches it on.
    settings.useEnvironment = destination.empty();
    settings.content = PageOrientation(*view_->show->Show());
    printing::PrintDialogResult chosen = printing::RunPrintDialog(settings);
    // No device context means there is nothing to draw on. An empty error is reported as nothing
    // printed, any other with its destination and text.
    if (!chosen.dc) {
      Status(chosen.error.empty() ? "Nothing was printed."
                                  : "Cannot print on " + chosen.destination + ": " + chosen.error);
      return;
    }
    const int32_t slides = view_->show->GetPageCount(nullptr);
    Status("Printing " + std::to_string(slides) + " slides on " + chosen.destination + "…");
    RunPrintJob(chosen.dc.get(), view_->show.get());
    Status("Sent " + std::to_string(slides) + (slides == 1 ? " slide" : " slides") + " to " +
           chosen.destination + ", a job each.");
    app_.Windows().DispatchPending();
  }

  void AskExport(const std::string& format) {
    if (!HasShow()) return;
    // Counted from 1, as the -p option and the suggested name need it. It is taken when the dialog
    // opens, so scrolling behind the dialog does not change which slide is exported.
    const int32_t slide = CurrentSlide() + 1;
    const std::string stem = fs::path(path_).stem().string();
    // For the third slide of tour.qsx this suggests tour-3.png or tour-3.svg; a PDF holds every
    // slide and is simply tour.pdf.
    const std::string name =
        format == "pdf" ? stem + ".pdf" : stem + "-" + std::to_string(slide) + "." + format;
    GtkWidget* chooser =
        gtk_file_chooser_dialog_new("Export", window_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Export", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // The handler is a plain function that can carry only the window, so format and slide travel
    // on the dialog, which frees its copy of the format when it goes.
    g_object_set_data_full(G_OBJECT(chooser), "format", g_strdup(format.c_str()), g_free);
    g_object_set_data(G_OBJECT(chooser), "slide", GINT_TO_POINTER(slide));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer self) {
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d));
                         char* out = g_file_get_path(file);
                         const char* fmt =
                             static_cast<const char*>(g_object_get_data(G_OBJECT(d), "format"));
                         const int slide = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "slide"));
                         // A place without a local path gives null, and no export starts.
                         if (out != nullptr)
                           static_cast<ViewerWindow*>(self)->Export(fmt, slide, out);
                         g_free(out);
                         g_object_unref(file);
                       }
                       gtk_window_destroy(GTK_WINDOW(d));
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(chooser));
  }

  // `qsx render` writes it, with what it says when it cannot.
  void Export(const std::string& format, int32_t slide, const std::string& out) {
    // The arguments go to the program as a list, without a shell, so spaces and quotes in file
    // names need no escaping. A PDF gets no -p and so holds every slide.
    std::vector<std::string> args = {app_.Program(), "render", path_, "-o", out, "-F", format,
                                     "-q"};
    if (format != "pdf") {
      args.push_back("-p");
      args.push_back(std::to_string(slide));
    }
    // These pointers borrow from args, so they are taken after its last change: adding a string
    // could move the others. The closing null marks the end of the list.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The export runs in a process of its own while the windows go on working. Its error output is
    // piped, so that the status line can repeat what it says.
    GSubprocess* render =
        g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDERR_PIPE, &error);
    if (render == nullptr) {
      Status(std::string("Cannot export: ") + (error ? error->message : "qsx did not start"));
      g_clear_error(&error);
      return;
    }
    struct Export {
      ViewerWindow* window;
      std::string out;
    };
    Status("Exporting " + BaseName(out) + "…");
    g_subprocess_communicate_utf8_async(
        render, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes over the Export made for this call, so it is freed however the function ends.
          std::unique_ptr<Export> e(static_cast<Export*>(data));
          auto* process = G_SUBPROCESS(source);
          char* err = nullptr;
          g_subprocess_communicate_utf8_finish(process, result, nullptr, &err, nullptr);
          // The exit status has a meaning only when the process ended by itself; one killed by a
          // signal counts as failed.
          const bool done = g_subprocess_get_if_exited(process) &&
                            g_subprocess_get_exit_status(process) == 0;
          std::string message = err != nullptr ? err : "";
          while (!message.empty() && message.back() == '\n') message.pop_back();
          e->window->Status(done ? "Exported " + e->out
                                 : "Cannot export: " + (message.empty() ? e->out : message));
          g_free(err);
          g_object_unref(process);
        },
        new Export{this, out});
  }

  // --- the presentation ------------------------------------------------------------
  void StartPresentation() {
    // F5 during a presentation does nothing, as a second view would replace the one on the screen.
    if (!HasShow() || presentation_) return;
    presentation_ = std::make_unique<PresentationView>(
        *view_->show, CurrentSlide(), [this](int32_t slide) {
          // Leaves after the message that ended it.
          leaveAt_ = slide;
          g_idle_add(+[](gpointer self) -> gboolean {
            auto* w = static_cast<ViewerWindow*>(self);
            w->EndPresentation();
            return G_SOURCE_REMOVE;
          },
                     this);
        });
    const ui::Rect area{0, 0, gtk_widget_get_width(stack_), gtk_widget_get_height(stack_)};
    // On failure the pointer is cleared again, so that the window goes on as before and F5 can be
    // tried once more.
    if (!presentation_->CreateEx(0, "QsxPresentation", "", ui::kWsVisible, area, 0, 0)) {
      presentation_.reset();
      return;
    }
    GtkWidget* widget = app_.Windows().WidgetOf(presentation_->Handle());
    gtk_stack_add_named(GTK_STACK(stack_), widget, "present");
    gtk_stack_set_visible_child(GTK_STACK(stack_), widget);
    // The search bar, the problems bar and the status line would take height from the slides;
    // EndPresentation shows them again.
    gtk_widget_set_visible(search_, FALSE);
    gtk_widget_set_visible(problems_, FALSE);
    gtk_widget_set_visible(status_, FALSE);
    // Nothing of the window around the slides: the frame that a window drawn
    // without a compositing window manager keeps goes too.
    gtk_widget_add_css_class(GTK_WIDGET(window_), "qsx-presenting");
    gtk_window_fullscreen(window_);
    // Two focuses are set: the window server's, which picks the window that gets the key messages,
    // and GTK's, which brings the keys to its widget.
    presentation_->SetFocus();
    gtk_widget_grab_focus(widget);
  }

  void EndPresentation() {
    if (!presentation_) return;
    GtkWidget* widget = app_.Windows().WidgetOf(presentation_->Handle());
    // The widget is taken out of the stack while its window still exists; the reset after it ends
    // the view.
    if (widget != nullptr) gtk_stack_remove(GTK_STACK(stack_), widget);
    presentation_.reset();
    if (window_ == nullptr) return;
    gtk_window_unfullscreen(window_);
    gtk_widget_remove_css_class(GTK_WIDGET(window_), "qsx-presenting");
    gtk_widget_set_visible(search_, TRUE);
    gtk_widget_set_visible(problems_, TRUE);
    gtk_widget_set_visible(status_, TRUE);
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "view");
    // Escape left a slide number here and the view scrolls to it. When the window is closed during
    // a presentation the value is still -1 and the view stays where it was.
    if (leaveAt_ >= 0) GoTo(leaveAt_);
    leaveAt_ = -1;
    view_->SetFocus();
    gtk_widget_grab_focus(frameWidget_);
  }

  ViewerApp& app_;
  GtkWindow* window_ = nullptr;
  GtkWidget* header_ = nullptr;
  GtkWidget* recent_ = nullptr;
  GtkWidget* present_ = nullptr;
  GtkWidget* find_ = nullptr;
  GtkWidget* copy_ = nullptr;
  GtkWidget* print_ = nullptr;
  GtkWidget* export_ = nullptr;
  GtkWidget* problemsToggle_ = nullptr;
  GtkWidget* search_ = nullptr;
  GtkWidget* entry_ = nullptr;
  GtkWidget* problems_ = nullptr;
  GtkWidget* problemsSummary_ = nullptr;
  GtkWidget* problemsDetails_ = nullptr;
  GtkWidget* problemsList_ = nullptr;
  GtkWidget* stack_ = nullptr;
  GtkWidget* message_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* frameWidget_ = nullptr;
  ui::Hwnd frame_ = 0;
  // Owns the show. It is null until a load is tried, and may be set without a show after a failed
  // one.
  std::unique_ptr<PluginView> view_;
  // Set only while presenting. It refers to the show in view_ and so must go before it.
  std::unique_ptr<PresentationView> presentation_;
  // The slide to return to after a presentation, from 0; -1 when there is none.
  int32_t leaveAt_ = -1;
  std::string path_;
  std::vector<std::string> texts_;
  size_t shownOverruns_ = 0;
};

// Null strings from the caller become an empty printer, which means none was given, and the
// program name “qsx”. The window server is made current here, before a window can be opened.
ViewerApp::ViewerApp(const QsxViewOptions& options)
    : printer_(options.printer != nullptr ? options.printer : ""),
      program_(options.program != nullptr ? options.program : "qsx"),
      width_(options.width),
      height_(options.height) {
  ui::UseServer(&windows_);
  windows_.SetAfterDispatch([this] { AfterDispatch(); });
}

ViewerApp::~ViewerApp() {
  // The windows reach for the window server in their destructors, so both lists are emptied while
  // it is still in use, and only then is it withdrawn.
  closed_.clear();
  open_.clear();
  ui::UseServer(nullptr);
}

void ViewerApp::Open(const std::string& path) {
  // The window is fully built before it joins the list, so AfterDispatch never refreshes one that
  // is still being made.
  open_.push_back(std::make_unique<ViewerWindow>(*this, path));
}

void ViewerApp::Closed(ViewerWindow* window) {
  // Called from the window's own signal and shortcut handlers, so the object must live on until
  // they return; moving it to closed_ does that. A second call for the same window finds nothing
  // and is ignored.
  const auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const auto& w) { return w.get() == window; });
  if (it == open_.end()) return;
  closed_.push_back(std::move(*it));
  open_.erase(it);
}

void ViewerApp::AfterDispatch() {
  // Drawing happens while messages are dispatched, so this is the moment when new overruns can be
  // picked up.
  for (const auto& window : open_) window->Refresh();
}

int ViewerApp::Run() {
  while (!open_.empty()) {
    // Waits for events and handles them. Once the turn is over, no handler of a closed window is
    // running in this loop, and the parked windows can be deleted. When the last one goes, the
    // loop ends.
    g_main_context_iteration(nullptr, TRUE);
    closed_.clear();
  }
  return 0;
}

}  // namespace qsx::desktop

// The command finds this function by name in the loaded library, so it needs C linkage and default
// visibility. Its result is the command's exit status.
extern "C" __attribute__((visibility("default"))) int qsx_view_main(
    const QsxViewOptions* options) {
  if (options == nullptr) return 1;
  g_set_prgname("qsx");
  g_set_application_name("qsx");
  // The checking form returns false without a display, so the command can say why in its own
  // words. It must come before the style below, which needs the default display.
  if (!gtk_init_check()) {
    std::fprintf(stderr, "qsx: view: no display to open windows on (DISPLAY, WAYLAND_DISPLAY)\n");
    return 1;
  }
  GtkCssProvider* style = gtk_css_provider_new();
  // StartPresentation puts this class on the window and EndPresentation takes it off; the rule
  // does nothing to other windows.
  gtk_css_provider_load_from_data(
      style, "window.qsx-presenting { margin: 0; padding: 0; border: none; box-shadow: none; }",
      -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(style),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  qsx::desktop::ViewerApp app(*options);
  // Without files one empty window opens; with no window at all, Run would return at once.
  if (options->fileCount <= 0) app.Open("");
  for (int i = 0; i < options->fileCount; ++i) app.Open(options->files[i]);
  return app.Run();
}
