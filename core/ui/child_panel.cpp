#include "core/ui/child_panel.h"

void ApplyChildPanelBackground(wxWindow* panel) {
  wxCHECK_RET(panel, "no panel");
  panel->SetBackgroundColour(ChildPanelColour());
  panel->SetBackgroundStyle(wxBG_STYLE_COLOUR);
  panel->Refresh();
}
