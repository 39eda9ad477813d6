// A file manager's window, as far as dropping a file on another program needs
// one: a window at X,Y showing FILE, which drags as a file does (text/uri-list,
// copied). GTK 3, another toolkit than the one the viewer's windows are in, as
// a file manager may be.
//   drag_source FILE X Y
// Prints "accepted" when the window under the pointer says it takes the drag,
// and "ended" when the drag is over; runs until it is killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

void ActionChanged(GdkDragContext* context, GdkDragAction action, gpointer data) {
  (void)context;
  (void)data;
  if (action != 0) Say("accepted");
}

void Began(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget;
  (void)data;
  g_signal_connect(context, "action-changed", G_CALLBACK(&ActionChanged), nullptr);
}

void Ended(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget;
  (void)context;
  (void)data;
  Say("ended");
}

void DataWanted(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection, guint info,
                guint time, gpointer uri) {
  (void)widget;
  (void)context;
  (void)info;
  (void)time;
  gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
  gtk_selection_data_set_uris(selection, uris);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: drag_source FILE X Y\n");
    return 2;
  }
  setenv("NO_AT_BRIDGE", "1", 1);
  gtk_init(&argc, &argv);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (uri == nullptr) return 2;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* file = gtk_event_box_new();
  gchar* name = g_path_get_basename(argv[1]);
  gtk_container_add(GTK_CONTAINER(file), gtk_label_new(name));
  g_free(name);
  gtk_container_add(GTK_CONTAINER(window), file);
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(file, GDK_BUTTON1_MASK, kUriList, 1, GDK_ACTION_COPY);
  g_signal_connect(file, "drag-begin", G_CALLBACK(&Began), nullptr);
  g_signal_connect(file, "drag-end", G_CALLBACK(&Ended), nullptr);
  g_signal_connect(file, "drag-data-get", G_CALLBACK(&DataWanted), uri);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(uri);
  return 0;
}
