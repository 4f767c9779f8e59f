/*
 * Checks the rule of one running instance per folder and name, from the bytes of a request to the
 * choice of the folder. An instance claims a folder, a second start hands its request over with
 * Send, and the result comes from the instance's handler, or from the instance itself while no
 * handler is set. The handler can run on another thread than the test's, so Recorder carries what
 * it saw back under a mutex. Successful claims are made below a TempFolder of the test's own, so
 * the lock and socket files of two tests do not meet.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

using namespace std::chrono_literals;
using namespace platform::single_instance;

namespace {

// The files in a claimed folder take this name: kestrum.lock and kestrum.sock.
// ClaimSaysWhyAFolderCannotBeUsed spells the lock file out, so a new name has to be changed there
// too.
constexpr const char* kName = "kestrum";

// What the handler saw, for the test thread to wait on.
class Recorder {
 public:
  // The function handed out points back to this Recorder and may be called only while the Recorder
  // lives. The answer is fixed when the function is made: true reaches the sender as Done, false
  // as Refused.
  Instance::Handler Handler(bool answer = true) {
    return [this, answer](const Request& r) {
      std::lock_guard lock(m_mutex);
      m_seen.push_back(r);
      m_changed.notify_all();
      return answer;
    };
  }
  // Returns a copy of the list as soon as count requests are there, or after five seconds with
  // whatever has come. A timeout is not reported here: the shorter list makes the caller's
  // comparison fail. Requests that came before the call count too, as the condition is looked at
  // before the first wait.
  std::vector<Request> WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 5s, [&] { return m_seen.size() >= count; });
    return m_seen;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Request> m_seen;
};

TEST(SingleInstance, RequestsOnTheWire) {
  struct Case {
    const char* what;
    // A std::string, so that the row with the NUL can carry its full 14 bytes: 10 for the command
    // and its line end, 4 for the path. Without the explicit length the text would stop at the NUL
    // and be a valid request for /a.
    std::string bytes;
    std::optional<Request> request;
  } cases[] = {
      {"show", "SHOW\n", Request{Command::Show, {}}},
      {"really close", "REALLY_CLOSE\n", Request{Command::ReallyClose, {}}},
      {"open a file", "OPEN_FILE\n/home/a b/x.ddd", Request{Command::OpenFile, "/home/a b/x.ddd"}},
      {"a path with a line end in it", "OPEN_FILE\n/a\nb", Request{Command::OpenFile, "/a\nb"}},
      {"a relative path", "OPEN_FILE\nx.ddd", std::nullopt},
      {"no path", "OPEN_FILE\n", std::nullopt},
      {"a NUL in the path", std::string("OPEN_FILE\n/a\0b", 14), std::nullopt},
      {"lower case", "show\n", std::nullopt},
      {"no line end", "SHOW", std::nullopt},
      {"trailing bytes", "SHOW\nx", std::nullopt},
      {"unknown", "FORMAT_DISK\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeRequest(c.bytes), c.request) << c.what;
    // Rows that are no request have nothing to encode. For "/a\nb" the way there and back shows
    // that a path runs to the end of the bytes, not to the next line end.
    if (c.request) {
      EXPECT_EQ(DecodeRequest(EncodeRequest(*c.request)), c.request) << c.what;
    }
  }
}

TEST(SingleInstance, OneHolderAndItsSocketIsTheUsersAlone) {
  TempFolder dir;
  EXPECT_FALSE(IsHeld(dir.Path(), kName));
  // A wait of 0ms makes the claim a single try: it succeeds or fails without waiting for a holder
  // to go.
  auto first = Instance::Claim(dir.Path(), kName, 0ms);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsHeld(dir.Path(), kName));
  EXPECT_EQ(Instance::Claim(dir.Path(), kName, 0ms), nullptr)
      << "a second claim in the same process fails too";
  struct stat st {};
  ASSERT_EQ(::stat(first->SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask drops the file type bits, so 0600 means that the owner may read and write and nobody
  // else may do anything.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Taken before the reset, because first is null afterwards and could no longer be asked for its
  // path.
  const std::string socket = first->SocketPath();
  first.reset();
  EXPECT_FALSE(IsHeld(dir.Path(), kName));
  EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the socket file goes with the instance";
  EXPECT_NE(Instance::Claim(dir.Path(), kName, 0ms), nullptr) << "the lock is free again";
}

TEST(SingleInstance, RequestsBeforeTheHandlerAreKeptAndHandedOverInOrder) {
  TempFolder dir;
  auto first = Instance::Claim(dir.Path(), kName, 0ms);
  ASSERT_NE(first, nullptr);
  // A first instance still starting answers at once and keeps the requests.
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 5s), SendResult::Done);
  // Both sends come back Done although no handler exists yet, so Done here means taken in, not
  // handled.
  EXPECT_EQ(Send(dir.Path(), kName, {Command::OpenFile, "/tmp/a.ddd"}, 5s), SendResult::Done);
  Recorder recorder;
  first->SetHandler(recorder.Handler());
  EXPECT_EQ(recorder.WaitFor(2),
            (std::vector<Request>{{Command::Show, {}}, {Command::OpenFile, "/tmp/a.ddd"}}));
  // From now on the handler's answer is the answer.
  EXPECT_EQ(Send(dir.Path(), kName, {Command::ReallyClose, {}}, 5s), SendResult::Done);
  EXPECT_EQ(recorder.WaitFor(3).back(), (Request{Command::ReallyClose, {}}));
  Recorder refusing;
  // The new handler takes the place of the old one from the next request on. Its false shows that
  // Refused is an answer from a running instance, unlike NoInstance or TimedOut.
  first->SetHandler(refusing.Handler(false));
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 5s), SendResult::Refused);
}

TEST(SingleInstance, NoInstanceAndAStaleSocketFile) {
  TempFolder dir;
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 5s), SendResult::NoInstance);
  // A dead instance's socket file (here an ordinary file) is replaced.
  dir.WriteFile(std::string(kName) + ".sock", "left behind");
  // A lock file that nobody holds a lock on must not count as a running instance: the lock
  // decides, not the file's presence.
  dir.WriteFile(std::string(kName) + ".lock", "");
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 5s), SendResult::NoInstance);
  auto first = Instance::Claim(dir.Path(), kName, 0ms);
  ASSERT_NE(first, nullptr);
  Recorder recorder;
  first->SetHandler(recorder.Handler());
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 5s), SendResult::Done);
  EXPECT_EQ(Instance::Claim("", kName, 0ms), nullptr) << "no folder, no instance";
}

TEST(SingleInstance, AnInstanceThatDoesNotAnswerDoesNotHoldTheSecondStart) {
  TempFolder dir;
  auto first = Instance::Claim(dir.Path(), kName, 0ms);
  ASSERT_NE(first, nullptr);
  std::promise<void> release;
  // A shared_future can be copied along with the lambda that captures it, which a plain future
  // cannot.
  std::shared_future<void> released = release.get_future().share();
  first->SetHandler([released](const Request&) {
    released.wait();  // a user-interface thread that never comes back
    return true;
  });
  // The sender's limit has to end the wait by itself, since the handler is still blocked when this
  // returns.
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 300ms), SendResult::TimedOut);
  // Lets the handler return before the test's objects go out of scope.
  release.set_value();
}

TEST(SingleInstance, AClientThatSaysNothingKeepsNobodyOut) {
  TempFolder dir;
  auto first = Instance::Claim(dir.Path(), kName, 0ms);
  ASSERT_NE(first, nullptr);
  Recorder recorder;
  first->SetHandler(recorder.Handler());
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first->SocketPath().c_str());
  ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The silent client was connected first and stays open during this call, so Done proves that its
  // connection does not block the ones behind it.
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 10s), SendResult::Done);
  ::close(silent);
}

TEST(SingleInstance, ARestartWaitsForTheOldInstanceToLetGo) {
  TempFolder dir;
  auto old = Instance::Claim(dir.Path(), kName, 0ms);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(Instance::Claim(dir.Path(), kName, 200ms), nullptr) << "the old one does not end: the wait ends";
  // From here until the join, old belongs to this thread and the test thread must not touch it.
  std::thread ending([&] {
    std::this_thread::sleep_for(300ms);
    old.reset();
  });
  // The claim should come through soon after the reset at about 300ms. The 20s are an upper bound,
  // not a time that is slept through.
  auto restarted = Instance::Claim(dir.Path(), kName, 20s);
  // Joined before the assertion, because a failing ASSERT returns from the test, and destroying a
  // std::thread that is still joinable ends the whole program.
  ending.join();
  ASSERT_NE(restarted, nullptr);
  Recorder recorder;
  restarted->SetHandler(recorder.Handler());
  EXPECT_EQ(Send(dir.Path(), kName, {Command::Show, {}}, 5s), SendResult::Done);
}

// The folder a start keeps its running mark in, private to this user, and
// never one that another user could make first and so keep the program from
// starting.
TEST(SingleInstance, RuntimeFolderIsAlwaysPrivateToThisUser) {
  TempFolder base;
  const std::string own = "kestrum-" + std::to_string(::getuid());
  // The cache folder is just named here and not made: where the lookup falls back to it, the
  // lookup has to create it.
  const std::string tmp = base / "tmp", cache = base / "cache";
  ::mkdir(tmp.c_str(), 01777);
  ScopedEnv tmpdir("TMPDIR", tmp);
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache);
  auto expectPrivate = [](const std::string& folder) {
    struct stat st {};
    // lstat looks at the entry itself, so a link to a suitable folder fails the folder check
    // instead of passing for its target.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    EXPECT_EQ(st.st_uid, ::getuid()) << folder;
  };
  // A usable $XDG_RUNTIME_DIR is taken as it is.
  const std::string runtime = base / "run";
  ::mkdir(runtime.c_str(), 0700);
  {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(RuntimeFolder(), runtime);
  }
  // Missing, unset or open to others: the temporary folder's own one.
  const std::string open = base / "open";
  ::mkdir(open.c_str(), 0777);
  ::chmod(open.c_str(), 0777);
  // The open folder got an extra chmod because the umask cuts the mode given to mkdir: with 022,
  // 0777 would become 0755. From the second pass on the fallback folder already exists and has to
  // be accepted again.
  for (const std::string& value : {base / "missing", std::string(), open}) {
    ScopedEnv env("XDG_RUNTIME_DIR", value);
    EXPECT_EQ(RuntimeFolder(), tmp + "/" + own) << value;
    expectPrivate(tmp + "/" + own);
  }
  ScopedEnv env("XDG_RUNTIME_DIR", "");
  // The temporary one taken by someone else: another user's folder, a link
  // to one, a file. The cache folder's own one then, and a start works there.
  if (::getuid() == 0) {
    // Giving a folder to another user takes root, so these cases run for root alone.
    for (int kind = 0; kind < 3; ++kind) {
      const std::string taken = tmp + "/" + own;
      // Clears what the pass before left. A link is removed as a link, so the runtime folder it
      // points to stays for later use.
      std::filesystem::remove_all(taken);
      if (kind == 0) {
        ::mkdir(taken.c_str(), 0700);
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
      } else if (kind == 1) {
        // The target would be good enough by itself, with mode 0700 and the right owner, so it is
        // being a link that rules this entry out.
        ASSERT_EQ(::symlink(runtime.c_str(), taken.c_str()), 0);
      } else {
        std::ofstream(taken) << "x";
      }
      std::string problem;
      EXPECT_EQ(RuntimeFolder(&problem), cache + "/" + own) << kind;
      expectPrivate(cache + "/" + own);
      // One folder refused is no problem to report as long as the next one can be used.
      EXPECT_TRUE(problem.empty());
    }
    auto instance = Instance::Claim(RuntimeFolder(), kName, 0ms);
    ASSERT_NE(instance, nullptr);
    Recorder recorder;
    instance->SetHandler(recorder.Handler());
    EXPECT_EQ(Send(RuntimeFolder(), kName, {Command::Show, {}}, 5s), SendResult::Done);
    instance.reset();
    // Both taken: no folder, and the problem names each.
    std::filesystem::remove_all(cache + "/" + own);
    ::mkdir((cache + "/" + own).c_str(), 0700);
    // The temporary entry is still the plain file of the last pass, so with this change neither
    // place is left.
    ASSERT_EQ(::chown((cache + "/" + own).c_str(), 65534, 65534), 0);
    std::string problem;
    EXPECT_EQ(RuntimeFolder(&problem), "");
    EXPECT_NE(problem.find(tmp + "/" + own + ": "), std::string::npos) << problem;
    EXPECT_NE(problem.find(cache + "/" + own + ": belongs to another user"), std::string::npos) << problem;
  }
}

// A folder the lock cannot be made in is a problem named by its file, never
// a running instance.
TEST(SingleInstance, ClaimSaysWhyAFolderCannotBeUsed) {
  TempFolder base;
  std::string problem;
  EXPECT_EQ(Instance::Claim(base / "missing", kName, 0ms, &problem), nullptr);
  EXPECT_NE(problem.find(base / "missing/kestrum.lock"), std::string::npos) << problem;
  // Held by another instance: no problem, it is running.
  auto first = Instance::Claim(base.Path(), kName, 0ms);
  ASSERT_NE(first, nullptr);
  // Emptied so that the check below sees just what the second claim writes. A null instance with
  // no problem text is how a caller tells "already running" from "cannot be used".
  problem.clear();
  EXPECT_EQ(Instance::Claim(base.Path(), kName, 0ms, &problem), nullptr);
  EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
