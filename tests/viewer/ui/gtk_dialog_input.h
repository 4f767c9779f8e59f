#pragma once
// Driving a toolkit dialog (the GTK file chooser) as a user does, with
// xdotool: where its widgets are on the screen, found in GTK's own widget
// tree (the toolkit wx has loaded, looked up at run time, so no GTK headers
// are needed), and keys and clicks sent through the X server.

#include <dlfcn.h>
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
  struct Gtk {
    unsigned long (*fromName)(const char*);
    int (*isA)(void*, unsigned long);
    void (*forall)(void*, void (*)(void*, void*), void*);
    int (*mapped)(void*);
    int (*translate)(void*, void*, int, int, int*, int*);
    int (*width)(void*);
    int (*height)(void*);
    void* (*window)(void*);
    int (*origin)(void*, int*, int*);
    const char* (*label)(void*);
  };
  auto fn = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
  Gtk gtk{reinterpret_cast<decltype(Gtk::fromName)>(fn("g_type_from_name")),
          reinterpret_cast<decltype(Gtk::isA)>(fn("g_type_check_instance_is_a")),
          reinterpret_cast<decltype(Gtk::forall)>(fn("gtk_container_forall")),
          reinterpret_cast<decltype(Gtk::mapped)>(fn("gtk_widget_get_mapped")),
          reinterpret_cast<decltype(Gtk::translate)>(fn("gtk_widget_translate_coordinates")),
          reinterpret_cast<decltype(Gtk::width)>(fn("gtk_widget_get_allocated_width")),
          reinterpret_cast<decltype(Gtk::height)>(fn("gtk_widget_get_allocated_height")),
          reinterpret_cast<decltype(Gtk::window)>(fn("gtk_widget_get_window")),
          reinterpret_cast<decltype(Gtk::origin)>(fn("gdk_window_get_origin")),
          reinterpret_cast<decltype(Gtk::label)>(fn("gtk_button_get_label"))};
  if (toplevel == nullptr || !gtk.fromName || !gtk.isA || !gtk.forall || !gtk.mapped || !gtk.translate ||
      !gtk.width || !gtk.height || !gtk.window || !gtk.origin || !gtk.label)
    return {};
  const unsigned long wanted = gtk.fromName(typeName);
  const unsigned long container = gtk.fromName("GtkContainer");
  if (wanted == 0 || container == 0) return {};
  struct Search {
    const Gtk* gtk;
    unsigned long wanted, container;
    const char* label;
    void* found = nullptr;
    static void Visit(void* widget, void* data) {
      auto* s = static_cast<Search*>(data);
      if (s->found != nullptr || !s->gtk->mapped(widget)) return;
      if (s->gtk->isA(widget, s->wanted)) {
        const char* text = s->label != nullptr ? s->gtk->label(widget) : nullptr;
        if (s->label == nullptr || (text != nullptr && std::string(text) == s->label)) {
          s->found = widget;
          return;
        }
      }
      if (s->gtk->isA(widget, s->container)) s->gtk->forall(widget, &Search::Visit, s);
    }
  } search{&gtk, wanted, container, label};
  gtk.forall(toplevel, &Search::Visit, &search);
  if (handle != nullptr) *handle = search.found;
  if (search.found == nullptr) return {};
  int x = 0, y = 0, ox = 0, oy = 0;
  if (!gtk.translate(search.found, toplevel, 0, 0, &x, &y)) return {};
  void* window = gtk.window(toplevel);
  if (window == nullptr) return {};
  gtk.origin(window, &ox, &oy);
  return wxRect(ox + x, oy + y, gtk.width(search.found), gtk.height(search.found));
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
  struct List {
    void* data;
    List* next;
    List* prev;
  };
  auto list = reinterpret_cast<List* (*)()>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
  auto release = reinterpret_cast<void (*)(List*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
  auto fromName = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(RTLD_DEFAULT, "g_type_from_name"));
  auto isA =
      reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  auto mapped = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  if (!list || !release || !fromName || !isA || !mapped) return nullptr;
  const unsigned long type = fromName(typeName);
  if (type == 0) return nullptr;
  void* found = nullptr;
  List* all = list();
  for (List* item = all; item != nullptr; item = item->next)
    if (found == nullptr && isA(item->data, type) && mapped(item->data)) found = item->data;
  release(all);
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
