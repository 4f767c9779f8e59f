#pragma once
// A settings file of a test's own: g_SettingsFile points into a fresh
// temporary folder for the object's lifetime and back afterwards.

#include <string>

#include "tests/support/temp_folder.h"

class ScopedSettingsFile {
 public:
  ScopedSettingsFile();
  ~ScopedSettingsFile();
  ScopedSettingsFile(const ScopedSettingsFile&) = delete;
  ScopedSettingsFile& operator=(const ScopedSettingsFile&) = delete;

  const TempFolder& Folder() const { return m_dir; }

 private:
  TempFolder m_dir;
  std::string m_saved;
};
