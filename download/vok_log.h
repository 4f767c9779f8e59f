#pragma once
// The small log every download device carries: one file, appended line by
// line, restarted once it has grown past 1 MiB so it never fills the disk.

#include <cstdint>
#include <string>

class VOK_log {
 public:
  static constexpr uint64_t kMaxFileSize = 1048576;

  // Sets the file (empty: no log) and the level up to which lines are kept.
  void set_file(const std::string& fileName, int level);
  // Appends "<timestamp>: <text>" when a file is set and the log's level is
  // at least the given level. A file larger than kMaxFileSize is deleted first.
  void write(const std::string& text, int level);
  // The local time as "YYYY/MM/DD hh:mm:ss.mmm".
  static std::string timestamp();

  const std::string& file() const { return m_file; }
  int level() const { return m_level; }

 private:
  std::string m_file;
  int m_level = 0;
};
