#pragma once
// The commands of the main frame and of the application, one row each: what
// runs, when it is enabled, whether it shows checked. A row without an action
// shows its menu item and button disabled.

#include <wx/event.h>

#include <span>

#include "resources/resource_ids.h"

class CMainFrame;
class CKestrumhApp;

template <class Target>
struct CommandRow {
  int id;
  // Null while the window behind the command does not exist.
  void (*run)(Target& target);
  // With an action: when the command is enabled; null for always.
  bool (*enabled)(const Target& target);
  // Null unless the item is a check item.
  bool (*checked)(const Target& target);
};

// Commands of the main frame's menu, toolbar and tray menu.
using MainFrameCommand = CommandRow<CMainFrame>;
// Commands of every frame that reach the application (About, Options, Check
// for Update): they work from the display windows' menus and the tray's too.
using ApplicationCommand = CommandRow<CKestrumhApp>;

std::span<const MainFrameCommand> MainFrameCommands();
std::span<const ApplicationCommand> ApplicationCommands();

// Binds the rows' commands and update handlers on handler, acting on target
// (which outlives the bindings). A disabled command does nothing even when
// it arrives (a key, another program's event).
template <class Target>
void BindCommandRows(wxEvtHandler& handler, std::span<const CommandRow<Target>> rows, Target& target) {
  for (const CommandRow<Target>& row : rows) {
    const CommandRow<Target>* r = &row;
    auto enabled = [r, &target] {
      return r->run != nullptr && (r->enabled == nullptr || r->enabled(target));
    };
    handler.Bind(
        wxEVT_MENU,
        [r, &target, enabled](wxCommandEvent&) {
          if (enabled()) r->run(target);
        },
        WxId(r->id));
    handler.Bind(
        wxEVT_UPDATE_UI,
        [r, &target, enabled](wxUpdateUIEvent& event) {
          event.Enable(enabled());
          if (r->checked != nullptr) event.Check(r->checked(target));
        },
        WxId(r->id));
  }
}
