/*
 * Sets one shared panel background, taken through the theme's Shade at each call, then requests a
 * repaint.
 */
#include "core/ui/child_panel.h"

#include "platform/ui_theme.h"

wxColour ChildPanelColour() { return platform::theme::Shade(wxColour(252, 252, 254)); }

void ApplyChildPanelBackground(wxWindow* panel) {
  wxCHECK_RET(panel, "no panel");
  panel->SetBackgroundColour(ChildPanelColour());
  panel->SetBackgroundStyle(wxBG_STYLE_COLOUR);
  panel->Refresh();
}
