#pragma once
// Stand-ins for other programs (udisksctl, umount, fatlabel, xdg-email): a
// shell script in a folder of the test's own that records its arguments and
// ends with a chosen exit code. Put the folder first on PATH (ScopedEnv).
//
//   StubProgram udisks(bin, "udisksctl");
//   ... code under test runs "udisksctl unmount ..." ...
//   EXPECT_EQ(udisks.Runs(), (std::vector<std::vector<std::string>>{{"unmount", ...}}));

#include <string>
#include <vector>

class StubProgram {
 public:
  // Writes folder/name; each run appends its arguments to folder/name.log.
  StubProgram(const std::string& folder, const std::string& name, int exitCode = 0);

  // The exit code of the next runs; exitCodes are used one per run from now
  // on, in turn (the last one for the rest).
  void SetExitCode(int exitCode);
  void SetExitCodes(const std::vector<int>& exitCodes);

  // The arguments of every run so far, in order.
  std::vector<std::vector<std::string>> Runs() const;
  const std::string& Path() const { return m_path; }

 private:
  void Write(const std::vector<int>& exitCodes) const;

  std::string m_path;
  std::string m_log;
};
