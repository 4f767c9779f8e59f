#pragma once
// The slot panel above the vehicle-unit Timeline: "Show:" Driver Slot,
// Co-Driver Slot or Both Slots. The Timeline shows the chart rows of the
// chosen slot (FilterTimelineBySlot); the right view reads the choice from
// m_nSlot and is told when the user changes it. On every other sub-tab the
// controls are hidden and the panel is an empty strip above the lists.

#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <functional>

#include "resources/resource_ids.h"
#include "viewer/display_rules.h"

class CSlotSelectDlg : public wxPanel {
 public:
  explicit CSlotSelectDlg(wxWindow* parent, wxWindowID id = IDD_SLOT_SELECT);

  // Shows or hides the label and the three choices.
  void ShowControls(bool show);
  bool AreControlsShown() const;
  // The choice shown checked is always m_nSlot.
  void SetSlot(int slot);
  wxRadioButton* GetRadio(int slot) const;

  // 0 driver slot, 1 co-driver slot, 2 both (kSlotDriver ...).
  int m_nSlot = kSlotBoth;
  // Called after the user picked another slot.
  std::function<void(int slot)> m_onSlotChanged;

 private:
  wxStaticText* m_pLabel = nullptr;
  wxRadioButton* m_pRadios[3] = {};
};
