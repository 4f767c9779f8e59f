#pragma once
// Synthesised mouse input for window tests: a click at a screen point with
// Shift and Ctrl held as asked (wxMOD_SHIFT, wxMOD_CONTROL).

#include <wx/uiaction.h>

#include "support/ui/wx_test_env.h"

namespace kestrum::testing {

inline void ClickAt(const wxPoint& screen, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.MouseMove(screen);
  Pump(50);
  if (modifiers & wxMOD_SHIFT) sim.KeyDown(WXK_SHIFT);
  if (modifiers & wxMOD_CONTROL) sim.KeyDown(WXK_CONTROL);
  sim.MouseClick();
  if (modifiers & wxMOD_CONTROL) sim.KeyUp(WXK_CONTROL);
  if (modifiers & wxMOD_SHIFT) sim.KeyUp(WXK_SHIFT);
  Pump(100);
}

}  // namespace kestrum::testing
