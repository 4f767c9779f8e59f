#pragma once
// Driving a toolkit dialog (the GTK file chooser) as a user does, with
// xdotool: where its widgets are on the screen, found in GTK's own widget
// tree, and keys and clicks sent through the X server.

#include <gtk/gtk.h>
#include <wx/gdicmn.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace kestrum::testing {

inline bool HaveXdotool() { return platform::process::RunProgram({"xdotool", "version"}).Succeeded(); }

// xdotool with the arguments; true when it ran and succeeded.
inline bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return platform::process::RunProgram(args).Succeeded();
}

// The screen rectangle of the first mapped widget of a GTK type ("GtkComboBox",
// "GtkEntry") inside a top-level window's GTK widget, a button of that label
// where one is given; empty when none is shown.
inline wxRect FindGtkWidget(void* toplevel, const char* typeName, const char* label = nullptr,
                            void** handle = nullptr) {
  if (toplevel == nullptr) return {};
  const GType wanted = g_type_from_name(typeName);
  if (wanted == 0) return {};
  struct Search {
    GType wanted;
    const char* label;
    GtkWidget* found = nullptr;
    static void Visit(GtkWidget* widget, gpointer data) {
      auto* s = static_cast<Search*>(data);
      if (s->found != nullptr || !gtk_widget_get_mapped(widget)) return;
      if (G_TYPE_CHECK_INSTANCE_TYPE(widget, s->wanted)) {
        const char* text =
            s->label != nullptr && GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : nullptr;
        if (s->label == nullptr || (text != nullptr && std::string(text) == s->label)) {
          s->found = widget;
          return;
        }
      }
      if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), &Search::Visit, s);
    }
  } search{wanted, label};
  GtkWidget* top = GTK_WIDGET(toplevel);
  gtk_container_forall(GTK_CONTAINER(top), &Search::Visit, &search);
  if (handle != nullptr) *handle = search.found;
  if (search.found == nullptr) return {};
  int x = 0, y = 0, ox = 0, oy = 0;
  if (!gtk_widget_translate_coordinates(search.found, top, 0, 0, &x, &y)) return {};
  GdkWindow* window = gtk_widget_get_window(top);
  if (window == nullptr) return {};
  gdk_window_get_origin(window, &ox, &oy);
  return wxRect(ox + x, oy + y, gtk_widget_get_allocated_width(search.found),
                gtk_widget_get_allocated_height(search.found));
}

// The widget itself, for reading its state.
inline void* FindGtkWidgetHandle(void* toplevel, const char* typeName, const char* label = nullptr) {
  void* handle = nullptr;
  FindGtkWidget(toplevel, typeName, label, &handle);
  return handle;
}

// The shown GTK top-level window of a GTK type that is no wx window (the
// toolkit's print dialog), or null.
inline void* FindGtkTopLevel(const char* typeName) {
  const GType type = g_type_from_name(typeName);
  if (type == 0) return nullptr;
  void* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next)
    if (found == nullptr && G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      found = item->data;
  g_list_free(all);
  return found;
}

// The shown top-level window of a class (a dialog a command opens and runs
// modally), or null.
template <class T>
T* FindShownTopLevel() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* wanted = dynamic_cast<T*>(window); wanted != nullptr && wanted->IsShown()) return wanted;
  return nullptr;
}

}  // namespace kestrum::testing
