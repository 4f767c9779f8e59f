// Real downloads read for what they are, each handed to a second start and
// imported (Yes to the question): a driver card with an element of a file
// the program does not know, and a vehicle unit cut inside its last block.
// Each is told what was not read, opens in its display window with what it
// has, and is stored in its own kind's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/sample_records.h"
#include "support/temp_folder.h"
#include "tests/shell/ui/program_fixture.h"
#include "tests/support/not_whole_downloads.h"

using namespace kestrum::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(Program, ACardWithAnUnknownElementAndAUnitCutInItsLastBlockOpenWithWhatTheyHave) {
  KESTRUM_REQUIRE_DISPLAY();
  const std::string cardSample = testsupport::SampleFolder("card-gen1-a");
  const std::string vuSample = testsupport::SampleFolder("vu-gen1-a");
  if (!fs::is_directory(cardSample) || !fs::is_directory(vuSample)) GTEST_SKIP() << "no samples";
  using Bytes = std::vector<uint8_t>;
  // The renamed card is made from the whole one, which is kept because the expected text takes the
  // element's size from it, under its old number 0503.
  const Bytes card = testsupport::WrapCardSample(testsupport::LoadSampleRecords(cardSample));
  const Bytes unknown = testsupport::RenameCardElement(card, 0x0503, 0x0599);
  ASSERT_FALSE(unknown.empty());
  const testsupport::VuDownload vu = testsupport::VuSampleSpeedLast(vuSample);
  ASSERT_FALSE(vu.bytes.empty());
  // Multiplying before dividing keeps the integer arithmetic from giving zero: 1000 bytes are cut
  // to 960.
  const std::size_t most = vu.bytes.size() * 96 / 100, speed = vu.Start(0x04);
  // A sample whose speed block began at or after the cut would lose that block entirely, and the
  // expected message would not fit: with 1000 bytes, a start at 900 passes and one at 970 stops
  // the test.
  ASSERT_LT(speed, most) << "the cut falls inside the speed block, the last";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string told;    // after the path
    std::string folder;  // where it is stored
  };
  const Case cases[] = {
      {"unknown.esm", unknown,
       "\nUnknown element 0599, " + std::to_string(testsupport::CardElementSize(card, 0x0503)) +
           " bytes, not read.\nWhat the file holds is shown.",
       "card"},
      {"cut.ddd", Bytes(vu.bytes.begin(), vu.bytes.begin() + static_cast<std::ptrdiff_t>(most)),
       "\nis incomplete: it ends after " + std::to_string(most) +
           " bytes, inside its detailed speed block, which begins at byte " + std::to_string(speed) +
           ".\nWhat comes before it is shown.",
       "VU"},
  };

  // One running program serves both cases, so the first case's display window is still open when
  // the second begins.
  Kestrum k;
  const pid_t first = k.Start({});
  const std::string main = k.WaitStarted(first);
  ASSERT_FALSE(main.empty());
  TempFolder outside;
  // Gives the first window that is not in the earlier list, or an empty string while there is
  // none, which the waits below take as not yet.
  const auto newWindow = [&](const std::vector<std::string>& before) {
    for (const std::string& w : OtherWindows(first, main))
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return std::string();
  };
  const auto gone = [&](const std::string& window) {
    return WaitFor([&] {
      const std::vector<std::string> now = OtherWindows(first, main);
      return std::find(now.begin(), now.end(), window) == now.end();
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = outside / c.name;
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the second start is given its path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    // Taken before the file is handed over, so that the question counts as new. The same list
    // serves for all three windows of the case, so each box must be gone before the next wait, or
    // that wait would find the old box again.
    const std::vector<std::string> before = OtherWindows(first, main);
    EXPECT_EQ(k.Run({path}), 0);
    std::string question;
    ASSERT_TRUE(WaitFor([&] { return !(question = newWindow(before)).empty(); }));
    std::this_thread::sleep_for(500ms);
    PressReturnIn(question);
    ASSERT_TRUE(gone(question));
    std::string told;
    ASSERT_TRUE(WaitFor([&] { return !(told = newWindow(before)).empty(); }))
        << "a box says what was not read";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(
        SaveScreenRect(Geometry(told), ScreenshotPath(std::string("program_read_in_part_") + c.name)));
    EXPECT_EQ(MessageBoxText(told), path + c.told);
    PressReturnIn(told);
    ASSERT_TRUE(gone(told));
    std::string display;
    ASSERT_TRUE(WaitFor([&] { return !(display = newWindow(before)).empty(); })) << "a display window";
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(
        SaveScreenRect(Geometry(display), ScreenshotPath(std::string("program_shown_in_part_") + c.name)));
    // The display window is left open; the next case's list then includes it and passes over it.
    EXPECT_TRUE(fs::exists(k.DataRoot() + "/" + c.folder + "/" + c.name)) << "stored with its kind";
  }
  EXPECT_FALSE(fs::exists(k.DataRoot() + "/card/cut.ddd")) << "not among the other files";

  // The stop request comes while display windows are still open, and the first process must end
  // with status 0 all the same.
  EXPECT_EQ(k.Run({"-STOP"}), 0);
  EXPECT_EQ(k.WaitExit(first), 0) << k.Stderr(first);
}

}  // namespace
