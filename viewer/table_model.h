#pragma once
// A report list as the document's fillers see it: rows of cell texts, each
// with an image index, an item-data value and a selected flag. The list
// windows (CMyListCtrl) show it as it is, without a copy, and write the
// user's selection into its flags; tests read it directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/list_rows.h"

// Image index of a row that shows no image.
constexpr int kNoImage = -1;

struct TableRow {
  std::vector<std::string> cells;
  int image = kNoImage;
  uint32_t itemData = 0;
  bool selected = false;
};

class CTableModel : public ListRows {
 public:
  void DeleteAllItems() { m_rows.clear(); }
  // Appends a row; its position.
  std::size_t AddRow(std::vector<std::string> cells, int image = kNoImage, uint32_t itemData = 0);

  std::size_t GetItemCount() const override { return m_rows.size(); }
  // Cell text; empty for a row or column that does not exist.
  const std::string& GetItemText(std::size_t row, std::size_t column) const override;
  uint32_t GetItemData(std::size_t row) const { return row < m_rows.size() ? m_rows[row].itemData : 0; }
  int GetItemImage(std::size_t row) const override {
    return row < m_rows.size() ? m_rows[row].image : kNoImage;
  }
  // The item data as the row painter reads it: a signed 32-bit value, so
  // 0xFFFFFFFF is -1 and a day with bit 31 is negative.
  int32_t GetItemParam(std::size_t row) const override { return static_cast<int32_t>(GetItemData(row)); }
  bool IsSelected(std::size_t row) const override { return row < m_rows.size() && m_rows[row].selected; }
  // False when the row does not exist.
  bool SetSelected(std::size_t row, bool selected) override;
  // Positions of the selected rows, in row order.
  std::vector<std::size_t> SelectedRows() const;

  const std::vector<TableRow>& Rows() const { return m_rows; }

 private:
  std::vector<TableRow> m_rows;
};
