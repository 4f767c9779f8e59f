/*
 * Appends time-stamped lines to one file, opening and closing it for each line, so no handle is
 * held between calls. Failures are silent: a line whose file can't be opened is dropped.
 */
#include "download/vok_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/files.h"

void VOK_log::set_file(const std::string& fileName, int level) {
  m_file = fileName;
  m_level = level;
}

void VOK_log::write(const std::string& text, int level) {
  // A log at level 2 keeps lines of levels 0 to 2 and drops level 3.
  if (m_level < level || m_file.empty()) return;
  struct stat st {};
  // Tested before the append, so a line can take the file past the limit; the next write then
  // starts a new one.
  if (::stat(m_file.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kMaxFileSize)
    ::unlink(m_file.c_str());
  FILE* f = platform::files::OpenForWriting(m_file, true);
  if (f == nullptr) return;
  std::fprintf(f, "%s: %s\n", timestamp().c_str(), text.c_str());
  std::fclose(f);
}

std::string VOK_log::timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u.%03u",
                static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                static_cast<unsigned>(ms));
  return text;
}
