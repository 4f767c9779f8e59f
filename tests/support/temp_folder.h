#pragma once
// Folders for tests: a fresh temporary folder removed with its contents at
// the end, and a way to make a folder read-only even for root.

#include <string>

class TempFolder {
 public:
  TempFolder();   // a new, empty folder under $TMPDIR (or /tmp)
  ~TempFolder();  // removes it with everything in it (read-only parts too)
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // Path() + "/" + name.
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Writes a file below the folder (creating its parent folders); its path.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  // Creates a sub-folder; its path.
  std::string MakeFolder(const std::string& name) const;

 private:
  std::string m_path;
};

// Makes a folder read-only: no write permission and, when running as root
// (who ignores permissions), the immutable attribute. False when that cannot
// be done here (the test should skip). MakeWritable undoes it.
bool MakeReadOnly(const std::string& folder);
void MakeWritable(const std::string& folder);

// Sets an environment variable for the lifetime of the object and restores
// the old value (or its absence) afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  bool m_had = false;
  std::string m_old;
};
