/*
 * Keeps the rows in one vector and answers out-of-range positions with harmless defaults, so
 * callers need no check of their own.
 */
#include "viewer/table_model.h"

#include <utility>

std::size_t CTableModel::AddRow(std::vector<std::string> cells, int image, uint32_t itemData) {
  m_rows.push_back(TableRow{std::move(cells), image, itemData, false});
  return m_rows.size() - 1;
}

const std::string& CTableModel::GetItemText(std::size_t row, std::size_t column) const {
  // Static because a reference to it is returned and must outlive the call.
  static const std::string kEmpty;
  if (row >= m_rows.size() || column >= m_rows[row].cells.size()) return kEmpty;
  return m_rows[row].cells[column];
}

bool CTableModel::SetSelected(std::size_t row, bool selected) {
  if (row >= m_rows.size()) return false;
  // Changes the flag only; SelectedRows gathers the positions afresh on each call.
  m_rows[row].selected = selected;
  return true;
}

std::vector<std::size_t> CTableModel::SelectedRows() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].selected) out.push_back(i);
  return out;
}
