/*
 * Ties each top-level window of the layer to a GTK drawing area through a heap record, which the
 * widget's signal handlers get as their data. Events run from a handler through the record to the
 * server; pictures run back when Presented queues a redraw and Draw copies the layer's image. The
 * record lives as long as the widget, so its server pointer is cleared when the window or the
 * server goes, and handlers check it first. Wake, IdlePump and DispatchPending drain the message
 * queue from an idle source, while waiting_ and dispatching_ keep nested loops from dispatching
 * twice.
 */
#include "platform/gtk/gtk_window_server.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/native/gdi/cairo_device.h"

namespace qsx::ui {

namespace {

// A touchpad reports its scrolling in pixels: this many make a wheel's notch.
constexpr double kPixelsPerNotch = 50.0;

// Keypad keys give the same code as their main keys, so KP_Enter and Return both become kVkReturn.
// Zero means the layer has no use for the key, and KeyPressed then leaves it to GTK.
uint32_t VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return kVkPrior;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return kVkNext;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return kVkHome;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return kVkEnd;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return kVkUp;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return kVkDown;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return kVkLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return kVkRight;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return kVkReturn;
    case GDK_KEY_Escape:
      return kVkEscape;
    case GDK_KEY_space:
      return kVkSpace;
    default:
      return 0;
  }
}

// The window the program works in now: the parent of its dialogs.
GtkWindow* ActiveWindow() {
  GListModel* windows = gtk_window_get_toplevels();
  GtkWindow* visible = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
    g_object_unref(window);  // the list keeps it
    if (gtk_window_is_active(window)) return window;
    if (visible == nullptr && gtk_widget_get_visible(GTK_WIDGET(window))) visible = window;
  }
  // With no active window, as when the user is in another program, the first visible one in the
  // list stands in. The result is null when none is visible.
  return visible;
}

}  // namespace

// A top-level window on screen: its widget, and its own GTK window for a
// window with a caption.
struct GtkWindowServer::Shown {
  // Null once the layer's window or the server is gone, though the widget may live on and still
  // send signals.
  GtkWindowServer* server = nullptr;
  Hwnd hwnd = 0;
  GtkWidget* area = nullptr;    // a reference of ours
  GtkWindow* window = nullptr;  // null: the program places the area
  // The last place pressed or moved over; scroll events bring no position, so Scrolled reports
  // this one.
  Point pointer;
  double wheelPixels = 0;
};

namespace {

using Shown = GtkWindowServer::Shown;

// GTK calls this when the drawing area lets go of its draw function; no other code frees a record.
void Delete(gpointer data) { delete static_cast<Shown*>(data); }

void Draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
  (void)area;
  (void)width;
  (void)height;
  auto* shown = static_cast<Shown*>(data);
  if (shown->server == nullptr) return;
  if (gdi::Image* image = shown->server->SurfaceOf(shown->hwnd)) {
    cairo_surface_t* pixels = image->GetImpl().surface;
    // Finishes pending drawing on the image before another context reads it as a source.
    cairo_surface_flush(pixels);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_paint(cr);
  }
}

void Resized(GtkDrawingArea* area, int width, int height, gpointer data) {
  (void)area;
  auto* shown = static_cast<Shown*>(data);
  // An area in its own window takes its size from the layer through TopLevelResized, so sizes flow
  // back from the widget just for areas the program places.
  if (shown->server == nullptr || shown->window != nullptr) return;
  Rect rect;
  shown->server->GetWindowRect(shown->hwnd, &rect);
  if (rect.Width() != width || rect.Height() != height) {
    shown->server->MoveWindow(shown->hwnd, 0, 0, width, height, true);
  }
}

// The cast cuts toward zero: 12.9 becomes 12, and -0.5 becomes 0.
Point At(double x, double y) {
  return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

void Pressed(GtkGestureClick* gesture, int presses, double x, double y, gpointer data) {
  (void)presses;
  auto* shown = static_cast<Shown*>(data);
  if (shown->server == nullptr) return;
  // The key controller sits on the area, so keys reach the layer while the area has the focus.
  gtk_widget_grab_focus(shown->area);
  // Claiming the sequence keeps gestures of the enclosing widgets from acting on the same press.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  shown->pointer = At(x, y);
  shown->server->PointerDown(shown->hwnd, shown->pointer);
}

void Released(GtkGestureClick* gesture, int presses, double x, double y, gpointer data) {
  (void)gesture;
  (void)presses;
  auto* shown = static_cast<Shown*>(data);
  if (shown->server != nullptr) shown->server->PointerUp(shown->hwnd, At(x, y));
}

void Moved(GtkEventControllerMotion* motion, double x, double y, gpointer data) {
  (void)motion;
  auto* shown = static_cast<Shown*>(data);
  shown->pointer = At(x, y);
  if (shown->server != nullptr) shown->server->PointerMove(shown->hwnd, shown->pointer);
}

gboolean Scrolled(GtkEventControllerScroll* scroll, double dx, double dy, gpointer data) {
  (void)dx;
  auto* shown = static_cast<Shown*>(data);
  if (shown->server == nullptr) return FALSE;
  // Down (positive) is the wheel turned backwards, a negative turn.
  double turn = -dy * kWheelDelta;
  // In surface units dy counts pixels: 25 pixels down are -25 / 50, half a notch backwards.
  // Otherwise dy counts wheel steps, and 1 is a full notch.
  if (gtk_event_controller_scroll_get_unit(scroll) == GDK_SCROLL_UNIT_SURFACE) {
    turn = -dy / kPixelsPerNotch * kWheelDelta;
  }
  shown->server->Wheel(shown->hwnd, shown->pointer, static_cast<int32_t>(turn));
  return TRUE;
}

// FALSE passes the key on to other handlers and TRUE ends its way here. Shift is not tested, so
// Shift with Page Down still arrives as kVkNext.
gboolean KeyPressed(GtkEventControllerKey* key, guint keyval, guint keycode,
                    GdkModifierType state, gpointer data) {
  (void)key;
  (void)keycode;
  auto* shown = static_cast<Shown*>(data);
  // Keys with Control or Alt are the program's shortcuts.
  if (shown->server == nullptr || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) != 0) return FALSE;
  const uint32_t virtualKey = VirtualKeyOf(keyval);
  if (virtualKey == 0) return FALSE;
  shown->server->KeyDown(shown->hwnd, virtualKey);
  return TRUE;
}

gboolean CloseRequested(GtkWindow* window, gpointer data) {
  (void)window;
  auto* shown = static_cast<Shown*>(data);
  // The window goes as the layer's window decides (a dialog: as Cancel).
  if (shown->server != nullptr) shown->server->PostMessage(shown->hwnd, kWmClose, 0, 0);
  // TRUE stops GTK from destroying the window itself; that happens in TopLevelGone, once the layer
  // has let its window go.
  return TRUE;
}

}  // namespace

GtkWindowServer::GtkWindowServer() = default;

GtkWindowServer::~GtkWindowServer() {
  // A source left behind would call IdlePump with a pointer to a destroyed server.
  if (idleSource_ != 0) g_source_remove(idleSource_);
  for (auto& [hwnd, shown] : shown_) {
    shown->server = nullptr;
    if (shown->window != nullptr) gtk_window_destroy(shown->window);
    // Must come last: if this was the final reference, the widget goes and Delete frees the record
    // with it.
    g_object_unref(shown->area);
  }
}

// The caller gets no reference of its own and must take one to keep the widget beyond
// TopLevelGone.
GtkWidget* GtkWindowServer::WidgetOf(Hwnd hwnd) const {
  const auto it = shown_.find(hwnd);
  return it == shown_.end() ? nullptr : it->second->area;
}

void GtkWindowServer::TopLevelMade(Hwnd hwnd) {
  auto* shown = new Shown;
  shown->server = this;
  shown->hwnd = hwnd;
  shown->area = gtk_drawing_area_new();
  // A new widget's reference is floating; sinking it makes it ours, so the area outlives any
  // parent until TopLevelGone or the destructor releases it.
  g_object_ref_sink(shown->area);
  GtkDrawingArea* area = GTK_DRAWING_AREA(shown->area);
  // The record goes with the widget, which the program may still hold.
  gtk_drawing_area_set_draw_func(area, &Draw, shown, &Delete);
  gtk_widget_set_focusable(shown->area, TRUE);
  gtk_widget_set_hexpand(shown->area, TRUE);
  gtk_widget_set_vexpand(shown->area, TRUE);
  g_signal_connect(area, "resize", G_CALLBACK(&Resized), shown);

  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect(click, "pressed", G_CALLBACK(&Pressed), shown);
  g_signal_connect(click, "released", G_CALLBACK(&Released), shown);
  gtk_widget_add_controller(shown->area, GTK_EVENT_CONTROLLER(click));
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(&Moved), shown);
  gtk_widget_add_controller(shown->area, motion);
  GtkEventController* scroll =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  g_signal_connect(scroll, "scroll", G_CALLBACK(&Scrolled), shown);
  gtk_widget_add_controller(shown->area, scroll);
  GtkEventController* key = gtk_event_controller_key_new();
  g_signal_connect(key, "key-pressed", G_CALLBACK(&KeyPressed), shown);
  gtk_widget_add_controller(shown->area, key);

  // All bits of kWsCaption must be set; a style with just some of them counts as having no
  // caption.
  if ((GetStyle(hwnd) & kWsCaption) == kWsCaption) {
    Rect rect;
    GetWindowRect(hwnd, &rect);
    gtk_drawing_area_set_content_width(area, rect.Width());
    gtk_drawing_area_set_content_height(area, rect.Height());
    shown->window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(shown->window, GetWindowText(hwnd).c_str());
    gtk_window_set_resizable(shown->window, FALSE);
    gtk_window_set_child(shown->window, shown->area);
    // Asked before the new window is presented: being neither active nor visible yet, it cannot be
    // picked as its own parent.
    if (GtkWindow* parent = ActiveWindow()) {
      gtk_window_set_transient_for(shown->window, parent);
      gtk_window_set_modal(shown->window, TRUE);
    }
    g_signal_connect(shown->window, "close-request", G_CALLBACK(&CloseRequested), shown);
    gtk_window_present(shown->window);
  }
  shown_[hwnd] = shown;
}

void GtkWindowServer::TopLevelResized(Hwnd hwnd) {
  const auto it = shown_.find(hwnd);
  if (it == shown_.end() || it->second->window == nullptr) return;
  Rect rect;
  GetWindowRect(hwnd, &rect);
  GtkDrawingArea* area = GTK_DRAWING_AREA(it->second->area);
  gtk_drawing_area_set_content_width(area, rect.Width());
  gtk_drawing_area_set_content_height(area, rect.Height());
}

void GtkWindowServer::TopLevelGone(Hwnd hwnd) {
  const auto it = shown_.find(hwnd);
  if (it == shown_.end()) return;
  Shown* shown = it->second;
  // Taken out of the map first, so that WidgetOf no longer finds the window while GTK tears its
  // widgets down.
  shown_.erase(it);
  // Signals that still come find no window.
  shown->server = nullptr;
  if (shown->window != nullptr) gtk_window_destroy(shown->window);
  g_object_unref(shown->area);
}

void GtkWindowServer::Presented(Hwnd topLevel, Rect area) {
  (void)area;
  // This just asks for a redraw of the whole widget; Draw reads the image later, as it is by then.
  if (GtkWidget* widget = WidgetOf(topLevel)) gtk_widget_queue_draw(widget);
}

void GtkWindowServer::Wake() {
  // A modal loop of the layer that runs the main loop dispatches itself.
  if (waiting_ > 0) {
    wakeAfterWait_ = true;
    return;
  }
  // One source serves any number of wakes until it runs. Its priority is ahead of GDK's redraws,
  // so paint messages can reach the image before the widget shows it.
  if (idleSource_ == 0) idleSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, &IdlePump, this, nullptr);
}

int GtkWindowServer::IdlePump(void* data) {
  auto* self = static_cast<GtkWindowServer*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so the id is forgotten first: a Wake during the
  // dispatch can then add a new one.
  self->idleSource_ = 0;
  if (self->waiting_ > 0) {
    self->wakeAfterWait_ = true;
  } else {
    self->DispatchPending();
  }
  return G_SOURCE_REMOVE;
}

void GtkWindowServer::DispatchPending() {
  // A handler may run a nested loop that leads back here; the outer call goes on with the queue.
  if (dispatching_) return;
  dispatching_ = true;
  wakeAfterWait_ = false;
  Msg msg;
  // The limit returns control to the main loop even when handlers keep posting new messages.
  for (int i = 0; i < 10000 && PeekMessage(&msg, 0, kPmRemove); ++i) DispatchMessage(msg);
  dispatching_ = false;
  // Called with dispatching_ already cleared, so the callback may itself dispatch messages.
  if (afterDispatch_) afterDispatch_();
}

void GtkWindowServer::Poll() {
  // From the main loop's own dispatch there is nothing to take.
  if (dispatching_ && waiting_ == 0) return;
  // While this is raised, an idle source that comes due below leaves the layer's messages alone.
  // It is a counter because waits can nest.
  ++waiting_;
  // Takes at most 64 rounds and never blocks, so a steady stream of events cannot hold the caller.
  for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  --waiting_;
}

// Blocks for one round of the main loop. Any source can end it, a timer too, so true does not
// promise input.
bool GtkWindowServer::WaitForInput() {
  ++waiting_;
  g_main_context_iteration(nullptr, TRUE);
  --waiting_;
  return true;
}

uint32_t GtkWindowServer::GetTickCount() {
  return static_cast<uint32_t>(g_get_monotonic_time() / 1000);
}

namespace {

struct Answer {
  // Zero means no answer yet and keeps MessageBox waiting, so each button needs an id above zero.
  int32_t id = 0;
};

void Responded(GtkDialog* dialog, int response, gpointer data) {
  (void)dialog;
  // GTK's own responses, such as closing the dialog from its caption, are negative and count as
  // Cancel, even in a box without that button.
  static_cast<Answer*>(data)->id = response > 0 ? response : kIdCancel;
}

}  // namespace

// Runs the main loop until Responded stores an answer, so the caller is held while windows still
// draw. It does not raise waiting_, so IdlePump may go on dispatching the layer's messages
// meanwhile.
int32_t GtkWindowServer::MessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                                    uint32_t style) {
  (void)owner;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (style & 0xF0) {
    case kMbIconHand:
      type = GTK_MESSAGE_ERROR;
      break;
    case kMbIconQuestion:
      type = GTK_MESSAGE_QUESTION;
      break;
    case kMbIconExclamation:
      type = GTK_MESSAGE_WARNING;
      break;
    case kMbIconAsterisk:
      type = GTK_MESSAGE_INFO;
      break;
    default:
      break;
  }
  // A string_view need not end in a null character, which GTK's C strings require.
  const std::string message(text);
  // The text goes in through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  struct Button {
    const char* label;
    int32_t id;
  };
  std::vector<Button> buttons;
  switch (style & kMbTypeMask) {
    case kMbOkCancel:
      buttons = {{"OK", kIdOk}, {"Cancel", kIdCancel}};
      break;
    case kMbAbortRetryIgnore:
      buttons = {{"Abort", kIdAbort}, {"Retry", kIdRetry}, {"Ignore", kIdIgnore}};
      break;
    case kMbYesNoCancel:
      buttons = {{"Yes", kIdYes}, {"No", kIdNo}, {"Cancel", kIdCancel}};
      break;
    case kMbYesNo:
      buttons = {{"Yes", kIdYes}, {"No", kIdNo}};
      break;
    case kMbRetryCancel:
      buttons = {{"Retry", kIdRetry}, {"Cancel", kIdCancel}};
      break;
    default:
      buttons = {{"OK", kIdOk}};
      break;
  }
  for (const Button& b : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.id);
  Answer answer;
  // The handler writes to a local variable, which holds because the dialog is destroyed before
  // this method returns.
  g_signal_connect(dialog, "response", G_CALLBACK(&Responded), &answer);
  gtk_window_present(GTK_WINDOW(dialog));
  while (answer.id == 0) g_main_context_iteration(nullptr, TRUE);
  gtk_window_destroy(GTK_WINDOW(dialog));
  return answer.id;
}

}  // namespace qsx::ui
