#include "platform/linux/ui/toolkit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>
#include <vector>

namespace platform::toolkit {

void SetSizeRequest(void* widget, int width, int height) {
  if (widget != nullptr) gtk_widget_set_size_request(GTK_WIDGET(widget), width, height);
}

int TabsLeastWidth(void* notebook, bool wholeTabs) {
  if (notebook == nullptr) return 0;
  // wx holds each control to its size as a size request, and the toolkit
  // answers the larger of that and its own least: the request is lifted for
  // the question. wx's tab controls scroll their tabs.
  GtkWidget* widget = GTK_WIDGET(notebook);
  int width = -1, height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  gtk_widget_set_size_request(widget, -1, height);
  if (wholeTabs) gtk_notebook_set_scrollable(GTK_NOTEBOOK(widget), FALSE);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(widget, &minimum, &natural);
  if (wholeTabs) gtk_notebook_set_scrollable(GTK_NOTEBOOK(widget), TRUE);
  gtk_widget_set_size_request(widget, width, height);
  return minimum;
}

std::optional<std::array<double, 6>> CairoMatrix(void* cairo) {
  if (cairo == nullptr) return std::nullopt;
  cairo_matrix_t m{};
  cairo_get_matrix(static_cast<cairo_t*>(cairo), &m);
  return std::array<double, 6>{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void* DialogButton(void* dialog, bool accept) {
  if (dialog == nullptr) return nullptr;
  return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog),
                                            accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
}

void SetButtonLabel(void* button, const std::string& label) {
  if (button != nullptr) gtk_button_set_label(GTK_BUTTON(button), label.c_str());
}

std::optional<std::string> ButtonLabel(void* button) {
  if (button == nullptr) return std::nullopt;
  const gchar* label = gtk_button_get_label(GTK_BUTTON(button));
  return label ? std::optional<std::string>(label) : std::nullopt;
}

std::optional<std::string> ChooserCurrentName(void* chooser) {
  if (chooser == nullptr) return std::nullopt;
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  if (name == nullptr) return std::nullopt;
  std::string result(name);
  g_free(name);
  return result;
}

void SetChooserCurrentName(void* chooser, const std::string& name) {
  if (chooser != nullptr) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
}

namespace {

struct FilterWatch {
  void (*changed)(void*);
  void* data;
};

void OnFilterNotify(GObject*, GParamSpec*, gpointer watch) {
  const auto* w = static_cast<const FilterWatch*>(watch);
  w->changed(w->data);
}

void FreeFilterWatch(gpointer watch, GClosure*) { delete static_cast<FilterWatch*>(watch); }

}  // namespace

void OnChooserFilterChanged(void* chooser, void (*changed)(void* data), void* data) {
  if (chooser == nullptr || changed == nullptr) return;
  g_signal_connect_data(chooser, "notify::filter", G_CALLBACK(OnFilterNotify), new FilterWatch{changed, data},
                        FreeFilterWatch, GConnectFlags(0));
}

void CancelToolkitDialogs() {
  // The list first: a response may close a dialog and change the toolkit's
  // own list. Each dialog is held while it answers.
  std::vector<GtkDialog*> dialogs;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next)
    if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      dialogs.push_back(GTK_DIALOG(g_object_ref(item->data)));
  g_list_free(all);
  for (GtkDialog* dialog : dialogs) {
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    g_object_unref(dialog);
  }
}

void FinishMessageDialog(void* box, const char* iconName, int maxWidthChars) {
  if (box == nullptr || !GTK_IS_MESSAGE_DIALOG(box)) return;
  GtkMessageDialog* dialog = GTK_MESSAGE_DIALOG(box);
  if (iconName != nullptr) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
    gtk_message_dialog_set_image(dialog, image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
  }
  GList* list = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  for (GList* item = list; item != nullptr; item = item->next)
    if (GTK_IS_LABEL(item->data)) gtk_label_set_max_width_chars(GTK_LABEL(item->data), maxWidthChars);
  g_list_free(list);
}

void* WindowOf(void* widget) { return widget ? gtk_widget_get_window(GTK_WIDGET(widget)) : nullptr; }

namespace {

struct Interceptor {
  void (*handler)(void*, void*) = nullptr;
  void* data = nullptr;
};

void Intercept(GdkEvent* event, gpointer interceptor) {
  const auto* i = static_cast<const Interceptor*>(interceptor);
  i->handler(event, i->data);
}

Interceptor& CurrentInterceptor() {
  static Interceptor interceptor;
  return interceptor;
}

}  // namespace

void InterceptEvents(void (*handler)(void* event, void* data), void* data) {
  if (handler == nullptr) return;
  CurrentInterceptor() = {handler, data};
  gdk_event_handler_set(Intercept, &CurrentInterceptor(), nullptr);
}

void RestoreEventHandling() {
  // What GTK itself puts in place, with the handler's own type.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  CurrentInterceptor() = {};
}

void PassEventOn(void* event) { gtk_main_do_event(static_cast<GdkEvent*>(event)); }

bool IsCloseRequestFor(const void* event, const void* gdkWindow) {
  const auto* e = static_cast<const GdkEventAny*>(event);
  return e != nullptr && gdkWindow != nullptr && e->type == GDK_DELETE && e->window == gdkWindow;
}

void PushLastingErrorTrap() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) gdk_x11_display_error_trap_push(display);
}

bool IsNewTray(void* display, const std::string& markName) {
  if (display == nullptr) return false;
  auto* dpy = static_cast<Display*>(display);
  // The program has one display and one mark: their names are looked up once.
  static const Atom selection =
      XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(dpy))).c_str(), False);
  static const Atom mark = XInternAtom(dpy, markName.c_str(), False);
  const Window tray = XGetSelectionOwner(dpy, selection);
  if (tray == None) return false;
  Atom type = None;
  unsigned long items = 0, after = 0;
  int format = 0;
  unsigned char* data = nullptr;
  // A window that went meanwhile is an error the lasting trap takes: then it
  // counts as marked, and the next look sees the next tray.
  const int got = XGetWindowProperty(dpy, tray, mark, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                     &after, &data);
  if (data != nullptr) XFree(data);
  if (got != Success || type != None) return false;
  const long seen = 1;
  XChangeProperty(dpy, tray, mark, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&seen), 1);
  return true;
}

// --- web views

namespace {

// The address a navigation action asks for; empty when it cannot be read.
std::string ActionAddress(WebKitNavigationAction* action) {
  if (action == nullptr) return {};
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Whether the user asked for a navigation action: a link clicked with a
// real gesture (a script's click on a link is no gesture).
bool ActionIsUsersClick(WebKitNavigationAction* action) {
  return action != nullptr &&
         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_is_user_gesture(action);
}

struct Decision {
  std::string address;
  bool byUser = false;
};
Decision& CurrentDecision() {
  static Decision decision;
  return decision;
}

gboolean OnDecidePolicy(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  Decision& decision = CurrentDecision();
  decision = {};
  if (count >= 3 && g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* policy = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(policy);
    decision.address = ActionAddress(action);
    decision.byUser = ActionIsUsersClick(action);
  }
  return TRUE;  // stays installed
}

// The context class's own constructor, chained to by ours.
GObject* (*g_contextConstructor)(GType, guint, GObjectConstructParam*) = nullptr;

GObject* ConstructContext(GType type, guint count, GObjectConstructParam* params) {
  for (guint i = 0; i < count; ++i) {
    if (std::string_view(g_param_spec_get_name(params[i].pspec)) != "website-data-manager" ||
        g_value_get_object(params[i].value) != nullptr)
      continue;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
    g_value_set_object(params[i].value, manager);
    g_object_unref(manager);
  }
  return g_contextConstructor(type, count, params);
}

struct NewWindowHandler {
  NewWindowRequest request;
  void* data;
};

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer handler) {
  const auto* h = static_cast<const NewWindowHandler*>(handler);
  h->request(h->data, ActionAddress(action), ActionIsUsersClick(action));
  return nullptr;  // no new view: nothing opens
}

void FreeNewWindowHandler(gpointer handler, GClosure*) { delete static_cast<NewWindowHandler*>(handler); }

}  // namespace

bool KeepWebsiteDataInMemory() {
  // WebKit would otherwise put its databases, storage and media keys in
  // $XDG_DATA_HOME/<program name>, which for this program is the drivers'
  // data folder, and its caches in $XDG_CACHE_HOME/<program name>. wx's web
  // views all use WebKit's default context, which is made with the first of
  // them and takes its website data manager only when it is constructed:
  // the context class's constructor is chained, as a subclass would, so
  // that a context made without a manager gets an ephemeral one (what
  // webkit_web_context_new_ephemeral does).
  static const bool done = [] {
    auto* klass = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
    if (klass == nullptr || klass->constructor == nullptr) return false;
    g_contextConstructor = klass->constructor;
    klass->constructor = ConstructContext;
    return true;
  }();
  return done;
}

void WatchNavigationDecisions() {
  // A hook on the view's "decide-policy" signal runs before wxWidgets' own
  // handler turns the decision into the navigating event (whose flags this
  // wxWidgets leaves empty).
  static const bool installed = [] {
    const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    if (signal == 0) return false;
    g_signal_add_emission_hook(signal, 0, OnDecidePolicy, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

bool DecidingUsersClickTo(const std::string& url) {
  const Decision& decision = CurrentDecision();
  return decision.byUser && decision.address == url;
}

void SetMarkupScript(void* view, bool enable) {
  if (view == nullptr) return;
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (settings != nullptr) webkit_settings_set_enable_javascript_markup(settings, enable);
}

void RefuseOwnDrops(void* view) {
  // WebKit would turn a dropped file into a navigation to it. Without the
  // view's own drop site, GTK hands the drop to the nearest window around
  // the view that takes drops, and where none does it is refused.
  if (view != nullptr) gtk_drag_dest_unset(GTK_WIDGET(view));
}

bool ReplaceNewWindowHandler(void* view, void* oldData, NewWindowRequest request, void* data) {
  if (view == nullptr || request == nullptr) return false;
  const guint signal = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  if (signal == 0) return false;
  g_signal_handlers_disconnect_matched(view, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                       signal, 0, nullptr, nullptr, oldData);
  g_signal_connect_data(view, "create", G_CALLBACK(OnCreate), new NewWindowHandler{request, data},
                        FreeNewWindowHandler, GConnectFlags(0));
  return true;
}

void DisconnectNewWindowHandler(void* view) {
  if (view != nullptr)
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(OnCreate), nullptr);
}

}  // namespace platform::toolkit
