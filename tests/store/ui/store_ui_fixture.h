#pragma once
// Window tests of the store: a data root in a temporary folder, a harness
// frame standing in for the main window, the store's progress window, the
// folder browser, a main frame whose questions check that they are asked on
// the user-interface thread with the index lock free, and a driver for the
// modal dialogs (the desktop's file and folder choosers, the backup sheet).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "store/folder_picker.h"
#include "store/store_fixture.h"
#include "store/ui/file_progress_status.h"
#include "store/ui/folder_browser.h"
#include "support/ui/wx_test_env.h"

namespace storeuitest {

using namespace storetest;
using kestrum::testing::Pump;
using kestrum::testing::PumpUntil;

// The recording main frame, whose message boxes also check where they are
// asked: on the user-interface thread, with the store's index lock free.
class QuestionFrame : public FakeMainFrame {
 public:
  explicit QuestionFrame(CFileStore& store) : m_store(store) {}
  MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                            const std::string& caption) override {
    EXPECT_TRUE(wxIsMainThread()) << "asked off the user-interface thread: " << text;
    // Another thread must get the lock at once while the user is asked.
    const bool lockFree = std::async(std::launch::async, [this] {
                            if (!m_store.LockIndex()) return false;
                            m_store.UnlockIndex();
                            return true;
                          }).get();
    EXPECT_TRUE(lockFree) << "asked while the index lock was held: " << text;
    return FakeMainFrame::ShowMessage(text, buttons, icon, owned, caption);
  }

 private:
  CFileStore& m_store;
};

// Answers the modal dialogs in the order they open: each action runs once its
// dialog is on screen and must end it.
class ModalDriver : public wxModalDialogHook {
 public:
  using Action = std::function<void(wxDialog*)>;
  ModalDriver() { Register(); }
  ~ModalDriver() override { Unregister(); }

  void Then(Action action) { m_actions.push_back(std::move(action)); }
  // What a wait that gives up does besides failing (the fixture ends the
  // operation, so a test never hangs in a loop waiting for the user).
  void OnGiveUp(std::function<void()> fn) { m_giveUp = std::move(fn); }
  int Opened() const { return m_opened; }
  bool AllUsed() const { return m_actions.empty(); }

  // Runs fn after ms on the user-interface thread (also inside a modal loop).
  void Later(int ms, std::function<void()> fn) {
    auto timer = std::make_unique<wxTimer>();
    timer->Bind(wxEVT_TIMER, [fn = std::move(fn)](wxTimerEvent&) { fn(); });
    timer->StartOnce(ms);
    m_timers.push_back(std::move(timer));
  }
  // Checks done() every 50 ms and then runs fn; gives up after ms with a failure.
  void When(std::function<bool()> done, std::function<void()> fn, int ms = 10000,
            std::function<void()> giveUp = {}) {
    auto timer = std::make_unique<wxTimer>();
    wxTimer* t = timer.get();
    auto left = std::make_shared<int>(ms / 50);
    timer->Bind(wxEVT_TIMER, [this, t, left, done = std::move(done), fn = std::move(fn),
                              giveUp = std::move(giveUp)](wxTimerEvent&) {
      if (done()) {
        t->Stop();
        fn();
      } else if (--*left <= 0) {
        t->Stop();
        ADD_FAILURE() << "the awaited state never came";
        if (giveUp) giveUp();
        if (m_giveUp) m_giveUp();
      }
    });
    timer->Start(50);
    m_timers.push_back(std::move(timer));
  }

 protected:
  int Enter(wxDialog* dialog) override {
    // The desktop's choosers pass through two ShowModal calls: one action
    // for the dialog, not for each call.
    if (m_depth[dialog]++ > 0) return wxID_NONE;
    ++m_opened;
    if (m_actions.empty()) {
      ADD_FAILURE() << "an unexpected dialog: " << dialog->GetTitle();
      return wxID_CANCEL;
    }
    Action action = std::move(m_actions.front());
    m_actions.pop_front();
    Later(400, [action, dialog] { action(dialog); });
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (--m_depth[dialog] <= 0) m_depth.erase(dialog);
  }

 private:
  std::deque<Action> m_actions;
  std::function<void()> m_giveUp;
  std::map<wxDialog*, int> m_depth;
  std::vector<std::unique_ptr<wxTimer>> m_timers;
  int m_opened = 0;
};

// ---- the desktop's file chooser, through the toolkit wx has loaded -------------------

namespace gtk {

constexpr int kResponseAccept = GTK_RESPONSE_ACCEPT;
constexpr int kResponseCancel = GTK_RESPONSE_CANCEL;

inline GtkFileChooser* Chooser(wxDialog* dialog) { return GTK_FILE_CHOOSER(dialog->GetHandle()); }

inline void Respond(wxDialog* dialog, int response) {
  gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), response);
}
inline void SetFolder(wxDialog* dialog, const std::string& folder) {
  gtk_file_chooser_set_current_folder(Chooser(dialog), folder.c_str());
}
inline void SelectAll(wxDialog* dialog) { gtk_file_chooser_select_all(Chooser(dialog)); }
inline std::vector<std::string> Selected(wxDialog* dialog) {
  GSList* list = gtk_file_chooser_get_filenames(Chooser(dialog));
  std::vector<std::string> out;
  for (GSList* n = list; n; n = n->next) out.emplace_back(static_cast<const char*>(n->data));
  g_slist_free_full(list, g_free);
  return out;
}
// A string the chooser hands over, freed.
inline std::string Taken(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}
inline std::string Current(wxDialog* dialog) { return Taken(gtk_file_chooser_get_filename(Chooser(dialog))); }
// The folder the chooser shows the files of.
inline std::string Folder(wxDialog* dialog) {
  return Taken(gtk_file_chooser_get_current_folder(Chooser(dialog)));
}

}  // namespace gtk

// Clicks a button with the synthesised mouse.
inline void Click(wxWindow* button) {
  wxUIActionSimulator sim;
  sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
  wxYieldIfNeeded();
  sim.MouseClick();
}

class StoreUiTest : public StoreTest {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    StoreTest::SetUp();
    g_TextTable.Init(m_tmp.Path(), "Kestrum_", g_SettingsFile, false);  // the built-in English texts
    m_main = std::make_unique<QuestionFrame>(m_store);  // replaces the plain fake as g_MainFrame
    m_main->m_bInTray = false;
    m_harness = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(20, 20), wxSize(640, 420));
    m_harness->Show();
    m_window = CreateStoreProgressWindow(m_harness, m_store);
    InstallFolderBrowser();
    Pump(100);
  }
  void TearDown() override {
    CFolderPicker::SetBrowser({});
    if (m_harness) m_harness->Destroy();  // the progress window goes with it
    Pump(50);
    EXPECT_EQ(m_store.GetProgressWindow(), nullptr);
    m_main.reset();
  }

  // A wait of the driver that gives up ends the running operation.
  void Guard(ModalDriver& driver) {
    driver.OnGiveUp([this] { m_main->m_bClosing = true; });
  }

  // A folder outside the store with files: name -> bytes.
  std::string SourceTree(const std::vector<std::pair<std::string, Bytes>>& files) const {
    const std::string root = m_tmp.MakeFolder("tree");
    for (const auto& [name, bytes] : files)
      m_tmp.WriteFile("tree/" + name, std::string(bytes.begin(), bytes.end()));
    return root;
  }

  std::unique_ptr<QuestionFrame> m_main;
  wxFrame* m_harness = nullptr;
  CFileProgressStatus* m_window = nullptr;
};

}  // namespace storeuitest
