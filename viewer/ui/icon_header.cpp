/*
 * Builds a list header that keeps one bitmap per chosen column and adds it to the base header's
 * column description whenever that column is asked for.
 */
#include "viewer/ui/icon_header.h"

#include "viewer/ui/activity_chart.h"

CIconHeader::CIconHeader(COwnerDrawList& list, std::map<int, int> icons) : CListHeader(list) {
  const wxImageList* images = GetActivityImageList();
  // An index outside the image list is dropped here, and its column keeps the plain header.
  for (const auto& [column, image] : icons)
    if (images != nullptr && image >= 0 && image < images->GetImageCount())
      m_icons[column] = images->GetBitmap(image);
}

CIconHeader* CIconHeader::Attach(COwnerDrawList& list, std::map<int, int> icons) {
  auto* header = new CIconHeader(list, std::move(icons));
  list.ReplaceHeader(header);
  return header;
}

wxBitmap CIconHeader::GetColumnIcon(int column) const {
  const auto it = m_icons.find(column);
  return it == m_icons.end() ? wxBitmap() : it->second;
}

const wxHeaderColumn& CIconHeader::GetColumn(unsigned int idx) const {
  const wxHeaderColumn& plain = CListHeader::GetColumn(idx);
  const auto it = m_icons.find(static_cast<int>(idx));
  if (it == m_icons.end()) return plain;
  // The result is returned by reference, so the copy needs a lasting place: asking for column 3
  // first grows m_shown to 4 entries.
  if (m_shown.size() <= idx) m_shown.resize(idx + 1, wxHeaderColumnSimple(""));
  wxHeaderColumnSimple& shown = m_shown[idx];
  shown = wxHeaderColumnSimple(plain.GetTitle(), plain.GetWidth(), plain.GetAlignment(), plain.GetFlags());
  shown.SetBitmap(it->second);
  return shown;
}
