#pragma once
// A report list's header that shows an activity icon beside the titles of
// some columns (the card's Shifts and Days lists: Drive, Work, Available and
// Break), so the columns read like the activity legend.
//
//   CIconHeader::Attach(*list, {{3, 3}, {4, 2}, {5, 1}, {6, 0}});   // column, activity icon

#include <wx/bitmap.h>

#include <map>
#include <vector>

#include "core/ui/owner_draw_list.h"

class CIconHeader : public CListHeader {
 public:
  // icons: column -> the activity icon's index (GetActivityImageList).
  CIconHeader(COwnerDrawList& list, std::map<int, int> icons);
  static CIconHeader* Attach(COwnerDrawList& list, std::map<int, int> icons);

  // The icon shown on a column's item; an invalid bitmap for none.
  wxBitmap GetColumnIcon(int column) const;

 protected:
  const wxHeaderColumn& GetColumn(unsigned int idx) const override;

 private:
  std::map<int, wxBitmap> m_icons;
  mutable std::vector<wxHeaderColumnSimple> m_shown;
};
