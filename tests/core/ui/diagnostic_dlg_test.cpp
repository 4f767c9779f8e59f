// The File Diagnostics window under Xvfb: sample files fill the tree with the
// decode's items, the window answers input and paints while it fills,
// closing stops the decode at once and nothing arrives afterwards, reopening
// starts afresh, and the card checks' messages are shown and waited for.

#include "core/ui/diagnostic_dlg.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/decode_driver.h"
#include "core/decode_files.h"
#include "core/text_table.h"
#include "platform/ui_message_box.h"
#include "support/ui/window_manager.h"
#include "support/ui/wx_test_env.h"
#include "tests/support/card_file_builder.h"
#include "tests/support/long_card.h"
#include "tests/support/sample_records.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vu_file_builder.h"
#include "tests/support/vu_sample_blocks.h"

using namespace kestrum::testing;
using namespace testsupport;

namespace {

// The tree a walk gives, in the text sink's layout ("+ " for a node or an
// item with children, "- " for a line, two blanks a level).
void WriteExpected(const DecodeTextSink& sink, DecodeItem item, int depth, std::string& out) {
  const DecodeTextSink::Item* it = sink.Get(item);
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += it->isNode || !it->children.empty() ? "+ " : "- ";
  out += it->text + "\n";
  for (DecodeItem child : it->children) WriteExpected(sink, child, depth + 1, out);
}

struct Expected {
  std::string text;
  std::vector<std::string> top;
  std::size_t count = 0;
};

Expected ExpectedTree(const std::vector<uint8_t>& file) {
  DecodeTextSink sink;
  DecodeWalkOptions options;
  options.sink = &sink;
  DecodeStructureFile(file.data(), file.size(), options);
  Expected out;
  for (DecodeItem top : sink.Children()) WriteExpected(sink, top, 0, out.text);
  out.top = sink.ChildTexts();
  out.count = sink.Count();
  return out;
}

void WriteShown(const wxTreeCtrl* tree, const wxTreeItemId& item, int depth, std::string& out) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
       child = tree->GetNextChild(item, cookie)) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += tree->ItemHasChildren(child) ? "+ " : "- ";
    out += tree->GetItemText(child).utf8_string() + "\n";
    WriteShown(tree, child, depth + 1, out);
  }
}

std::string ShownTree(const wxTreeCtrl* tree) {
  std::string out;
  WriteShown(tree, tree->GetRootItem(), 0, out);
  return out;
}

std::vector<std::string> ShownTop(const wxTreeCtrl* tree) {
  std::vector<std::string> out;
  wxTreeItemIdValue cookie;
  const wxTreeItemId root = tree->GetRootItem();
  for (wxTreeItemId child = tree->GetFirstChild(root, cookie); child.IsOk();
       child = tree->GetNextChild(root, cookie))
    out.push_back(tree->GetItemText(child).utf8_string());
  return out;
}

std::vector<uint8_t> SampleFile(const std::string& sample) {
  const std::string folder = SampleFolder(sample);
  if (!std::filesystem::is_directory(folder)) return {};
  if (sample == "vu-gen2v2-a") {
    // The provider's technical data of this sample is misaligned (see the
    // samples' README): the file holds every other block.
    VuFileBuilder builder;
    for (const VuSampleBlock& b : LoadVuSampleBlocks(folder))
      if (b.trtp != 0x35) builder.Block(b.trtp, MapGen2TypesByPosition(b.trtp, b.data));
    return builder.Data();
  }
  if (sample.rfind("vu-", 0) == 0) return WrapVuSampleFolder(folder);
  std::vector<SampleRecord> records;
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(LoadWrappedCardSample(folder, records, file, &error)) << error;
  return file;
}

// Answers every message box without showing it, noting its texts; or, with
// a function, calls it first (on the user-interface thread, the box about to
// open).
class MessageHook : public wxModalDialogHook {
 public:
  MessageHook() { Register(); }
  ~MessageHook() override { Unregister(); }
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    // The generic box is announced twice as it opens (its own ShowModal and
    // the dialog's): one box is one message.
    if (!box || box == m_last) return wxID_NONE;
    m_last = box;
    captions.push_back(box->GetCaption().utf8_string());
    messages.push_back(box->GetMessage().utf8_string());
    if (onEnter) return onEnter(box);
    return wxID_OK;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog == m_last) m_last = nullptr;
  }
  std::function<int(wxMessageDialogBase*)> onEnter;
  std::vector<std::string> captions;
  std::vector<std::string> messages;

 private:
  const wxDialog* m_last = nullptr;
};

class DiagnosticDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { KESTRUM_REQUIRE_DISPLAY(); }
  void TearDown() override {
    for (CDiagnosticDlg* d : m_dialogs) d->Destroy();
    Pump(50);
    EXPECT_FALSE(StructureDecodeRunning());
  }
  // Shows a window over the file (kept here while the window lives).
  CDiagnosticDlg* Open(std::vector<uint8_t> file, std::size_t budget = CDiagnosticDlg::kFillBudget) {
    m_files.push_back(std::make_unique<std::vector<uint8_t>>(std::move(file)));
    auto* dialog = new CDiagnosticDlg(nullptr);
    m_dialogs.push_back(dialog);
    dialog->SetFillBudget(budget);
    dialog->SetFileBytes(m_files.back()->data(), m_files.back()->size());
    dialog->Show();
    return dialog;
  }
  static bool Filled(CDiagnosticDlg* dialog, int ms = 60000) {
    return PumpUntil([&] { return !dialog->IsFilling(); }, ms);
  }
  // Waits, without letting the window take anything, until the decode waits
  // for the window; so a stop now finds it waiting.
  static void WaitUntilTheDecodeWaits(CDiagnosticDlg* dialog) {
    while (!dialog->GetSink().DecodeWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Clicks the middle of a screen rectangle with the synthesised mouse.
  static void Click(const wxRect& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen.GetLeft() + screen.GetWidth() / 2, screen.GetTop() + screen.GetHeight() / 2);
    Pump(30);
    sim.MouseClick();
  }
  // Expands the first levels of a few top-level items from the first one
  // whose text holds from (the first item when none does), as a user
  // looking into them would, and scrolls it to the top.
  static void ExpandSome(wxTreeCtrl* tree, int items, const std::string& from = {}) {
    wxTreeItemIdValue cookie;
    const wxTreeItemId root = tree->GetRootItem();
    wxTreeItemId start = tree->GetFirstChild(root, cookie);
    for (wxTreeItemId top = start; top.IsOk() && !from.empty(); top = tree->GetNextChild(root, cookie))
      if (tree->GetItemText(top).utf8_string().find(from) != std::string::npos) {
        start = top;
        break;
      }
    int n = 0;
    for (wxTreeItemId top = start; top.IsOk() && n < items; top = tree->GetNextSibling(top), ++n) {
      if (n == 0) {
        tree->ExpandAllChildren(top);  // down to the value lines
        continue;
      }
      tree->Expand(top);
      wxTreeItemIdValue inner;
      const wxTreeItemId first = tree->GetFirstChild(top, inner);
      if (first.IsOk()) tree->Expand(first);
    }
    if (start.IsOk()) {
      tree->ScrollTo(start);
      // ScrollTo only brings the item into view: scroll on until it is the
      // first one shown.
      const wxTreeItemId last = tree->GetLastChild(root);
      if (last.IsOk()) tree->ScrollTo(last);
      tree->ScrollTo(start);
    }
  }

  std::vector<CDiagnosticDlg*> m_dialogs;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> m_files;
  int m_paintsWhileFilling = 0;
};

class DiagnosticSampleTest : public DiagnosticDlgTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DiagnosticSampleTest, FillsTheTreeWithTheFilesElements) {
  std::vector<uint8_t> file = SampleFile(GetParam());
  if (file.empty()) GTEST_SKIP() << "sample records not found at " << SampleFolder(GetParam());
  const Expected expected = ExpectedTree(file);
  CDiagnosticDlg* dialog = Open(file);
  EXPECT_EQ(g_TextTable.GetText(200), dialog->GetTitle().utf8_string());
  ASSERT_TRUE(Filled(dialog));
  EXPECT_EQ(DecodeWalkResult::Completed, dialog->GetResult());
  EXPECT_EQ(expected.top, ShownTop(dialog->GetTree()));
  EXPECT_EQ(expected.count, dialog->GetItemCount());
  EXPECT_EQ(expected.text, ShownTree(dialog->GetTree()));
  const std::string last = ShownTop(dialog->GetTree()).back();
  // Read whole; the samples' days that run back in time are named after it.
  EXPECT_TRUE(last.rfind("Read complete", 0) == 0 || last.rfind("Read Complete", 0) == 0) << last;

  dialog->SetSize(dialog->FromDIP(wxSize(720, 640)));
  dialog->Layout();
  // A second-generation card carries its first-generation application too:
  // the picture shows the second-generation elements.
  const bool gen2Card = std::string(GetParam()) == "card-gen2-a";
  if (gen2Card) {
    const std::vector<std::string> top = ShownTop(dialog->GetTree());
    EXPECT_TRUE(std::any_of(top.begin(), top.end(),
                            [](const std::string& t) { return t.find(" (G2) ") != std::string::npos; }));
  }
  ExpandSome(dialog->GetTree(), 3, gen2Card ? " (G2) " : "");
  EXPECT_TRUE(SaveScreenshot(dialog, std::string("diagnostic_") + SampleTestName(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Samples, DiagnosticSampleTest,
                         ::testing::Values("vu-gen1-a", "vu-gen2v2-a", "card-gen1-a", "card-gen2-a"),
                         [](const auto& info) { return SampleTestName(info.param); });

TEST_F(DiagnosticDlgTest, AnswersInputAndPaintsWhileItFills) {
  const std::vector<uint8_t> file = LongCard(1);
  const Expected expected = ExpectedTree(file);
  // A small fill budget: the fill takes many turns, with input between them.
  CDiagnosticDlg* dialog = Open(file, 200);
  wxTreeCtrl* tree = dialog->GetTree();
  // Counted in the fixture: the tree may still paint while the test ends.
  tree->Bind(wxEVT_PAINT, [this, dialog](wxPaintEvent& event) {
    if (dialog->IsFilling()) ++m_paintsWhileFilling;
    event.Skip();
  });
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetItemCount() > 0; }));
  wxTreeItemIdValue cookie;
  const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
  wxRect rect;
  ASSERT_TRUE(tree->GetBoundingRect(first, rect, true));
  Click(wxRect(tree->ClientToScreen(rect.GetTopLeft()), rect.GetSize()));
  ASSERT_TRUE(PumpUntil([&] { return tree->GetSelection() == first; })) << "the click was handled";
  EXPECT_TRUE(dialog->IsFilling()) << "while the tree was still filling";
  EXPECT_LT(dialog->GetItemCount(), expected.count);
  EXPECT_TRUE(SaveScreenshot(dialog, "diagnostic_filling"));
  ASSERT_TRUE(Filled(dialog));
  EXPECT_GT(m_paintsWhileFilling, 0);
  EXPECT_EQ(expected.text, ShownTree(tree));
}

TEST_F(DiagnosticDlgTest, ClosingDuringADecodeStopsItAtOnceAndNothingArrivesAfter) {
  struct Case {
    const char* how;
    std::function<void(CDiagnosticDlg*)> close;
  } cases[] = {
      {"close box", [](CDiagnosticDlg* d) { d->Close(); }},
      {"OK button", [](CDiagnosticDlg* d) { Click(d->GetOkButton()->GetScreenRect()); }},
      {"Escape key",
       [](CDiagnosticDlg* d) {
         Click(d->GetTree()->GetScreenRect());  // the keyboard goes to the window under the mouse
         Pump(50);
         wxUIActionSimulator().Char(WXK_ESCAPE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CDiagnosticDlg* dialog = Open(LongCard(20));
    ASSERT_TRUE(PumpUntil([&] { return dialog->GetItemCount() > 0; }));
    // The window takes nothing now: the decode fills the queue and waits
    // for the window, which then closes.
    WaitUntilTheDecodeWaits(dialog);
    c.close(dialog);
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
    EXPECT_FALSE(StructureDecodeRunning()) << "the decode ended with the close";
    EXPECT_FALSE(dialog->IsFilling());
    const std::size_t items = dialog->GetItemCount();
    const std::size_t shown = dialog->GetTree()->GetCount();
    Pump(300);
    EXPECT_EQ(items, dialog->GetItemCount());
    EXPECT_EQ(shown, dialog->GetTree()->GetCount());
  }
}

TEST_F(DiagnosticDlgTest, ReopeningDuringALongDecodeStartsAfresh) {
  CardFileBuilder small;
  small.Add(0x0501, kG1Data, std::vector<uint8_t>{1, 0, 0, 2, 1, 0x00, 0x40, 0x00, 0x02, 0x03});
  small.Add(0x050E, kG1Data, std::vector<uint8_t>{0x60, 0, 0, 0});
  const Expected expectedSmall = ExpectedTree(small.Bytes());

  // Closed during the decode and shown again over another file: the tree
  // starts empty and holds only the new file's items.
  CDiagnosticDlg* dialog = Open(LongCard(20));
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetItemCount() > 0; }));
  dialog->Close();
  m_files.push_back(std::make_unique<std::vector<uint8_t>>(small.Bytes()));
  dialog->SetFileBytes(m_files.back()->data(), m_files.back()->size());
  dialog->Show();
  EXPECT_EQ(0u, dialog->GetItemCount());
  ASSERT_TRUE(Filled(dialog));
  EXPECT_EQ(expectedSmall.text, ShownTree(dialog->GetTree()));

  // A second window opened while the first decodes ends the first decode;
  // the first keeps what it had, the second shows its whole file.
  CDiagnosticDlg* first = Open(LongCard(20));
  ASSERT_TRUE(PumpUntil([&] { return first->GetItemCount() > 0; }));
  CDiagnosticDlg* second = Open(small.Bytes());
  EXPECT_FALSE(first->IsFilling());
  const std::size_t kept = first->GetTree()->GetCount();
  ASSERT_TRUE(Filled(second));
  Pump(100);
  EXPECT_EQ(kept, first->GetTree()->GetCount()) << "no stray item in the first window";
  EXPECT_EQ(expectedSmall.text, ShownTree(second->GetTree()));
}

TEST_F(DiagnosticDlgTest, CardChecksShowTheirMessageWhileTheWalkWaits) {
  CardFileBuilder noAppId;
  noAppId.Add(0x050E, kG1Data, std::vector<uint8_t>{0x60, 0, 0, 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int message;
    DecodeWalkResult result;
  } cases[] = {
      {"company card", LongCard(0, 2), 583, DecodeWalkResult::Refused},
      {"newer card format", LongCard(0, 1, 3, 0), 581, DecodeWalkResult::Refused},
      {"later minor version", LongCard(1, 1, 2, 3), 582, DecodeWalkResult::Completed},
      {"no application identification", noAppId.Bytes(), 585, DecodeWalkResult::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageHook hook;
    CDiagnosticDlg* dialog = Open(c.file);
    ASSERT_TRUE(Filled(dialog));
    ASSERT_EQ(1u, hook.messages.size());
    // The box breaks a long line where the text has a blank.
    EXPECT_EQ(platform::ui::WrapMessageText(g_TextTable.GetText(c.message)), hook.messages[0]);
    EXPECT_EQ(g_TextTable.GetText(580), hook.captions[0]);
    EXPECT_EQ(c.result, dialog->GetResult());
    if (c.result == DecodeWalkResult::Refused)
      EXPECT_EQ(0u, dialog->GetTree()->GetCount());
    else
      EXPECT_EQ(ExpectedTree(c.file).text, ShownTree(dialog->GetTree()));
  }
}

TEST_F(DiagnosticDlgTest, ACompanyCardShowsItsMessageUntilTheUserAnswers) {
  const ScopedWindowManager manager;
  MessageHook hook;
  CDiagnosticDlg* dialog = nullptr;
  bool shot = false;
  bool waitedForTheAnswer = false;
  wxTimer answer;
  answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Runs inside the message box's own loop: the walk waits meanwhile.
    waitedForTheAnswer = dialog->GetSink().DecodeWaiting() && StructureDecodeRunning();
    wxRect around = dialog->GetScreenRect();
    around.Inflate(dialog->FromDIP(40), dialog->FromDIP(40));
    shot = SaveScreenRect(around.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize())),
                          ScreenshotPath("diagnostic_company_card_message"));
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
  });
  hook.onEnter = [&](wxMessageDialogBase*) {
    answer.StartOnce(500);
    return wxID_NONE;  // shown for real
  };
  dialog = Open(LongCard(0, 2));
  ASSERT_TRUE(Filled(dialog, 30000));
  EXPECT_TRUE(shot);
  EXPECT_TRUE(waitedForTheAnswer);
  EXPECT_EQ(DecodeWalkResult::Refused, dialog->GetResult());
  EXPECT_EQ(std::vector<std::string>{g_TextTable.GetText(583)}, hook.messages);
  EXPECT_EQ(0u, dialog->GetTree()->GetCount());
}

TEST_F(DiagnosticDlgTest, ClosingWhileAMessageWaitsEndsTheDecode) {
  MessageHook hook;
  CDiagnosticDlg* dialog = nullptr;
  hook.onEnter = [&](wxMessageDialogBase*) {
    dialog->Close();  // the window goes while its message is about to show
    EXPECT_FALSE(StructureDecodeRunning());
    return wxID_OK;
  };
  dialog = Open(LongCard(1, 1, 2, 3));
  ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
  Pump(200);
  EXPECT_EQ(1u, hook.messages.size());
  EXPECT_EQ(0u, dialog->GetTree()->GetCount()) << "nothing of the walk after the message";
  EXPECT_FALSE(StructureDecodeRunning());
}

// A card cut to 300 bytes: the error is a line of the top level, seen with
// nothing opened, and the cut element gives both its lengths.
TEST_F(DiagnosticDlgTest, ATruncatedCardShowsItsErrorAtTheTopLevel) {
  std::vector<uint8_t> file = SampleFile("card-gen1-a");
  if (file.empty()) GTEST_SKIP() << "sample records not found";
  file.resize(300);
  CDiagnosticDlg* dialog = Open(file);
  ASSERT_TRUE(Filled(dialog));
  EXPECT_EQ(DecodeWalkResult::Failed, dialog->GetResult());
  const std::vector<std::string> top = ShownTop(dialog->GetTree());
  ASSERT_GE(top.size(), 2u);
  EXPECT_EQ(top.back().rfind("Error element ", 0), 0u) << top.back();
  EXPECT_NE(top.back().find("beyond the end of the file"), std::string::npos) << top.back();
  const std::string& cut = top[top.size() - 2];
  EXPECT_NE(cut.find(" bytes, cut)"), std::string::npos) << cut;
  dialog->SetSize(dialog->FromDIP(wxSize(720, 480)));
  dialog->Layout();
  Pump(200);
  EXPECT_TRUE(SaveScreenshot(dialog, "diagnostics_truncated_card"));
}

// What the decode does not know or cannot read whole stands in the tree,
// read from it as the user reads it: a card element with a file identifier
// no table has (faults data renamed 0599) as an unknown element with its
// identifier and length, and a vehicle unit's detailed speed cut in the
// middle with the bytes it has and those its counts call for. The window
// opens wide enough for every line of the top level, its error line too.
TEST_F(DiagnosticDlgTest, UnknownElementsAndCutBlocksAreShownWithTheirLengths) {
  std::vector<uint8_t> card = SampleFile("card-gen1-a");
  const std::vector<VuSampleBlock> blocks = LoadVuSampleBlocks(SampleFolder("vu-gen1-a"));
  if (card.empty() || blocks.empty()) GTEST_SKIP() << "sample records not found";
  // The faults element's header: the one whose element ends where the
  // faults end.
  const std::size_t faultsEnd = CardElementEnd(card, 0x0503);
  std::size_t at = 0;
  while (at + 5 <= card.size() && at + 5 + (std::size_t{card[at + 3]} << 8 | card[at + 4]) != faultsEnd)
    at += 5 + (std::size_t{card[at + 3]} << 8 | card[at + 4]);
  ASSERT_EQ(card[at + 1], 0x03);
  card[at + 1] = 0x99;
  const unsigned faultsLength = static_cast<unsigned>(faultsEnd - at - 5);

  VuFileBuilder unit;
  std::size_t speedStart = 0, speedLength = 0;
  for (const VuSampleBlock& b : blocks) {
    if (b.trtp == 0x04) {
      speedStart = unit.Data().size() + 2;
      speedLength = b.data.size();
    }
    unit.Block(b.trtp, b.data);
    if (b.trtp == 0x04) break;
  }
  ASSERT_GT(speedLength, 100u);
  std::vector<uint8_t> cutUnit = unit.Data();
  cutUnit.resize(speedStart + speedLength / 2);
  const unsigned present = static_cast<unsigned>(speedLength / 2);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::string> lines;  // top-level lines that must stand in the tree
    const char* last;                // the tree's last top-level line
  };
  const Case cases[] = {
      {"unknown_card_element",
       card,
       {"Unknown element 0599, appendix 0 (" + std::to_string(faultsLength) + " bytes)"},
       "Read complete"},
      {"cut_vu_block",
       cutUnit,
       {"Detailed Speed (" + std::to_string(present) + " of " + std::to_string(speedLength) + " bytes, cut)"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDiagnosticDlg* dialog = Open(c.file);
    ASSERT_TRUE(Filled(dialog));
    const std::vector<std::string> top = ShownTop(dialog->GetTree());
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(top.begin(), top.end(), line), top.end()) << line;
    ASSERT_FALSE(top.empty());
    if (c.last) {
      // The sample's daily records that run back in time are named after it.
      EXPECT_EQ(top.back().rfind(c.last, 0), 0u) << top.back();
    } else {
      EXPECT_EQ(top.back(), "Error block Detailed Speed length " + std::to_string(speedLength) +
                                " beyond the end of the file (" + std::to_string(present) + " bytes there)");
    }
    // Every top-level line fits the tree as it opens.
    Pump(300);
    wxTreeCtrl* tree = dialog->GetTree();
    for (const std::string& line : top)
      EXPECT_LE(tree->GetTextExtent(wxString::FromUTF8(line)).x + static_cast<int>(tree->GetIndent()),
                tree->GetClientSize().x)
          << line;
    EXPECT_TRUE(SaveScreenshot(dialog, std::string("diagnostics_first_size_") + c.name));
    dialog->Destroy();
    m_dialogs.pop_back();
    Pump(100);
  }
}

TEST_F(DiagnosticDlgTest, OpensModallyForAFileAndReturnsWhenClosed) {
  std::vector<uint8_t> file = SampleFile("card-gen1-a");
  if (file.empty()) GTEST_SKIP() << "sample records not found";
  const TempFolder folder;
  const std::string path = folder.WriteFile("diagnostic_open.ddd", std::string(file.begin(), file.end()));
  bool closed = false;
  std::size_t count = 0;
  wxTheApp->CallAfter([&] {
    // Inside the window's modal loop.
    CDiagnosticDlg* shown = nullptr;
    PumpUntil([&] {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<CDiagnosticDlg*>(w); d && d->IsShown()) shown = d;
      return shown && !shown->IsFilling();
    });
    ASSERT_NE(nullptr, shown);
    EXPECT_TRUE(shown->IsModal());
    count = shown->GetItemCount();
    Click(shown->GetOkButton()->GetScreenRect());
    closed = true;
  });
  EXPECT_TRUE(ShowFileDiagnosticsFile(nullptr, path));
  EXPECT_TRUE(closed);
  EXPECT_EQ(ExpectedTree(file).count, count);
  EXPECT_FALSE(ShowFileDiagnosticsFile(nullptr, path + ".missing"));
}

}  // namespace
