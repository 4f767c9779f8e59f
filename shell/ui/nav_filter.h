#pragma once
// CNavFilter: the navigator's filter bar (dialog 187) above its lists: the
// label "Showing files:" and the choice of all files, files less than six
// months old or less than three months old. A new choice is kept in the bar
// and handed to the owner, which lists the files again.

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <functional>

class CNavFilter : public wxPanel {
 public:
  using ChangeHandler = std::function<void(int filterIndex)>;

  explicit CNavFilter(wxWindow* parent, int filterIndex = 0);

  // 0 all files, 1 less than 6 months old, 2 less than 3 months old.
  int GetFilterIndex() const { return m_nFilter; }
  // Called after the user chose another entry (not for SetFilterIndex).
  void SetChangeHandler(ChangeHandler handler) { m_onChange = std::move(handler); }
  void SetFilterIndex(int filterIndex);

  wxChoice* Choice() const { return m_combo; }
  wxStaticText* Label() const { return m_label; }

 private:
  wxStaticText* m_label = nullptr;
  wxChoice* m_combo = nullptr;
  int m_nFilter = 0;
  ChangeHandler m_onChange;
};
