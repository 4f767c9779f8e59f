// The About box and its web link.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "core/globals.h"
#include "core/text_table.h"
#include "resources/resource_ids.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/hyperlink.h"
#include "support/stub_program.h"
#include "support/temp_folder.h"
#include "support/ui/wx_test_env.h"

using namespace kestrum::testing;

namespace {

// Opens nothing: records what the link asked for and answers as told (the
// opener's exit status at once). desktop: the desktop's own opener, run as
// the program runs it; only the failure boxes are recorded.
struct Browser {
  std::vector<std::string> opened;
  std::vector<std::string> failures;
  std::vector<wxWindow*> owners;
  int status = 0;
  explicit Browser(bool desktop = false) {
    if (!desktop)
      CHyperLink::SetOpener([this](const std::string& url, std::function<void(int)> ended) {
        opened.push_back(url);
        ended(status);
        return true;
      });
    CHyperLink::SetFailureBox([this](wxWindow* owner, const std::string& text) {
      failures.push_back(text);
      owners.push_back(owner);
    });
  }
  ~Browser() {
    CHyperLink::SetOpener(nullptr);
    CHyperLink::SetFailureBox(nullptr);
  }
};

std::string Label(wxWindow* parent, int id) {
  wxWindow* w = wxWindow::FindWindowById(id, parent);
  return w ? w->GetLabel().utf8_string() : "(missing)";
}

TEST(AboutBox, ShowsTheProgramAndLinksToItsSite) {
  KESTRUM_REQUIRE_DISPLAY();
  g_MessageCaption = "Kestrum downloader";
  g_VersionText = g_TextTable.GetText(233) + " 5.2.0";
  Browser browser;
  auto* about = new CAboutDlg(nullptr);
  about->Show();
  Pump(300);
  EXPECT_EQ(about->GetTitle().utf8_string(), "About Kestrum");
  EXPECT_EQ(Label(about, IDC_ABOUT_TITLE), "Kestrum downloader");
  EXPECT_EQ(Label(about, IDC_ABOUT_VERSION), "Version 5.2.0");
  EXPECT_EQ(Label(about, IDC_ABOUT_EMPTY), "");
  EXPECT_EQ(Label(about, IDC_ABOUT_NOTICE), g_TextTable.GetText(230));
  EXPECT_NE(wxWindow::FindWindowById(IDC_ABOUT_PICTURE, about), nullptr);
  CHyperLink* link = about->Link();
  EXPECT_EQ(link->GetLabel().utf8_string(), g_TextTable.GetText(234));
  EXPECT_EQ(link->URL(), ProductUrl());
  EXPECT_EQ(link->GetToolTipText().utf8_string(), ProductUrl());
  EXPECT_TRUE(link->IsUnderlinedNow()) << "the About box's link is always underlined";
  // Nothing overlaps: the link and OK sit below the texts.
  const wxRect notice = wxWindow::FindWindowById(IDC_ABOUT_NOTICE, about)->GetRect();
  EXPECT_GE(link->GetRect().GetTop(), notice.GetBottom());
  EXPECT_TRUE(SaveScreenshot(about, "about_box"));

  // A click opens the site in the browser and turns the link visited; it
  // stays underlined when the pointer leaves.
  wxUIActionSimulator sim;
  sim.MouseMove(link->GetScreenRect().GetPosition() + wxPoint(4, 4));
  Pump(200);
  EXPECT_EQ(link->CurrentColour(), wxColour(255, 0, 0)) << "red while the pointer is over it";
  sim.MouseClick();
  Pump(200);
  EXPECT_EQ(browser.opened, (std::vector<std::string>{ProductUrl()}));
  sim.MouseMove(about->GetScreenPosition() + wxPoint(5, 5));
  Pump(200);
  EXPECT_TRUE(link->IsVisited());
  EXPECT_EQ(link->CurrentColour(), wxColour(85, 26, 139));
  EXPECT_TRUE(link->IsUnderlinedNow());
  about->Destroy();
  Pump(50);
}

TEST(HyperLink, HoverUnderlinesAndAFailedOpenSaysSo) {
  KESTRUM_REQUIRE_DISPLAY();
  Browser browser;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "links", wxPoint(50, 50), wxSize(500, 200));
  auto* panel = new wxPanel(frame);  // a frame's only child would fill it
  auto* link = new CHyperLink(panel, wxID_ANY, "example.org", wxPoint(20, 20));
  link->SetURL("https://example.org/");
  frame->Show();
  Pump(300);
  EXPECT_EQ(link->CurrentColour(), wxColour(0, 0, 238));
  EXPECT_FALSE(link->IsUnderlinedNow());
  wxUIActionSimulator sim;
  sim.MouseMove(link->GetScreenRect().GetPosition() + wxPoint(3, 3));
  Pump(200);
  EXPECT_TRUE(link->IsOver());
  EXPECT_TRUE(link->IsUnderlinedNow());
  sim.MouseMove(frame->GetScreenPosition() + wxPoint(400, 150));
  Pump(200);
  EXPECT_FALSE(link->IsOver());
  EXPECT_FALSE(link->IsUnderlinedNow());
  link->SetUnderline(CHyperLink::kUnderlineNever);
  EXPECT_FALSE(link->IsUnderlinedNow());

  // The opener failed: a warning that says why, and the link is not visited.
  browser.status = 26;
  link->Open();
  EXPECT_EQ(browser.opened, (std::vector<std::string>{"https://example.org/"}));
  ASSERT_EQ(browser.failures.size(), 1u);
  EXPECT_EQ(browser.failures[0],
            "Unable to open hyperlink:\n\nhttps://example.org/\n\nUnknown Error (26) occurred.");
  EXPECT_EQ(browser.owners[0], frame) << "over the link's window";
  EXPECT_FALSE(link->IsVisited());
  frame->Destroy();
  Pump(50);
}

// The desktop's opener with no browser behind it (xdg-open ends with 3):
// the link says so, with the address, instead of counting the start of
// xdg-open as the page opened; once a browser takes it, it is visited.
TEST(HyperLink, WithNoBrowserTheDesktopsOpenerFailureIsTold) {
  KESTRUM_REQUIRE_DISPLAY();
  TempFolder bin;
  StubProgram opener(bin.Path(), "xdg-open", 3);
  const char* path = std::getenv("PATH");
  ScopedEnv onPath("PATH", bin.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  Browser browser(true);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "links", wxPoint(50, 50), wxSize(500, 200));
  auto* link = new CHyperLink(new wxPanel(frame), wxID_ANY, "example.org", wxPoint(20, 20));
  link->SetURL("https://example.org/kestrum");
  frame->Show();
  Pump(200);
  EXPECT_TRUE(link->Open()) << "xdg-open started";
  ASSERT_TRUE(PumpUntil([&] { return !browser.failures.empty(); }, 10000)) << "no failure told";
  EXPECT_EQ(opener.Runs(), (std::vector<std::vector<std::string>>{{"https://example.org/kestrum"}}));
  EXPECT_EQ(browser.failures[0],
            "Unable to open hyperlink:\n\nhttps://example.org/kestrum\n\nNo web browser could open the "
            "address.");
  EXPECT_EQ(browser.owners[0], frame);
  EXPECT_FALSE(link->IsVisited());

  opener.SetExitCode(0);
  link->Open();
  EXPECT_TRUE(PumpUntil([&] { return link->IsVisited(); }, 10000));
  EXPECT_EQ(browser.failures.size(), 1u);
  frame->Destroy();
  Pump(50);
}

TEST(HyperLink, ARightAlignedLinkKeepsItsRightEdge) {
  KESTRUM_REQUIRE_DISPLAY();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "links", wxPoint(50, 50), wxSize(500, 200));
  auto* right = new CHyperLink(frame, wxID_ANY, "short", wxPoint(300, 20), wxALIGN_RIGHT);
  auto* left = new CHyperLink(frame, wxID_ANY, "short", wxPoint(20, 60));
  frame->Show();
  Pump(200);
  const int rightEdge = right->GetRect().GetRight();
  const int leftEdge = left->GetRect().GetLeft();
  for (CHyperLink* link : {right, left}) {
    link->SetLabel("a much longer address text");
    link->SetURL("https://example.org/a/much/longer/address");
  }
  EXPECT_EQ(right->GetRect().GetRight(), rightEdge);
  EXPECT_GT(right->GetRect().GetWidth(), 60);
  EXPECT_EQ(left->GetRect().GetLeft(), leftEdge);
  frame->Destroy();
  Pump(50);
}

}  // namespace
