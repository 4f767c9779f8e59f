/*
 * Turns clicks and keys into changes of the rows' selected flags. ListSelection itself stores only
 * the mode, the focus and the anchor, and gets the rows passed into each call that reads or
 * changes flags. Row numbers are checked with Exists before use, because focus and anchor can
 * outlive the rows they named until Clamp is called. Most changes end in SetRange or Set, which
 * report whether a flag really changed.
 */
#include "core/list_rows.h"

#include <algorithm>

const std::string& OwnedListRows::GetItemText(std::size_t row, std::size_t column) const {
  // A static string, because the function returns a reference that must outlive the call.
  static const std::string kEmpty;
  if (row >= m_rows.size() || column >= m_rows[row].cells.size()) return kEmpty;
  return m_rows[row].cells[column];
}

bool OwnedListRows::SetSelected(std::size_t row, bool selected) {
  if (row >= m_rows.size()) return false;
  m_rows[row].selected = selected;
  return true;
}

namespace {

bool Exists(const ListRows& rows, long row) {
  // The sign is tested before the cast, which would turn -1 into a huge row number.
  return row >= 0 && static_cast<std::size_t>(row) < rows.GetItemCount();
}

// Sets one row's flag; true when it changed.
bool Set(ListRows& rows, std::size_t row, bool selected) {
  if (rows.IsSelected(row) == selected) return false;
  rows.SetSelected(row, selected);
  return true;
}

}  // namespace

// With the focus on an unselected row and rows 4 and 7 selected, row 4 stays. With nothing
// selected, nothing becomes selected. The focus itself does not move.
void ListSelection::SetMode(ListRows& rows, Mode mode) {
  m_mode = mode;
  if (mode != Mode::Single) return;
  long keep = Exists(rows, m_focus) && rows.IsSelected(static_cast<std::size_t>(m_focus)) ? m_focus : -1;
  for (std::size_t i = 0; i < rows.GetItemCount(); ++i) {
    if (!rows.IsSelected(i)) continue;
    if (keep < 0) keep = static_cast<long>(i);
    if (static_cast<long>(i) != keep) rows.SetSelected(i, false);
  }
}

bool ListSelection::SetRange(ListRows& rows, long from, long to, bool clearOthers) {
  if (from > to) std::swap(from, to);
  bool changed = false;
  for (std::size_t i = 0; i < rows.GetItemCount(); ++i) {
    const long r = static_cast<long>(i);
    // Set is called to the left of || so that each row is still updated after the first change has
    // been seen.
    if (r >= from && r <= to)
      changed = Set(rows, i, true) || changed;
    else if (clearOthers)
      changed = Set(rows, i, false) || changed;
  }
  return changed;
}

bool ListSelection::SelectOnly(ListRows& rows, long row) {
  if (!Exists(rows, row)) return false;
  m_focus = m_anchor = row;
  return SetRange(rows, row, row, true);
}

bool ListSelection::Click(ListRows& rows, long row, bool shift, bool ctrl) {
  if (!Exists(rows, row)) {
    // Below the rows: a plain click empties a multiple selection, as a file
    // manager does; a single-selection list keeps its row.
    if (m_mode == Mode::Multiple && !shift && !ctrl) return SelectNone(rows);
    return false;
  }
  if (m_mode == Mode::Single || (!shift && !ctrl)) return SelectOnly(rows, row);
  if (shift) {
    // The anchor stays put over repeated Shift clicks: from anchor 3, Shift on 6 selects 3 to 6,
    // and Shift on 1 then selects 1 to 3. Without a valid anchor the clicked row becomes it.
    const long anchor = Exists(rows, m_anchor) ? m_anchor : row;
    m_anchor = anchor;
    m_focus = row;
    return SetRange(rows, anchor, row, !ctrl);
  }
  m_focus = m_anchor = row;
  return Set(rows, static_cast<std::size_t>(row), !rows.IsSelected(static_cast<std::size_t>(row)));
}

bool ListSelection::MoveTo(ListRows& rows, long row, bool shift, bool ctrl) {
  if (!Exists(rows, row)) return false;
  if (m_mode == Mode::Single || (!shift && !ctrl)) return SelectOnly(rows, row);
  m_focus = row;
  // The anchor is left alone, so a later Shift move extends from the old place. False means that
  // no flag changed, though the focus did move.
  if (ctrl && !shift) return false;
  const long anchor = Exists(rows, m_anchor) ? m_anchor : row;
  m_anchor = anchor;
  return SetRange(rows, anchor, row, !ctrl);
}

bool ListSelection::ToggleFocused(ListRows& rows) {
  if (!Exists(rows, m_focus)) return false;
  if (m_mode == Mode::Single) return SelectOnly(rows, m_focus);
  m_anchor = m_focus;
  const auto row = static_cast<std::size_t>(m_focus);
  return Set(rows, row, !rows.IsSelected(row));
}

bool ListSelection::RightClick(ListRows& rows, long row) {
  if (!Exists(rows, row)) return false;
  // The anchor is not touched here either, so a Shift click afterwards extends from where it did
  // before.
  if (rows.IsSelected(static_cast<std::size_t>(row))) {
    m_focus = row;
    return false;
  }
  return SelectOnly(rows, row);
}

bool ListSelection::SelectAll(ListRows& rows) {
  if (m_mode == Mode::Single || rows.GetItemCount() == 0) return false;
  // Focus and anchor stay where they were; the range covers all rows, so there are no others to
  // clear.
  return SetRange(rows, 0, static_cast<long>(rows.GetItemCount()) - 1, false);
}

bool ListSelection::SelectNone(ListRows& rows) {
  bool changed = false;
  for (std::size_t i = 0; i < rows.GetItemCount(); ++i) changed = Set(rows, i, false) || changed;
  return changed;
}

// To be called after the rows shrink: with 5 rows left, a focus of 9 becomes 4. With no rows, last
// is -1, which is the "no row" value. Selected flags are not changed.
void ListSelection::Clamp(std::size_t count) {
  const long last = static_cast<long>(count) - 1;
  if (m_focus > last) m_focus = last;
  if (m_anchor > last) m_anchor = last;
}
