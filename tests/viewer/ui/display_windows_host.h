#pragma once
// A document manager with the display windows on it, as the application
// keeps them: at the end the windows close, then the documents go with the
// manager.

#include <wx/docview.h>

#include <memory>

#include "support/ui/wx_test_env.h"
#include "viewer/ui/display_windows.h"

namespace displaytest {

class DisplayWindowsHost {
 public:
  explicit DisplayWindowsHost(const DisplayServices& services)
      : m_manager(new wxDocManager), m_windows(std::make_unique<CDisplayWindows>(*m_manager, services)) {}
  ~DisplayWindowsHost() {
    m_windows->CloseAll();
    m_windows.reset();
    kestrum::testing::Pump(50);
    m_manager->CloseDocuments(true);
    delete m_manager;
  }
  DisplayWindowsHost(const DisplayWindowsHost&) = delete;
  DisplayWindowsHost& operator=(const DisplayWindowsHost&) = delete;

  CDisplayWindows& Windows() { return *m_windows; }
  wxDocManager& Manager() { return *m_manager; }

 private:
  wxDocManager* m_manager;
  std::unique_ptr<CDisplayWindows> m_windows;
};

}  // namespace displaytest
