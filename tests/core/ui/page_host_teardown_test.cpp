// A page host destroyed while its scripts are still running: WebKit answers
// them later through the view object, which therefore stays, hidden on the
// hosts' anchor, until its last answer has come, and then goes. Nothing is
// called on a destroyed view.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "core/ui/page_host.h"
#include "support/ui/page_test_support.h"
#include "support/ui/wx_test_env.h"

namespace {

using kestrum::testing::Pump;
using kestrum::testing::PumpUntil;
using kestrum::testing::WaitForPage;

const std::string& kWebData = kestrum::testing::SetUpWebViewTests();

// The hidden frame that holds the scheme registration, and views waiting for answers.
wxWindow* AnchorFrame() {
  for (wxWindow* w : wxTopLevelWindows)
    if (w->GetLabel() == "Kestrum pages") return w;
  return nullptr;
}

TEST(PageHostTeardownTest, ViewDestroyedWithScriptsRunningWaitsForTheirAnswers) {
  KESTRUM_REQUIRE_DISPLAY();
  ASSERT_FALSE(kWebData.empty());
  for (int round = 0; round < 3; ++round) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Page host", wxPoint(20, 20), wxSize(400, 300));
    auto* host = new CPageHost(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(host, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    host->ShowHtml(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>function f(t){"
        "var s=0;for(var i=0;i<200000;++i)s+=i;document.body.textContent=t;return s;}</script>"
        "</head><body>x</body></html>");
    ASSERT_TRUE(WaitForPage(*host));
    wxWindow* anchor = AnchorFrame();
    ASSERT_NE(anchor, nullptr);
    const std::size_t anchorChildren = anchor->GetChildren().size();
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(host->CallFunction("f", {std::to_string(i)}, [](bool, const std::string&) {
        ADD_FAILURE() << "an answer reached a host that is gone";
      }));
      ASSERT_TRUE(host->RunScript("1+1"));
    }
    delete frame;  // at once, with the answers outstanding
    EXPECT_TRUE(PumpUntil([&] { return anchor->GetChildren().size() == anchorChildren; }, 30000))
        << "the waiting view went once answered";
    Pump(200);
  }
}

}  // namespace
