#include "core/list_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

OwnedListRows Rows(std::size_t n) {
  std::vector<OwnedListRows::Row> rows(n);
  for (std::size_t i = 0; i < n; ++i) rows[i].cells = {std::to_string(i)};
  OwnedListRows out;
  out.Assign(std::move(rows));
  return out;
}

// The selected rows as a string of 0 and 1, row 0 first.
std::string Marks(const ListRows& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.GetItemCount(); ++i) out += rows.IsSelected(i) ? '1' : '0';
  return out;
}

enum class Op { Click, Move, Toggle, Right, All, None };
struct Step {
  Op op;
  long row;
  bool shift;
  bool ctrl;
  const char* marks;  // after the step
  bool changed;
};

void RunSteps(ListSelection::Mode mode, const std::vector<Step>& steps) {
  OwnedListRows rows = Rows(6);
  ListSelection selection(mode);
  int n = 0;
  for (const Step& s : steps) {
    bool changed = false;
    switch (s.op) {
      case Op::Click:
        changed = selection.Click(rows, s.row, s.shift, s.ctrl);
        break;
      case Op::Move:
        changed = selection.MoveTo(rows, s.row, s.shift, s.ctrl);
        break;
      case Op::Toggle:
        changed = selection.ToggleFocused(rows);
        break;
      case Op::Right:
        changed = selection.RightClick(rows, s.row);
        break;
      case Op::All:
        changed = selection.SelectAll(rows);
        break;
      case Op::None:
        changed = selection.SelectNone(rows);
        break;
    }
    EXPECT_EQ(Marks(rows), s.marks) << "step " << n;
    EXPECT_EQ(changed, s.changed) << "step " << n;
    ++n;
  }
}

TEST(ListSelection, MultipleSelectionFollowsShiftAndCtrl) {
  RunSteps(ListSelection::Mode::Multiple,
           {
               {Op::Click, 1, false, false, "010000", true},  // a plain click: that row alone
               {Op::Click, 4, true, false, "011110", true},   // Shift: from the anchor to the row
               {Op::Click, 0, true, false, "110000", true},   // Shift again: the anchor stays, either order
               {Op::Click, 3, false, true, "110100", true},   // Ctrl toggles one row, keeps the rest
               {Op::Click, 3, false, true, "110000", true},   // ... and off again
               {Op::Click, 5, true, true, "110111", true},    // Ctrl+Shift adds the range from the new anchor
               {Op::Click, -1, false, false, "000000", true},  // below the rows: nothing selected
               {Op::All, 0, false, false, "111111", true},     // Ctrl+A
               {Op::All, 0, false, false, "111111", false},    // nothing more to select
               {Op::Right, 2, false, false, "111111", false},  // a right click on a selected row keeps them
               {Op::None, 0, false, false, "000000", true},
               {Op::Right, 2, false, false, "001000", true},  // on an unselected row: that row alone
           });
}

TEST(ListSelection, KeyboardMovesTheFocusAndExtends) {
  RunSteps(ListSelection::Mode::Multiple,
           {
               {Op::Move, 2, false, false, "001000", true},    // arrow: that row alone
               {Op::Move, 4, true, false, "001110", true},     // Shift+arrow extends from the anchor
               {Op::Move, 5, false, true, "001110", false},    // Ctrl+arrow moves only the focus
               {Op::Toggle, 0, false, false, "001111", true},  // Ctrl+Space toggles the focused row
               {Op::Move, 9, false, false, "001111", false},   // no such row
           });
}

TEST(ListSelection, SingleSelectionKeepsOneRow) {
  RunSteps(ListSelection::Mode::Single,
           {
               {Op::Click, 1, false, false, "010000", true},
               {Op::Click, 4, true, false, "000010", true},     // Shift acts as a plain click
               {Op::Click, 2, false, true, "001000", true},     // so does Ctrl
               {Op::Click, -1, false, false, "001000", false},  // below the rows: the row stays
               {Op::All, 0, false, false, "001000", false},     // select all keeps the one row
               {Op::Move, 3, true, false, "000100", true},
           });
}

TEST(ListSelection, FocusFollowsTheRowsAndModeChangeKeepsOne) {
  OwnedListRows rows = Rows(6);
  ListSelection selection(ListSelection::Mode::Multiple);
  selection.Click(rows, 1, false, false);
  selection.Click(rows, 5, true, false);
  EXPECT_EQ(selection.Focus(), 5);
  EXPECT_EQ(selection.Anchor(), 1);
  selection.Clamp(3);  // the list was refilled with three rows
  EXPECT_EQ(selection.Focus(), 2);
  EXPECT_EQ(selection.Anchor(), 1);
  rows = Rows(6);
  selection.Click(rows, 1, false, false);
  selection.Click(rows, 3, true, false);
  selection.SetMode(rows, ListSelection::Mode::Single);
  EXPECT_EQ(Marks(rows), "000100");  // the focused row stays selected
}

}  // namespace
