/*
 * Checks which paths are taken in as file contents and which are refused, and with what reason.
 * The files, links and pipe are made in a temporary folder, then ReadTakenIn runs on each path in
 * a thread of its own, and its result and byte count are compared with a table. OpenTakenIn, which
 * hands back a descriptor and the file's status instead of bytes, is then tried on the pipe and on
 * a regular file.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "support/temp_folder.h"

namespace {

using platform::files::TakeIn;

// Only a regular file below the store's limit is read; a pipe with no
// writer, a device behind a link and a folder are refused at once.
TEST(FilesTakenIn, OnlyRegularFilesBelowTheLimitAreRead) {
  TempFolder tmp;
  const std::string fifo = tmp / "fifo.ddd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = tmp / "zero.ddd";
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string large = tmp / "large.ddd";
  {
    // The inner scope closes the stream, so the byte is written out before the file is read.
    std::ofstream out(large, std::ios::binary);
    // One byte put at offset limit - 1 makes the size exactly the limit, without writing the bytes
    // before it.
    out.seekp(static_cast<std::streamoff>(platform::files::kMaxTakenInSize) - 1);
    out.put('\0');
  }
  const std::string below = tmp / "below.ddd";
  {
    std::ofstream out(below, std::ios::binary);
    // One offset lower gives limit - 1, the largest size still accepted.
    out.seekp(static_cast<std::streamoff>(platform::files::kMaxTakenInSize) - 2);
    out.put('x');
  }
  struct Case {
    const char* comment;
    std::string path;
    TakeIn result;
    std::size_t size;
  } cases[] = {
      {"a regular file", tmp.WriteFile("card.ddd", "abc"), TakeIn::Read, 3},
      {"an empty one", tmp.WriteFile("empty.ddd", ""), TakeIn::Read, 0},
      {"one byte below the limit", below, TakeIn::Read, platform::files::kMaxTakenInSize - 1},
      {"a link to a regular file", tmp / "card-link.ddd", TakeIn::Read, 3},
      {"a pipe no one writes to", fifo, TakeIn::NotRegular, 0},
      {"a link to a device", zero, TakeIn::NotRegular, 0},
      {"a device", "/dev/null", TakeIn::NotRegular, 0},
      {"a folder", tmp.Path(), TakeIn::NotRegular, 0},
      {"the limit", large, TakeIn::TooLarge, 0},
      {"nothing", tmp / "missing.ddd", TakeIn::Unopened, 0},
  };
  // The table holds only this link's path; the link must exist before the loop reads it.
  ASSERT_EQ(::symlink((tmp / "card.ddd").c_str(), (tmp / "card-link.ddd").c_str()), 0);
  for (const Case& c : cases) {
    // Read beside the test: a read that blocks fails the test, not the run.
    auto result = std::make_shared<std::promise<std::pair<TakeIn, std::size_t>>>();
    std::future<std::pair<TakeIn, std::size_t>> read = result->get_future();
    // The thread is detached and may outlive this loop pass if its read blocks, so it shares
    // ownership of the promise and holds its own copy of the path.
    std::thread([result, path = c.path] {
      // Starts with one byte, so a size of 0 shows that the call emptied the vector.
      std::vector<std::uint8_t> bytes{1};
      const TakeIn why = platform::files::ReadTakenIn(path, bytes);
      result->set_value({why, bytes.size()});
    }).detach();
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.comment << ": the read blocked";
      continue;
    }
    const auto [why, size] = read.get();
    EXPECT_EQ(why, c.result) << c.comment;
    EXPECT_EQ(size, c.size) << c.comment;
  }
  // Opened without reading: the descriptor of a regular file only.
  struct stat st {};
  // Set to the success value first, so NotRegular below can only come from the call.
  TakeIn why = TakeIn::Read;
  const int fd = platform::files::OpenTakenIn(fifo, st, why);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(why, TakeIn::NotRegular);
  const int card = platform::files::OpenTakenIn(tmp / "card.ddd", st, why);
  EXPECT_GE(card, 0);
  EXPECT_EQ(why, TakeIn::Read);
  EXPECT_EQ(st.st_size, 3);
  // An opened descriptor belongs to the caller, who must close it.
  if (card >= 0) ::close(card);
}

}  // namespace
