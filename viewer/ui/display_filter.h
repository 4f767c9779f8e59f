#pragma once
// The bars above a display pane's content:
//   - CDisplayFilter, the window's filter bar: "Selected File:" and the list
//     of the opened file and the other stored files of its driver or
//     vehicle; choosing one shows it in this window.
//   - CActivityFilter, the left view's "Select all" bar above the day list
//     and the calendar.
// Both have the background of the panels above lists.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "viewer/related_files.h"

class CDisplayFrame;

class CDisplayFilter : public wxPanel {
 public:
  CDisplayFilter(wxWindow* parent, CDisplayFrame& frame);

  // Lists the files (sorted by their text) and selects the opened one; an
  // empty list for a file the store does not hold.
  void Fill(const RelatedFiles& files);
  wxChoice* GetCombo() const { return m_pCombo; }
  // The entry of a combo position; null for none.
  const RelatedFileEntry* GetEntry(int position) const;
  // The position of the opened file (the last accepted choice), or -1.
  int GetAcceptedSelection() const { return m_nAccepted; }

  // The user chose the entry at position: a file without activities says so
  // and the choice goes back; another file replaces this window's document.
  void OnFileChosen(int position);

 private:
  CDisplayFrame& m_frame;
  wxStaticText* m_pLabel = nullptr;
  wxChoice* m_pCombo = nullptr;
  std::vector<RelatedFileEntry> m_entries;
  int m_nAccepted = -1;
};

class CActivityFilter : public wxPanel {
 public:
  explicit CActivityFilter(wxWindow* parent, wxWindowID id = IDD_ACTIVITY_FILTER);

  wxCheckBox* GetCheckBox() const { return m_pCheck; }
  // Sets the check box without telling anyone.
  void SetChecked(bool checked);
  bool IsChecked() const;

  // Called when the user checks (true) or clears (false) the box.
  std::function<void(bool all)> m_onSelectAll;

 private:
  wxCheckBox* m_pCheck = nullptr;
};
