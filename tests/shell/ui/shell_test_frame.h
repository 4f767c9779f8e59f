#pragma once
// The program's main frame for window tests: a host that records what the
// frame asks of the application, over a real store in a temporary data
// root, and message boxes answered from a script.

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "shell/ui/main_frame.h"
#include "store/file_store.h"
#include "support/temp_folder.h"
#include "support/ui/wx_test_env.h"

namespace shelltest {

class FakeHost : public CMainFrameHost {
 public:
  CFileStore& Store() override { return store; }
  void OpenDocumentFile(const std::string& path) override { documents.push_back(path); }
  void OpenInDisplayFrame(const std::string& path, int kind) override { displayed.emplace_back(path, kind); }
  void ShowDisplayFrames(bool hide) override { displayHidden.push_back(hide); }
  void StopCardMonitor() override { ++cardStops; }
  bool IsCardReading() const override { return false; }
  void RequestCardRead() override { ++cardReads; }
  bool CanReadCard() const override { return cardReadable; }
  void OnWorkersAbandoned() override { abandoned = true; }

  CFileStore store;
  std::vector<std::string> documents;
  std::vector<std::pair<std::string, int>> displayed;
  std::vector<bool> displayHidden;
  int cardStops = 0;
  int cardReads = 0;
  bool cardReadable = false;
  bool abandoned = false;
};

class Frame : public CMainFrame {
 public:
  explicit Frame(FakeHost& host) : CMainFrame(host) {}
  std::vector<std::string> boxes;
  std::vector<MessageIcon> icons;  // of the boxes, in order
  std::deque<MessageAnswer> answers;
  bool realBoxes = false;  // the toolkit's own boxes, for the user (a test) to answer

 protected:
  MessageAnswer RunMessageBox(wxWindow* owner, const std::string& text, const std::string& caption,
                              MessageButtons buttons, MessageIcon icon) override {
    if (realBoxes) return CMainFrame::RunMessageBox(owner, text, caption, buttons, icon);
    boxes.push_back(text);
    icons.push_back(icon);
    if (answers.empty()) return DefaultAnswer(buttons);
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
};

// A data root of its own, the program's globals on it, a host and a frame.
class ShellFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    InitProgramGlobals();
    std::filesystem::create_directories(GetCardDataDirectory());
    std::filesystem::create_directories(GetVUDataDirectory());
    g_MessageCaption = "Kestrum downloader";
    host = std::make_unique<FakeHost>();
  }
  void TearDown() override {
    if (frame.get() != nullptr && !frame->IsBeingDeleted()) frame->Destroy();
    kestrum::testing::Pump(50);
    host.reset();
  }
  Frame* MakeFrame() {
    frame = new Frame(*host);
    return frame.get();
  }
  // The frame went through its exit (it is deleted at the next idle time).
  bool FrameExited() const { return frame.get() == nullptr || frame->IsExiting(); }

  TempFolder root;
  ScopedEnv dataRoot{"KESTRUM_DATA_ROOT", root.Path()};
  std::unique_ptr<FakeHost> host;
  wxWeakRef<Frame> frame;
};

}  // namespace shelltest
