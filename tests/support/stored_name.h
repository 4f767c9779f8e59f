#pragma once
// Whether a freshly stored download carries the name the store's naming
// template gives it: the template chosen for its kind, expanded for the
// file's own record at some second between two times (the store takes the
// time itself). Header only: the download tests link the store, the test
// support library does not.
//
//   const int64_t before = std::time(nullptr);
//   ... the download is stored at path ...
//   EXPECT_TRUE(HasTemplateName(path, before, std::time(nullptr)));

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/bytes.h"
#include "store/file_name_template.h"
#include "store/file_store.h"

namespace testsupport {

inline ::testing::AssertionResult HasTemplateName(const std::string& path, int64_t from, int64_t to) {
  StoredFileRecord record;
  if (ParseFileSummaryFromPath(path, record) == 0)
    return ::testing::AssertionFailure() << path << " has no file summary";
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string pattern = ChooseFileNameTemplate(record.m_nType);
  std::string expected;
  for (int64_t t = from; t <= to; ++t) {
    SystemTime now;
    if (!TimeRealToSystemTime(static_cast<int32_t>(t), now)) continue;
    expected = ExpandTemplateName(pattern, record, now);
    if (name == expected) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << name << " is not the template \"" << pattern << "\"'s name (e.g. " << expected << ")";
}

}  // namespace testsupport
