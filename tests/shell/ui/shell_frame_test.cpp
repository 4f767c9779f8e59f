// The program's main frame: its menus, toolbar and commands, hiding to the
// tray and closing, the messages of a second start, the workers and the
// shut-down that waits for them, arrived volumes and dropped files.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>
#include <wx/statbmp.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "core/layout.h"
#include "core/text_table.h"
#include "core/ui/file_dialog.h"
#include "core/ui/message_box.h"
#include "download/ui/harlox_dlg.h"
#include "platform/ini.h"
#include "platform/ui_message_box.h"
#include "platform/ui_thread.h"
#include "resources/resource_ids.h"
#include "store/folder_picker.h"
#include "store/mail_result.h"
#include "store/ui/pomrick_dialog.h"
#include "store/ui/retry_dlg.h"
#include "store/ui/transfer_wizard.h"
#include "support/ui/window_manager.h"
#include "tests/shell/ui/shell_test_frame.h"
#include "tests/shell/ui/trayer.h"
#include "tests/store/store_fixture.h"
#include "tests/support/stub_program.h"
#include "tests/support/temp_folder.h"
#include "tests/viewer/ui/gtk_dialog_input.h"

using namespace kestrum::testing;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

std::string Text(int n) { return g_TextTable.GetText(n); }

std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

void WriteBytes(const std::string& path, const storetest::Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SetGeneral(const std::string& key, int value) {
  platform::ini::WriteInt("GENERAL", key, value, g_SettingsFile);
}

// The menu bar's and toolbar's states as the update handlers leave them.
bool MenuEnabled(wxFrame* frame, int id) {
  frame->GetMenuBar()->UpdateMenus();
  return frame->GetMenuBar()->IsEnabled(WxId(id));
}

TEST_F(ShellFrameTest, MenusToolbarAndCommandsFollowTheTable) {
  MakeFrame();
  frame->OpenNavigator();
  frame->ShowAtStartUp(false);
  Pump(300);
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), Text(590));
  EXPECT_EQ(bar->GetMenuLabel(2).utf8_string(), Text(593));
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Kestrum downloader");
  ASSERT_NE(frame->Navigator(), nullptr);

  // Each command as its rule says: an empty store has no file to report on,
  // the card reader monitor has no reader, and while the frame is busy
  // with store work no second store command starts.
  struct Row {
    int id;
    bool enabled;
    bool whileBusy;
  } rows[] = {
      {ID_READ_CARD, false, false},        {ID_READ_VU_FILES, true, true}, {ID_CONNECT_VU, true, true},
      {ID_REPORTS, false, false},          {ID_BACKUP, true, false},       {ID_SEND_FILES, true, false},
      {ID_IMPORT_FOLDERS, true, false},    {ID_IMPORT_FILES, true, false}, {ID_IMPORT_OTHER, true, false},
      {ID_FILE_DIAGNOSTICS, false, false}, {ID_USER_GUIDE, true, true},    {ID_VIEW_TOOLBAR, true, true},
      {ID_VIEW_STATUS_BAR, true, true},    {ID_EXIT, true, true},
  };
  for (const bool busy : {false, true}) {
    frame->m_bBusy = busy;
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (const Row& row : rows) {
      const bool enabled = busy ? row.whileBusy : row.enabled;
      EXPECT_EQ(MenuEnabled(frame.get(), row.id), enabled) << row.id << (busy ? " busy" : "");
      if (wxToolBarToolBase* tool = frame->TextToolBar()->FindById(WxId(row.id))) {
        EXPECT_EQ(tool->IsEnabled(), enabled) << "button " << row.id << (busy ? " busy" : "");
      }
    }
  }
  frame->m_bBusy = false;
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_TRUE(bar->IsChecked(WxId(ID_VIEW_TOOLBAR)));
  EXPECT_TRUE(bar->IsChecked(WxId(ID_VIEW_STATUS_BAR)));

  // The toolbar: seven buttons and a separator, labelled from the text table.
  wxToolBar* tools = frame->TextToolBar();
  ASSERT_EQ(tools->GetToolsCount(), 8u);
  EXPECT_EQ(tools->FindById(WxId(ID_READ_CARD))->GetLabel().utf8_string(), Text(102));
  EXPECT_EQ(tools->FindById(WxId(ID_USER_GUIDE))->GetLabel().utf8_string(), Text(301));
  EXPECT_TRUE(tools->FindById(WxId(ID_READ_CARD))->GetNormalBitmap().IsOk());
  // Each button's tool tip is its command's own text.
  EXPECT_EQ(tools->FindById(WxId(ID_READ_CARD))->GetShortHelp().utf8_string(),
            g_TextTable.GetText(ID_READ_CARD));
  EXPECT_FALSE(tools->FindById(WxId(ID_BACKUP))->GetShortHelp().empty());
  EXPECT_TRUE(SaveScreenshot(frame.get(), "shell_main_window"));

  // "Read Card" follows the card reader monitor.
  host->cardReadable = true;
  EXPECT_TRUE(MenuEnabled(frame.get(), ID_READ_CARD));
  wxCommandEvent read(wxEVT_MENU, WxId(ID_READ_CARD));
  frame->ProcessWindowEvent(read);
  EXPECT_EQ(host->cardReads, 1);
  host->cardReadable = false;

  // A disabled command does nothing even when it arrives.
  frame->m_bBusy = true;
  wxCommandEvent backup(wxEVT_MENU, WxId(ID_BACKUP));
  frame->ProcessWindowEvent(backup);
  EXPECT_FALSE(frame->IsBackupRunning());
  frame->m_bBusy = false;

  // View > Toolbar hides and shows the toolbar.
  wxCommandEvent toggle(wxEVT_MENU, WxId(ID_VIEW_TOOLBAR));
  frame->ProcessWindowEvent(toggle);
  EXPECT_FALSE(tools->IsShown());
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  bar->UpdateMenus();
  EXPECT_FALSE(bar->IsChecked(WxId(ID_VIEW_TOOLBAR)));
  frame->ProcessWindowEvent(toggle);
  EXPECT_TRUE(tools->IsShown());

  // The window cannot be made smaller than 400 x 300.
  frame->SetSize(100, 100);
  Pump(100);
  EXPECT_GE(frame->GetSize().GetWidth(), 400);
  EXPECT_GE(frame->GetSize().GetHeight(), 300);
}

TEST_F(ShellFrameTest, TheWindowGoesWhereItWasLeft) {
  WriteWindowPlacement("NAVWND", {60, 70, 700, 500, WindowState::Normal});
  MakeFrame();
  frame->ShowAtStartUp(false);
  Pump(300);
  EXPECT_EQ(frame->GetSize(), wxSize(700, 500));
  frame->SetSize(90, 80, 640, 480);
  Pump(200);
  frame->OnExit();
  const WindowPlacement saved = ReadWindowPlacement("NAVWND");
  EXPECT_EQ(saved.width, 640);
  EXPECT_EQ(saved.height, 480);
}

TEST_F(ShellFrameTest, TheMenusAsTheUserOpensThem) {
  MakeFrame();
  frame->OpenNavigator();
  frame->ShowAtStartUp(false);
  frame->SetSize(40, 40, 820, 560);
  Pump(300);
  wxUIActionSimulator sim;
  sim.MouseMove(frame->GetScreenPosition() + wxPoint(400, 300));
  frame->Raise();
  frame->SetFocus();
  Pump(200);
  // F10 opens the first menu; the arrow keys walk along the bar.
  sim.Char(WXK_F10);
  Pump(500);
  const wxRect area(frame->GetScreenPosition(), wxSize(820, 560));
  EXPECT_TRUE(SaveScreenRect(area, ScreenshotPath("shell_menu_file")));
  for (const char* name : {"shell_menu_view", "shell_menu_help"}) {
    sim.Char(WXK_RIGHT);
    Pump(400);
    EXPECT_TRUE(SaveScreenRect(area, ScreenshotPath(name)));
  }
  sim.Char(WXK_ESCAPE);
  sim.Char(WXK_ESCAPE);
  Pump(300);
}

TEST_F(ShellFrameTest, WithoutATrayTheWindowNeverHides) {
  ASSERT_FALSE(wxTaskBarIcon::IsAvailable());
  MakeFrame();
  frame->ShowAtStartUp(true);  // "-TRAY", but there is no tray to live in
  Pump(200);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_FALSE(frame->m_bInTray.load());
  frame->OnTrayShowHide();
  EXPECT_TRUE(frame->IsShown()) << "it could never be brought back";
  // StartWithWin would send it to the tray: without one, closing ends the program.
  SetGeneral("StartWithWin", 1);
  frame->Close();
  Pump(100);
  EXPECT_TRUE(FrameExited());
  EXPECT_EQ(host->cardStops, 1);
}

TEST_F(ShellFrameTest, WithATrayItHidesThereAndComesBack) {
  Trayer tray;
  ASSERT_TRUE(tray.Start());
  MakeFrame();
  frame->ShowAtStartUp(true);
  Pump(200);
  EXPECT_FALSE(frame->IsShown()) << "started to the tray";
  EXPECT_TRUE(frame->m_bInTray.load());
  EXPECT_TRUE(PumpUntil([] { return TrayHoldsIconOf(OwnWindowClass()); }));

  // A second start's "show yourself".
  CRegisteredMessageEvent show(EVT_KESTRUM_SHOW);
  frame->ProcessWindowEvent(show);
  Pump(200);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_FALSE(frame->m_bInTray.load());

  // Show/Hide from the tray's menu, the display windows with it. (Each step
  // is let through before the next: the toolkit reports a window shown when
  // its late map arrives after a quick hide.)
  wxCommandEvent showHide(wxEVT_MENU, WxId(ID_TRAY_SHOW_HIDE));
  frame->ProcessWindowEvent(showHide);
  Pump(200);
  EXPECT_FALSE(frame->IsShown());
  frame->ProcessWindowEvent(showHide);
  Pump(200);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(host->displayHidden, (std::vector<bool>{false, true, false}));

  // Closing with StartWithWin hides it; the program goes on.
  SetGeneral("StartWithWin", 1);
  frame->Close();
  Pump(100);
  EXPECT_FALSE(FrameExited());
  EXPECT_FALSE(frame->IsShown());
  EXPECT_TRUE(frame->m_bInTray.load());
  // Without it, closing ends the program.
  SetGeneral("StartWithWin", 0);
  frame->ProcessWindowEvent(showHide);
  Pump(200);
  frame->Close();
  Pump(100);
  EXPECT_TRUE(FrameExited());
}

TEST_F(ShellFrameTest, ReallyCloseEndsTheProgramEvenWhereClosingWouldHide) {
  Trayer tray;
  ASSERT_TRUE(tray.Start());
  MakeFrame();
  frame->ShowAtStartUp(false);
  SetGeneral("StartWithWin", 1);
  CRegisteredMessageEvent open(EVT_KESTRUM_OPEN_FILE);
  open.text = "/home/ann/a.ddd";
  frame->ProcessWindowEvent(open);
  EXPECT_EQ(host->documents, (std::vector<std::string>{"/home/ann/a.ddd"}));
  CRegisteredMessageEvent close(EVT_KESTRUM_REALLY_CLOSE);
  frame->ProcessWindowEvent(close);
  EXPECT_TRUE(FrameExited());
}

// The program closes (-STOP, the close box) while a dialog of the desktop's
// toolkit is open, each running a loop of its own: the dialog ends as its
// Cancel ends it, at once, and the frame goes.
TEST_F(ShellFrameTest, ClosingEndsEveryToolkitDialogAtOnce) {
  struct Case {
    const char* what;
    const char* gtkType;
    std::function<void(wxWindow*)> run;
  };
  const Case cases[] = {
      {"file chooser", "GtkFileChooserDialog",
       [](wxWindow* parent) {
         CExtendedFileDialog dialog(true, "ddd", wxString(), wxFD_FILE_MUST_EXIST, "*.ddd|*.ddd", parent);
         EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
       }},
      {"print dialog", "GtkPrintUnixDialog",
       [](wxWindow* parent) {
         wxPrintDialogData data;
         wxPrintDialog dialog(parent, &data);
         EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
       }},
      {"page setup", "GtkPageSetupUnixDialog",
       [](wxWindow* parent) {
         wxPageSetupDialogData data;
         wxPageSetupDialog dialog(parent, &data);
         EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
       }},
      {"toolkit message box", "GtkMessageDialog",
       [](wxWindow*) {
         EXPECT_EQ(mainframe::ShowMessage("a box of no kind", MessageButtons::OkCancel, MessageIcon::None),
                   MessageAnswer::Cancel);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFrame();
    frame->realBoxes = true;
    frame->ShowAtStartUp(false);
    Pump(200);
    bool seen = false;
    std::chrono::steady_clock::time_point asked;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (FindGtkTopLevel(c.gtkType) == nullptr) return;
      seen = true;
      closer.Stop();
      SaveScreenRect(wxRect(), ScreenshotPath(std::string("close_with_") + c.gtkType));
      asked = std::chrono::steady_clock::now();
      CRegisteredMessageEvent close(EVT_KESTRUM_REALLY_CLOSE);
      frame->ProcessWindowEvent(close);
    });
    closer.Start(200);
    c.run(frame.get());
    closer.Stop();
    EXPECT_TRUE(seen) << "the dialog was not seen";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_TRUE(PumpUntil([&] { return frame.get() == nullptr; }, 5000)) << "the frame stays";
  }
}

// ---- workers ------------------------------------------------------------------------

// A folder browser for the store's backup that holds the worker until released.
struct HeldBrowser {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  std::function<void()> whileHeld;
  HeldBrowser() {
    CFolderPicker::SetBrowser([this](const std::string&, int, std::string&) {
      ++calls;
      released.wait();
      if (whileHeld) whileHeld();
      return false;
    });
  }
  ~HeldBrowser() { CFolderPicker::SetBrowser(nullptr); }
};

TEST_F(ShellFrameTest, ABackupNeverStartsTwiceAndExitWaitsForItAtMostFiveSeconds) {
  MakeFrame();
  HeldBrowser browser;
  ASSERT_TRUE(frame->StartBackupThread(""));  // it asks where to and is held there
  ASSERT_TRUE(PumpUntil([&] { return browser.calls.load() == 1; }));
  EXPECT_TRUE(frame->IsBackupRunning());
  EXPECT_FALSE(frame->StartBackupThread("")) << "one backup at a time";
  EXPECT_TRUE(frame->m_bBusy.load());

  // Shut-down waits, then leaves the worker to end by itself and says so.
  EXPECT_EQ(frame->StopWorkers(), 1);
  EXPECT_TRUE(host->abandoned);
  EXPECT_TRUE(frame->m_bClosing.load());
  browser.release.set_value();
  EXPECT_TRUE(PumpUntil([&] { return !frame->IsBackupRunning(); }));
  EXPECT_EQ(browser.calls.load(), 1) << "no second worker ever started";
}

TEST_F(ShellFrameTest, AWorkerWaitingForTheWindowsIsServedWhileShutDownWaits) {
  MakeFrame();
  HeldBrowser browser;
  std::atomic<bool> served{false};
  // The worker calls into the user-interface thread at the moment shut-down
  // begins to wait for it.
  browser.whileHeld = [&] { platform::ui::RunOnUi([&] { served = true; }); };
  ASSERT_TRUE(frame->StartBackupThread(""));
  ASSERT_TRUE(PumpUntil([&] { return browser.calls.load() == 1; }));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    browser.release.set_value();
  });
  const int left = frame->StopWorkers();
  releaser.join();
  EXPECT_EQ(left, 0) << "the worker ended because its call was served";
  EXPECT_TRUE(served.load());
  EXPECT_FALSE(host->abandoned);
}

TEST_F(ShellFrameTest, NobodyIsAskedWhileTheProgramCloses) {
  MakeFrame();
  frame->m_bClosing = true;
  MessageAnswer answer = MessageAnswer::Retry;
  std::thread worker([&] {
    answer = mainframe::ShowMessage("copy failed", MessageButtons::RetryCancel, MessageIcon::Warning, false);
  });
  worker.join();
  EXPECT_EQ(answer, MessageAnswer::Cancel);
  EXPECT_TRUE(frame->boxes.empty());
}

// A worker's box whose window thread is too busy to take it up within the
// worker's wait: a question goes unasked (the worker goes on with its
// default), but a box that only tells is still shown once that thread gets
// to it. A stick pulled while the rebuild after its import kept the window's
// thread busy said nothing at all before.
TEST_F(ShellFrameTest, AToldBoxOfAWorkerIsShownEvenWhenTheWindowTakesItUpLate) {
  MakeFrame();
  MessageAnswer told = MessageAnswer::Retry, asked = MessageAnswer::Retry;
  std::thread teller([&] {
    told = mainframe::ShowMessage("the stick was removed", MessageButtons::Ok, MessageIcon::Warning);
  });
  std::thread asker([&] {
    asked = mainframe::ShowMessage("copy failed", MessageButtons::RetryCancel, MessageIcon::Warning, false);
  });
  // The window's thread busy past both waits.
  teller.join();
  asker.join();
  EXPECT_EQ(told, MessageAnswer::Ok);
  EXPECT_EQ(asked, MessageAnswer::Cancel);
  ASSERT_TRUE(PumpUntil([&] { return !frame->boxes.empty(); }));
  Pump(300);
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{"the stick was removed"}));
}

namespace {

// The words of a message box's button for a GTK response (-8 yes, -9 no,
// -6 cancel, -5 OK), in the toolkit's own box or in the generic one that
// boxes with an icon use, without the mnemonic marks; empty when the box
// has no such button.
std::string ButtonWords(wxDialog* box, int response) {
  if (dynamic_cast<wxMessageDialog*>(box) == nullptr) {
    const int id = response == -8   ? wxID_YES
                   : response == -9 ? wxID_NO
                   : response == -6 ? wxID_CANCEL
                                    : wxID_OK;
    auto* button = dynamic_cast<wxButton*>(box->FindWindow(id));
    return button != nullptr && button->IsShown() ? button->GetLabelText().utf8_string() : std::string();
  }
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box->GetHandle()), response);
  if (button == nullptr || !GTK_IS_BUTTON(button)) return {};
  const char* label = gtk_button_get_label(GTK_BUTTON(button));
  std::string words = label ? label : "";
  std::erase(words, '_');
  return words;
}

// Acts on each toolkit box once it is on screen.
class BoxDriver : public wxModalDialogHook {
 public:
  explicit BoxDriver(std::function<void(wxDialog*)> act) : m_act(std::move(act)) { Register(); }
  ~BoxDriver() override { Unregister(); }

 protected:
  int Enter(wxDialog* dialog) override {
    if (dynamic_cast<wxMessageDialogBase*>(dialog) == nullptr) return wxID_NONE;
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [this, dialog, timer](wxTimerEvent&) {
      m_act(dialog);
      wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(500);
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::function<void(wxDialog*)> m_act;
};

}  // namespace

// The box of a copy that failed, made as every other box is: the warning
// icon, buttons that say Retry, Skip and Cancel, each as wide as its words
// (not stretched across the box), Retry the one Enter answers, and each key
// the user presses gives its own answer.
TEST_F(ShellFrameTest, TheCopyFailureBoxSaysRetrySkipAndCancel) {
  // A backup folder's name holds blanks; the path is never broken there.
  const std::string kPath =
      "/media/STICK/Kestrum/Backups/2026-Dec-17 22-40-01/Card/C_JOHN SMITH_26-12-17_224001.esm";
  const std::string wrapped = platform::ui::WrapMessageText(
      g_TextTable.FormatText(1865, std::string("No space left on device"), kPath));
  EXPECT_NE(wrapped.find("\n" + kPath + "\n"), std::string::npos) << wrapped;
  MakeFrame();
  frame->realBoxes = true;
  frame->ShowAtStartUp(false);
  Pump(300);
  struct Case {
    const char* what;
    int key;
    int modifiers;
    MessageAnswer answer;
  };
  const Case cases[] = {
      {"Alt+R", 'R', wxMOD_ALT, MessageAnswer::Retry},
      {"Alt+S", 'S', wxMOD_ALT, MessageAnswer::Skip},
      {"Esc", WXK_ESCAPE, wxMOD_NONE, MessageAnswer::Cancel},
      {"Enter", WXK_RETURN, wxMOD_NONE, MessageAnswer::Retry},
  };
  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The keys of the case before are all up before the next box is there.
    Pump(500);
    std::vector<std::string> words;
    bool generic = false;
    bool icon = false;
    int widest = 0;
    int boxWidth = 0;
    BoxDriver driver([&](wxDialog* box) {
      words = {ButtonWords(box, -8), ButtonWords(box, -9), ButtonWords(box, -6), ButtonWords(box, -5)};
      // The box of the one builder, which draws the icon of its kind.
      generic = dynamic_cast<wxMessageDialog*>(box) == nullptr;
      for (wxWindow* child : box->GetChildren()) {
        icon = icon || (dynamic_cast<wxStaticBitmap*>(child) != nullptr && child->IsShown());
        if (auto* button = dynamic_cast<wxButton*>(child))
          widest = std::max(widest, button->GetSize().GetWidth());
      }
      boxWidth = box->GetClientSize().GetWidth();
      // The box may be wider than the window: the screen's strip it stands on.
      const wxRect window = frame->GetScreenRect();
      if (!pictured)
        pictured = SaveScreenRect(wxRect(0, window.y, wxGetDisplaySize().x, window.height),
                                  ScreenshotPath("copy_failure_box"));
      wxUIActionSimulator sim;
      sim.Char(c.key, c.modifiers);
    });
    const MessageAnswer answer =
        mainframe::ShowMessage(g_TextTable.FormatText(1865, std::string("No space left on device"), kPath),
                               MessageButtons::RetrySkipCancel, MessageIcon::Warning);
    EXPECT_EQ(words, (std::vector<std::string>{"Retry", "Skip", "Cancel", ""}));
    EXPECT_TRUE(generic) << "the toolkit's own box";
    EXPECT_TRUE(icon);
    EXPECT_GT(widest, 0);
    EXPECT_LT(widest * 3, boxWidth) << "a button as wide as a third of the box";
    EXPECT_EQ(answer, c.answer);
  }
}

// The question whether to replace a stored file of the same name by the one
// imported: Enter, pressed as a matter of course, answers No; the stored
// download stays as it was (the other goes in beside it).
TEST_F(ShellFrameTest, EnterAtTheReplaceQuestionKeepsTheStoredFile) {
  MakeFrame();
  frame->realBoxes = true;
  frame->ShowAtStartUp(false);
  Pump(300);
  const std::string stored = GetCardDataDirectory() + "/same.ddd";
  const storetest::Bytes storedBytes(3000, 0x11), otherBytes(3000, 0x22);
  WriteBytes(stored, storedBytes);
  ASSERT_TRUE(host->store.RebuildIndex());
  TempFolder outside;
  const std::string other = outside / "same.ddd";
  WriteBytes(other, otherBytes);
  std::string asked;
  BoxDriver driver([&](wxDialog* box) {
    if (auto* question = dynamic_cast<wxMessageDialogBase*>(box))
      asked = question->GetMessage().utf8_string();
    wxUIActionSimulator().Char(WXK_RETURN);
  });
  StoredFileRecord record;
  host->store.AddFile(other, false, &record, OverwritePolicy::Ask, kQuietNone);
  // The box breaks its lines where it likes.
  std::replace(asked.begin(), asked.end(), '\n', ' ');
  std::string question = g_TextTable.FormatText(184, stored);
  std::replace(question.begin(), question.end(), '\n', ' ');
  EXPECT_EQ(asked, question);
  EXPECT_EQ(storetest::ReadBytes(stored), storedBytes) << "Enter replaced the stored file";
}

// A box of a display window (a failed export, a file without activities)
// belongs to that window: over it, and after OK it is the window the user
// works in again, the main window staying behind it.
TEST_F(ShellFrameTest, AWindowsBoxLeavesThatWindowActive) {
  const ScopedWindowManager manager;
  if (!manager.Running()) GTEST_SKIP() << "openbox is not installed";
  MakeFrame();
  frame->realBoxes = true;
  frame->ShowAtStartUp(false);
  Pump(300);
  auto* display = new wxFrame(nullptr, wxID_ANY, "display window", wxPoint(200, 150), wxSize(600, 400));
  display->Show();
  display->Raise();
  ASSERT_TRUE(PumpUntil([&] { return display->IsActive(); }, 5000));
  void* transientFor = nullptr;
  {
    BoxDriver driver([&](wxDialog* box) {
      transientFor = gtk_window_get_transient_for(GTK_WINDOW(box->GetHandle()));
      SaveScreenRect(wxRect(), ScreenshotPath("box_over_its_window"));
      wxUIActionSimulator sim;
      sim.Char(WXK_RETURN);
    });
    EXPECT_EQ(
        ShowMessageBoxOver(display, "Failed to write data to file", MessageButtons::Ok, MessageIcon::Warning),
        MessageAnswer::Ok);
  }
  EXPECT_EQ(transientFor, display->GetHandle()) << "the box is the display window's";
  EXPECT_TRUE(PumpUntil([&] { return display->IsActive(); }, 3000)) << "the display window is active again";
  Pump(500);
  EXPECT_TRUE(display->IsActive());
  EXPECT_FALSE(frame->IsActive()) << "the main window came to the front";
  display->Destroy();
  Pump(50);
}

TEST_F(ShellFrameTest, TheBackupCommandWithItsSheetAndTheStick) {
  MakeFrame();
  WriteBytes(GetCardDataDirectory() + "/JOHN.esm", storetest::CardFile());
  ASSERT_TRUE(host->store.RebuildIndex());
  const std::string target = root.MakeFolder("target");
  // A folder: the backup runs there.
  frame->OnBackup([&](std::string& folder) {
    folder = target;
    return 11;
  });
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsBackupRunning() && !frame->m_bBusy.load(); }));
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);

  // The stick: not there at first, the retry window asks, then it comes.
  const std::string stick = root.MakeFolder("stick/backup");
  int looks = 0;
  std::vector<std::string> retry;
  StickAccess access;
  access.findFolder = [&](bool backup) {
    EXPECT_TRUE(backup);
    return ++looks >= 3 ? stick : std::string();
  };
  access.showRetry = [&](bool) { retry.push_back("shown"); };
  access.hideRetry = [&] { retry.push_back("hidden"); };
  access.retryCancelled = [] { return false; };
  frame->SetStickAccess(access);
  frame->OnBackup([](std::string&) { return 12; });
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsBackupRunning() && !frame->m_bBusy.load(); }));
  EXPECT_EQ(retry, (std::vector<std::string>{"shown", "hidden"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(stick), fs::directory_iterator()), 1);

  // Cancelled in the retry window: nothing runs and the commands come back.
  access.findFolder = [](bool) { return std::string(); };
  access.retryCancelled = [] { return true; };
  frame->SetStickAccess(access);
  frame->OnBackup([](std::string&) { return 12; });
  EXPECT_FALSE(frame->IsBackupRunning());
  EXPECT_FALSE(frame->m_bBusy.load());
  // A sheet that was cancelled: nothing at all.
  frame->OnBackup([](std::string&) { return 2; });
  EXPECT_FALSE(frame->IsBackupRunning());
  EXPECT_FALSE(frame->m_bBusy.load());
}

TEST_F(ShellFrameTest, TheOtherWindowsOpenFromTheirCommands) {
  WriteBytes(GetCardDataDirectory() + "/JOHN.esm", storetest::CardFile());
  ASSERT_TRUE(host->store.RebuildIndex());
  MakeFrame();
  frame->OpenNavigator();
  frame->InitStickWatch();
  frame->CreateRetryDialog();
  frame->ShowAtStartUp(false);
  Pump(300);
  // The stick's prompt takes arrived volumes first; the retry window waits
  // hidden until a backup or a copy asks for the stick.
  ASSERT_NE(frame->StickDialog(), nullptr);
  EXPECT_TRUE(frame->StickDialog()->IsRegistered());
  ASSERT_NE(frame->RetryDialog(), nullptr);
  EXPECT_FALSE(frame->RetryDialog()->IsShown());

  // Connect to VU: the dialog comes (without the cable's library the box
  // says so) and the command waits until it is hidden again.
  EXPECT_TRUE(MenuEnabled(frame.get(), ID_CONNECT_VU));
  wxCommandEvent connect(wxEVT_MENU, WxId(ID_CONNECT_VU));
  frame->ProcessWindowEvent(connect);
  Pump(300);
  ASSERT_NE(frame->VuDialog(), nullptr);
  EXPECT_TRUE(frame->VuDialog()->IsShown());
  EXPECT_FALSE(MenuEnabled(frame.get(), ID_CONNECT_VU));
  CHarloxDlg* dialog = frame->VuDialog();
  dialog->ShowDialog(false);
  EXPECT_TRUE(MenuEnabled(frame.get(), ID_CONNECT_VU));
  frame->ProcessWindowEvent(connect);
  EXPECT_EQ(frame->VuDialog(), dialog) << "one dialog for the frame's life";
  dialog->ShowDialog(false);

  // Send Files: the navigator's figures go to the send wizard; cancelled,
  // it leaves the commands enabled again.
  std::string caption;
  frame->CallAfter([&caption] {
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* sheet = dynamic_cast<CTransferPropertySheet*>(window); sheet != nullptr && sheet->IsModal()) {
        caption = sheet->GetTitle().utf8_string();
        EXPECT_TRUE(SaveScreenshot(sheet, "shell_send_files_wizard"));
        wxCommandEvent cancel(wxEVT_BUTTON, sheet->CancelButton()->GetId());
        cancel.SetEventObject(sheet->CancelButton());
        sheet->CancelButton()->ProcessWindowEvent(cancel);
      }
    }
  });
  wxCommandEvent send(wxEVT_MENU, WxId(ID_SEND_FILES));
  frame->ProcessWindowEvent(send);
  EXPECT_EQ(caption, Text(1900));
  EXPECT_FALSE(frame->m_bBusy.load());
  EXPECT_FALSE(frame->IsTransferRunning());
  EXPECT_FALSE(frame->IsMailRunning());
}

TEST_F(ShellFrameTest, TheMailWorkerMarksTheFilesSentOnlyOnceTheMailHasGone) {
  MakeFrame();
  WriteBytes(GetCardDataDirectory() + "/JOHN.esm", storetest::CardFile());
  WriteBytes(GetCardDataDirectory() + "/ANN.esm", storetest::CardFile({"ANN", "ANN", "D1234567000002"}));
  ASSERT_TRUE(host->store.RebuildIndex());
  std::vector<int32_t> ids;
  for (const StoredFileRecord& r : host->store.CopyRecords()) ids.push_back(r.m_nId);
  ASSERT_EQ(ids.size(), 2u);

  // A failed send: the message, and nothing marked.
  MailJob failing;
  failing.send = [] { return kMailErrorConnect; };
  failing.sendList = ids;
  ASSERT_TRUE(frame->StartMailThread(failing));
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsMailRunning(); }));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{Text(986)}));
  for (int32_t id : ids) EXPECT_FALSE(host->store.GetRecordCopy(id)->m_bSent);

  // Sent: each file of the list once (the first is named twice), action 1.
  frame->boxes.clear();
  MailJob sending;
  sending.send = [] { return 0u; };
  sending.sendList = {ids[0], ids[1], ids[0]};
  ASSERT_TRUE(frame->StartMailThread(sending));
  EXPECT_FALSE(frame->StartMailThread(sending)) << "one mail at a time";
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsMailRunning(); }));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{"2 files sent successfully"})) << "two files, not one";
  for (int32_t id : ids) {
    EXPECT_TRUE(host->store.GetRecordCopy(id)->m_bSent);
    EXPECT_EQ(host->store.GetSendAction(id, 0), 1);
  }
  EXPECT_FALSE(frame->m_bBusy.load());

  // One file: the text of one.
  frame->boxes.clear();
  sending.sendList = {ids[0]};
  ASSERT_TRUE(frame->StartMailThread(sending));
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsMailRunning(); }));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{Text(982)}));

  // A failure shows its cause.
  frame->boxes.clear();
  frame->icons.clear();
  failing.send = [] { return MailOutcome(kMailErrorConnectionLost, "the server closed the connection"); };
  ASSERT_TRUE(frame->StartMailThread(failing));
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsMailRunning(); }));
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{"Error sending email (the connection to the server was "
                                                    "lost: the server closed the connection)"}));
  EXPECT_EQ(frame->icons, std::vector<MessageIcon>{MessageIcon::Error});

  // The user's own cancel is told as information, not as an error.
  frame->boxes.clear();
  frame->icons.clear();
  failing.send = [] { return kMailErrorCancelled; };
  ASSERT_TRUE(frame->StartMailThread(failing));
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsMailRunning(); }));
  EXPECT_EQ(frame->boxes, std::vector<std::string>{Text(988)});
  EXPECT_EQ(frame->icons, std::vector<MessageIcon>{MessageIcon::Information});
}

// The desktop's mail program (a stand-in xdg-email first on PATH) only opens
// its window: the user may still discard the mail, so nothing is marked sent.
TEST_F(ShellFrameTest, TheMailProgramPathMarksNothingSent) {
  MakeFrame();
  WriteBytes(GetCardDataDirectory() + "/JOHN.esm", storetest::CardFile());
  ASSERT_TRUE(host->store.RebuildIndex());
  const std::vector<StoredFileRecord> records = host->store.CopyRecords();
  ASSERT_EQ(records.size(), 1u);
  TempFolder bin;
  ScopedEnv path("PATH", bin.Path() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
  StubProgram xdg(bin.Path(), "xdg-email");
  MailFields mail;
  mail.to = "boss@fleet.example";
  mail.subject = "Files";
  mail.useMapi = true;
  MailJob job;
  job.smtp = false;
  job.sendList = {records[0].m_nId};
  const std::vector<std::string> attachments = AttachmentPaths(records);
  job.send = [mail, attachments] { return SendPreparedMail(mail, attachments, nullptr); };
  ASSERT_TRUE(frame->StartMailThread(job));
  ASSERT_TRUE(PumpUntil([&] { return !frame->IsMailRunning(); }));
  ASSERT_EQ(xdg.Runs().size(), 1u) << "the mail program was handed the mail";
  EXPECT_TRUE(frame->boxes.empty());
  host->store.Refresh();
  EXPECT_FALSE(host->store.GetRecordCopy(records[0].m_nId)->m_bSent);
  EXPECT_EQ(host->store.GetMetaInt(records[0].m_nId, "Sent", 0), 0);
}

// ---- arrived volumes and dropped files -------------------------------------------------

TEST_F(ShellFrameTest, AnArrivedVolumeWithVehicleUnitFoldersIsImported) {
  MakeFrame();
  TempFolder volume;
  WriteBytes(volume / "digidown/VU/first.ddd", storetest::VuFile({"AB-123"}));
  WriteBytes(volume / "download/second.DDD", storetest::VuFile({"CD-456", "VIN0000TEST00002"}));
  WriteBytes(volume / "elsewhere/third.ddd", storetest::VuFile({"EF-789", "VIN0000TEST00003"}));
  EXPECT_EQ(frame->OnDeviceChange(volume.Path()), 2u);
  EXPECT_EQ(FilesIn(GetVUDataDirectory()), 2u);
  EXPECT_TRUE(fs::exists(volume / "digidown/VU/first.ddd")) << "kept without AUTODELETE";
  EXPECT_EQ(frame->LastStatusMessage(), Text(1051) + " " + g_TextTable.FormatText(1055, 2u));

  // The folders of [VU] VUFolder0, ... are searched too; AUTODELETE removes
  // what was imported.
  platform::ini::WriteString("VU", "VUFolder0", "\\fleet\\units", g_SettingsFile);
  platform::ini::WriteInt("VU", "AUTODELETE", 1, g_SettingsFile);
  TempFolder second;
  WriteBytes(second / "fleet/units/fourth.ddd", storetest::VuFile({"GH-012", "VIN0000TEST00004"}));
  EXPECT_EQ(frame->OnDeviceChange(second.Path()), 1u);
  EXPECT_FALSE(fs::exists(second / "fleet/units/fourth.ddd"));

  // A volume the USB stick feature claims is left to it.
  std::vector<std::string> claimed;
  frame->SetVolumeArrivalHandler([&](const std::string& mount) {
    claimed.push_back(mount);
    return true;
  });
  TempFolder third;
  WriteBytes(third / "digidown/VU/fifth.ddd", storetest::VuFile({"IJ-345", "VIN0000TEST00005"}));
  EXPECT_EQ(frame->OnDeviceChange(third.Path()), 0u);
  EXPECT_EQ(claimed, (std::vector<std::string>{third.Path()}));
  frame->SetVolumeArrivalHandler(nullptr);

  // AUTOREAD 0: volumes are not searched.
  platform::ini::WriteInt("VU", "AUTOREAD", 0, g_SettingsFile);
  EXPECT_EQ(frame->OnDeviceChange(third.Path()), 0u);
  EXPECT_TRUE(fs::exists(third / "digidown/VU/fifth.ddd"));
  EXPECT_EQ(FilesIn(GetVUDataDirectory()), 3u);
}

TEST_F(ShellFrameTest, DroppedFilesAreImportedAfterTheQuestion) {
  MakeFrame();
  TempFolder outside;
  WriteBytes(outside / "a.esm", storetest::CardFile());
  WriteBytes(outside / "b.esm", storetest::CardFile({"ANN", "ANN", "D1234567000002"}));
  WriteBytes(outside / "c.ddd", storetest::VuFile());

  // No: nothing.
  frame->answers = {MessageAnswer::No};
  frame->OnDropFiles({outside / "a.esm"});
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{Text(830)}));
  EXPECT_EQ(FilesIn(GetCardDataDirectory()), 0u);

  // Three files: one question with the count, then each imported; none shown.
  frame->boxes.clear();
  frame->answers = {MessageAnswer::Yes};
  frame->OnDropFiles({outside / "a.esm", outside / "b.esm", outside / "c.ddd"});
  EXPECT_EQ(frame->boxes, (std::vector<std::string>{g_TextTable.FormatText(831, 3u)}));
  EXPECT_EQ(FilesIn(GetCardDataDirectory()) + FilesIn(GetVUDataDirectory()), 3u);
  EXPECT_TRUE(host->displayed.empty());

  // One file: imported and shown from the store.
  WriteBytes(outside / "d.esm", storetest::CardFile({"BO", "BO", "D1234567000003"}));
  frame->answers = {MessageAnswer::Yes};
  frame->OnDropFiles({outside / "d.esm"});
  ASSERT_EQ(host->displayed.size(), 1u);
  EXPECT_EQ(host->displayed[0].first, GetCardDataDirectory() + "/d.esm");

  // A file the store refuses (it cannot be read, and the user stops there)
  // ends the import of the rest.
  frame->boxes.clear();
  WriteBytes(outside / "e.esm", storetest::CardFile({"CY", "CY", "D1234567000004"}));
  frame->answers = {MessageAnswer::Yes, MessageAnswer::No};
  frame->OnDropFiles({outside / "missing.esm", outside / "e.esm"});
  EXPECT_EQ(frame->boxes.size(), 2u);
  EXPECT_FALSE(fs::exists(GetCardDataDirectory() + "/e.esm"));
}

}  // namespace
