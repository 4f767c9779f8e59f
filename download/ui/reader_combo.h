#pragma once
// The reader list of the card options page, filled from and applied through
// the card reader monitor (CCardMonitor::GetReaderChoices and
// CCardMonitor::ApplyReaderChoice): "Use all attached readers", the attached
// readers and, when [READER] CURRENT names a reader that is not attached,
// that name with "(not present)". Each entry carries its item data as its
// client data. Works on a wxChoice or a wxComboBox (read-only).
//
//   FillReaderCombo(*m_readerChoice, app.m_CardMonitor);      // the page opens
//   ApplyReaderChoice(*m_readerChoice, app.m_CardMonitor);    // OK: stores it, restarts polling

#include <wx/ctrlsub.h>

#include "download/card_monitor.h"

void FillReaderCombo(wxItemContainer& combo, CCardMonitor& monitor);
// False when nothing is selected (nothing stored).
bool ApplyReaderChoice(wxItemContainer& combo, CCardMonitor& monitor);
