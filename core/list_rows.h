#pragma once
// The rows a report list shows, as the list sees them: it reads them from
// whoever keeps them (the document's report models, the store index) and
// keeps no copy, so a list of ten thousand rows shows as fast as one of ten.
// The selected flags belong to the rows too: what the user selects is what
// the document's day selection reads.
//
// ListSelection holds the rules by which clicks and keys change the
// selection (single or multiple selection, Shift and Ctrl, select all); the
// list window only translates its mouse and keyboard events into them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ListRows {
 public:
  virtual ~ListRows() = default;

  virtual std::size_t GetItemCount() const = 0;
  // The cell's text; empty for a row or column that does not exist.
  virtual const std::string& GetItemText(std::size_t row, std::size_t column) const = 0;
  // The row's image (activity code, weekend mark); negative for none.
  virtual int GetItemImage(std::size_t row) const = 0;
  // The row's parameter with its signed 32-bit meaning: -1 draws a row's
  // text blue and other negative values grey (the Working Week's total row
  // 0xFFFFFFFF and its days with bit 31), when the list asks for colours.
  virtual int32_t GetItemParam(std::size_t row) const = 0;
  virtual bool IsSelected(std::size_t row) const = 0;
  // False when the row does not exist.
  virtual bool SetSelected(std::size_t row, bool selected) = 0;
};

// Rows a list keeps for itself: the small fixed lists of dialogs.
class OwnedListRows : public ListRows {
 public:
  struct Row {
    std::vector<std::string> cells;
    int image = -1;
    int32_t param = 0;
    bool selected = false;
  };

  void Assign(std::vector<Row> rows) { m_rows = std::move(rows); }
  const Row& At(std::size_t row) const { return m_rows.at(row); }

  std::size_t GetItemCount() const override { return m_rows.size(); }
  const std::string& GetItemText(std::size_t row, std::size_t column) const override;
  int GetItemImage(std::size_t row) const override { return row < m_rows.size() ? m_rows[row].image : -1; }
  int32_t GetItemParam(std::size_t row) const override { return row < m_rows.size() ? m_rows[row].param : 0; }
  bool IsSelected(std::size_t row) const override { return row < m_rows.size() && m_rows[row].selected; }
  bool SetSelected(std::size_t row, bool selected) override;

 private:
  std::vector<Row> m_rows;
};

// How the selection of a list follows the user. Rows are numbered from 0;
// -1 is "no row" (a click below the last row, no focused row yet).
class ListSelection {
 public:
  enum class Mode {
    Single,    // one row at most; Shift and Ctrl do what a plain click does
    Multiple,  // Shift extends from the anchor, Ctrl toggles one row
  };

  explicit ListSelection(Mode mode = Mode::Single) : m_mode(mode) {}

  Mode GetMode() const { return m_mode; }
  // Going to single selection keeps only the focused row (or the first
  // selected one) selected.
  void SetMode(ListRows& rows, Mode mode);

  // The row with the keyboard focus and the row a Shift extension starts
  // from; -1 for none.
  long Focus() const { return m_focus; }
  long Anchor() const { return m_anchor; }
  void SetFocus(long row) { m_focus = row; }

  // Each of these returns true when a row's selected flag changed.
  //
  // A mouse click on row (-1: below the last row). Plain: that row alone
  // (below the rows: nothing selected in multiple mode, no change in single
  // mode). Ctrl: that row toggles, the others stay. Shift: the rows from the
  // anchor to that row, the others cleared; Ctrl+Shift adds that range.
  bool Click(ListRows& rows, long row, bool shift, bool ctrl);
  // The focus moved by a key to row (arrows, Page Up/Down, Home, End).
  // Plain: that row alone. Shift: anchor to row. Ctrl: only the focus moves.
  bool MoveTo(ListRows& rows, long row, bool shift, bool ctrl);
  // Ctrl+Space: toggles the focused row (multiple mode; single mode
  // selects it).
  bool ToggleFocused(ListRows& rows);
  // A right click: a row that is not selected becomes the only selected row;
  // a selected one keeps the selection as it is (a context menu acts on it).
  bool RightClick(ListRows& rows, long row);
  // Every row (multiple mode only: a single-selection list keeps its one
  // row) and no row.
  bool SelectAll(ListRows& rows);
  bool SelectNone(ListRows& rows);
  // The row alone, focused and anchored (a program's choice, any mode).
  bool SelectOnly(ListRows& rows, long row);

  // The rows changed: focus and anchor stay on rows that exist.
  void Clamp(std::size_t count);

 private:
  bool SetRange(ListRows& rows, long from, long to, bool clearOthers);

  Mode m_mode;
  long m_focus = -1;
  long m_anchor = -1;
};
