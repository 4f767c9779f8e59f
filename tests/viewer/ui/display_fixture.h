#pragma once
// A data root with an empty store, a recording main frame and the display
// windows, for the display window's tests: files go into the store's card
// and vehicle-unit folders and open through CDisplayWindows as the
// application opens them.

#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/notebook.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "core/ui/fonts.h"
#include "platform/ini.h"
#include "store/file_store.h"
#include "support/fake_main_frame.h"
#include "support/sample_records.h"
#include "support/temp_folder.h"
#include "support/ui/input.h"
#include "support/ui/wx_test_env.h"
#include "support/vu_file_builder.h"
#include "tests/viewer/ui/display_windows_host.h"
#include "viewer/ui/disp_frame.h"
#include "viewer/ui/display_filter.h"
#include "viewer/ui/display_left_view.h"
#include "viewer/ui/display_right_view.h"
#include "viewer/ui/display_windows.h"
#include "viewer/ui/kestrum_doc.h"
#include "viewer/ui/my_list_ctrl.h"

namespace displaytest {

using Bytes = std::vector<uint8_t>;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRUM_REQUIRE_DISPLAY();
    {
      ScopedEnv root("KESTRUM_DATA_ROOT", m_tmp / "data");
      InitProgramGlobals();
    }
    CreateMainFonts(nullptr);
    m_card = GetCardDataDirectory();
    m_vu = GetVUDataDirectory();
    std::filesystem::create_directories(m_card);
    std::filesystem::create_directories(m_vu);
    DisplayServices services;
    services.store = &m_store;
    services.frameOpened = [this](wxFrame* f) { m_opened.push_back(f); };
    services.frameClosed = [this](wxFrame* f) { m_closed.push_back(f); };
    services.makeMainWindow = [this](wxFrame* f) { m_mainWindow = f; };
    services.restoreMainWindow = [this] { m_mainWindow = nullptr; };
    services.mainFrameCommand = [this](int command) { m_commands.push_back(command); };
    m_host = std::make_unique<DisplayWindowsHost>(services);
    m_windows = &m_host->Windows();
    m_manager = &m_host->Manager();
  }
  void TearDown() override { m_host.reset(); }

  // A file in the store's card or vehicle-unit folder, the index rebuilt.
  std::string StoreCard(const std::string& name, const Bytes& bytes) {
    return Store(m_card + "/" + name, bytes);
  }
  std::string StoreVu(const std::string& name, const Bytes& bytes) { return Store(m_vu + "/" + name, bytes); }
  std::string Store(const std::string& path, const Bytes& bytes) {
    WriteBytes(path, bytes);
    EXPECT_TRUE(m_store.RebuildIndex());
    return path;
  }
  // The whole file of a sample folder; skips the test without samples.
  Bytes Sample(const std::string& name) {
    const std::string folder = testsupport::SampleFolder(name);
    if (!std::filesystem::is_directory(folder)) return {};
    if (name.rfind("vu-", 0) == 0) return testsupport::WrapVuSampleFolder(folder);
    return testsupport::WrapCardSample(testsupport::LoadSampleRecords(folder));
  }
  CDispFrame* Open(const std::string& path, bool vu) {
    CDispFrame* frame = m_windows->OpenInDisplayFrame(path, vu ? 6 : 1);
    if (frame != nullptr) {
      // The whole screen's width, so that the lists' columns are seen whole.
      frame->SetSize(0, 0, 1280, 900);
      kestrum::testing::Pump(300);
    }
    return frame;
  }
  void SetLayout(const std::string& key, int value) {
    platform::ini::WriteInt("LAYOUT", key, value, g_SettingsFile);
  }
  int GetLayout(const std::string& key) { return platform::ini::ReadInt("LAYOUT", key, -99, g_SettingsFile); }

  // Selects a notebook page as a click on its tab does (the change events
  // included).
  static void SelectTab(wxNotebook* tabs, int index) {
    tabs->SetSelection(static_cast<std::size_t>(index));
    kestrum::testing::Pump(150);
  }
  // The screen point of a list row's cell.
  static wxPoint CellPoint(CMyListCtrl* list, long row, int column = 0) {
    const wxRect r = list->GetItemRect(row);
    int x = r.x + 8;
    for (int c = 0; c < column; ++c) x += list->GetColumnWidth(c);
    return list->ClientToScreen(wxPoint(x, r.y + r.height / 2));
  }
  static std::size_t SelectedCount(const CTableModel& rows) { return rows.SelectedRows().size(); }

  TempFolder m_tmp;
  FakeMainFrame m_frame;
  CFileStore m_store;
  std::string m_card, m_vu;
  std::unique_ptr<DisplayWindowsHost> m_host;
  wxDocManager* m_manager = nullptr;
  CDisplayWindows* m_windows = nullptr;
  std::vector<wxFrame*> m_opened, m_closed;
  wxFrame* m_mainWindow = nullptr;  // the display window that is the main window; null: the main frame
  std::vector<int> m_commands;      // commands handed to the main frame
};

}  // namespace displaytest
