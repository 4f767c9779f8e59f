/*
 * Moves the card reader monitor's choices into a list control and hands the entry picked there
 * back to the monitor as its text and number.
 */
#include "download/ui/reader_combo.h"

#include <cstdint>

void FillReaderCombo(wxItemContainer& combo, CCardMonitor& monitor) {
  const ReaderChoiceList list = monitor.GetReaderChoices();
  combo.Clear();
  // The number itself sits in the client data pointer, so nothing is allocated or freed;
  // ApplyReaderChoice casts it back.
  for (const ReaderChoice& entry : list.entries)
    combo.Append(wxString::FromUTF8(entry.text),
                 reinterpret_cast<void*>(static_cast<std::intptr_t>(entry.itemData)));
  combo.SetSelection(list.selected);
}

bool ApplyReaderChoice(wxItemContainer& combo, CCardMonitor& monitor) {
  const int selected = combo.GetSelection();
  if (selected == wxNOT_FOUND) return false;
  ReaderChoice choice;
  choice.text = combo.GetString(static_cast<unsigned>(selected)).utf8_string();
  choice.itemData =
      static_cast<int>(reinterpret_cast<std::intptr_t>(combo.GetClientData(static_cast<unsigned>(selected))));
  return monitor.ApplyReaderChoice(choice);
}
