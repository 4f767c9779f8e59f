#include "viewer/ui/flat_splitter.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

class SplitterTest : public ::testing::Test {
 protected:
  void SetUp() override { KESTRUM_REQUIRE_DISPLAY(); }
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    Pump(30);
  }
  CFlatSplitterWnd* Make(const wxSize& size, long leftBorder) {
    m_frame = new wxFrame(nullptr, wxID_ANY, "Splitter", wxPoint(40, 40), size);
    auto* splitter = new CFlatSplitterWnd(m_frame);
    m_left = new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, leftBorder);
    m_right = new wxPanel(splitter);
    splitter->m_nPane = 3;
    splitter->SplitVertically(m_left, m_right);
    splitter->SetColumnWidth(0, 200);
    splitter->RecalcLayout();
    m_frame->Show();
    Pump(200);
    return splitter;
  }
  wxFrame* m_frame = nullptr;
  wxWindow* m_left = nullptr;
  wxWindow* m_right = nullptr;
};

TEST_F(SplitterTest, FirstColumnKeepsItsWidthAndTheSecondTakesTheRest) {
  CFlatSplitterWnd* splitter = Make(wxSize(600, 300), wxBORDER_NONE);
  const int client = splitter->GetClientSize().GetWidth();
  // A 1-pixel frame, the first column, the 5-pixel gap, the second column.
  EXPECT_EQ(m_left->GetRect(), wxRect(1, 1, 200, splitter->GetClientSize().GetHeight() - 2));
  EXPECT_EQ(m_right->GetPosition().x, 1 + 200 + 5);
  EXPECT_EQ(m_right->GetSize().GetWidth(), client - 2 - 200 - 5);
  EXPECT_EQ(GetDisplayPaneOf(m_right), 3);
  EXPECT_EQ(GetDisplayPaneOf(m_frame), 0);

  // Too narrow for both: the first keeps what it can, the second gets 0.
  m_frame->SetClientSize(150, 300);
  EXPECT_TRUE(PumpUntil([&] { return splitter->GetClientSize().GetWidth() == 150; }, 3000));
  splitter->RecalcLayout();
  EXPECT_EQ(m_left->GetSize().GetWidth(), 148);
  EXPECT_EQ(splitter->GetPaneRect(1).GetWidth(), 0);
  // Wide again: the first column is back at its width.
  m_frame->SetClientSize(600, 300);
  EXPECT_TRUE(PumpUntil([&] { return splitter->GetClientSize().GetWidth() == 600; }, 3000));
  splitter->RecalcLayout();
  EXPECT_EQ(m_left->GetSize().GetWidth(), 200);
}

TEST_F(SplitterTest, ABorderedPaneCoversTheFrame) {
  CFlatSplitterWnd* splitter = Make(wxSize(600, 300), wxBORDER_SUNKEN);
  const int height = splitter->GetClientSize().GetHeight();
  // Its own edge lies on the splitter's 1-pixel frame: one line, not two.
  EXPECT_EQ(m_left->GetRect(), wxRect(0, 0, 202, height));
  EXPECT_EQ(m_right->GetPosition(), wxPoint(206, 1));
}

TEST_F(SplitterTest, TheGapCannotBeDragged) {
  CFlatSplitterWnd* splitter = Make(wxSize(600, 300), wxBORDER_NONE);
  const wxPoint gap = splitter->ClientToScreen(wxPoint(1 + 200 + 2, 100));
  wxUIActionSimulator sim;
  sim.MouseMove(gap);
  Pump(50);
  sim.MouseDown();
  Pump(50);
  sim.MouseMove(gap + wxPoint(120, 0));
  Pump(50);
  sim.MouseUp();
  Pump(100);
  sim.MouseDblClick();
  Pump(100);
  EXPECT_EQ(m_left->GetSize().GetWidth(), 200);
  EXPECT_TRUE(splitter->IsSplit());  // a double click did not unsplit it
}

}  // namespace
