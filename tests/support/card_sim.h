#pragma once
// Runs the virtual tachograph card (tests/peers/cardsim) against the pcscd
// that tools/test starts with the vpcd virtual reader, and reads back what
// the card held and how many commands it answered.
//
// Header only: the download tests and the card bench both use it, and only
// they link PC/SC.

#include <PCSC/winscard.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cardsim {

// The reader service is there: tools/test started pcscd for this run.
inline bool PcscdAvailable() { return std::getenv("KESTRUM_TEST_PCSCD") != nullptr; }

inline int VpcdPort() {
  const char* port = std::getenv("KESTRUM_VPCD_PORT");
  return port ? std::atoi(port) : 35963;
}

// vpcd's first slot is "Virtual PCD 00 00" (port 35963), the second "... 00 01".
inline std::string ReaderSuffix() { return VpcdPort() == 35964 ? "00 01" : "00 00"; }

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One card in the one virtual slot at a time, across test processes too:
// an exclusive lock on a file per port. CTest already runs the card tests
// one after another (their reader is a resource it locks); this covers the
// programs run by hand, several at once, and the card bench.
class SlotLock {
 public:
  explicit SlotLock(int port = VpcdPort()) {
    std::string path = "/tmp/kestrum-vpcd-" + std::to_string(port) + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~SlotLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;

 private:
  int m_fd = -1;
};

struct Stats {
  long commands = 0;
  long dataBytes = 0;    // answer data bytes, status words not counted
  long answerBytes = 0;  // everything the card sent
  std::map<std::string, long> byInstruction;
  std::map<std::string, std::vector<uint8_t>> cardDownload;  // "G1"/"G2" -> EF 050E content
};

// One file the card holds: directory ("MF", "G1", "G2"), FID, content.
struct CardFile {
  std::string dir;
  uint16_t fid = 0;
  std::vector<uint8_t> data;
};

class Simulator {
 public:
  // Starts the card with the simulator's own switches; Wait for it to be in
  // the reader. port: the vpcd slot (this test run's by default).
  explicit Simulator(std::vector<std::string> switches, int port = VpcdPort()) : m_port(port) {
    m_dir = std::filesystem::temp_directory_path() /
            ("kestrum-cardsim-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
    std::filesystem::create_directories(m_dir);
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(KESTRUM_SOURCE_DIR) + "/tests/peers/cardsim/cardsim.py",
                                     "--port",
                                     std::to_string(port),
                                     "--manifest",
                                     (m_dir / "manifest").string(),
                                     "--stats",
                                     (m_dir / "stats").string(),
                                     "--log",
                                     (m_dir / "log").string()};
    args.insert(args.end(), switches.begin(), switches.end());
    m_pid = ::fork();
    if (m_pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) ::dup2(devnull, STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    m_inserted = m_pid > 0 && WaitForState(true, 10000, m_port);
  }

  // The card showed up in the reader.
  bool Inserted() const { return m_inserted; }

  ~Simulator() {
    Remove();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Pulls the card (ends the simulator) and waits until the reader is empty.
  void Remove() {
    if (m_pid <= 0) return;
    int status = 0;
    // A card that pulled itself ends right after closing its link.
    bool pulledItself = false;
    for (int i = 0; i < 30 && !pulledItself; ++i) {
      pulledItself = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
      if (!pulledItself) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!pulledItself) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    WaitForState(false, 5000, m_port);
    // A card that left in the middle of a command fails pcscd's reset at
    // disconnect; a new card inserted before pcscd has powered the slot down
    // goes unnoticed by it. Give it that time.
    if (pulledItself) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }

  const std::filesystem::path& Folder() const { return m_dir; }

  std::vector<CardFile> Manifest() const {
    std::vector<CardFile> files;
    std::ifstream in(m_dir / "manifest");
    std::string dir, fid, hex;
    while (in >> dir >> fid >> hex)
      files.push_back({dir, static_cast<uint16_t>(std::stoul(fid, nullptr, 16)), FromHex(hex)});
    return files;
  }

  // The commands the card answered, in hex, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    std::ifstream in(m_dir / "log");
    std::string command, answer;
    while (in >> command >> answer) commands.push_back(command);
    return commands;
  }

  Stats ReadStats() const {
    Stats s;
    std::ifstream in(m_dir / "stats");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string key, a, b;
      fields >> key >> a >> b;
      if (key == "commands") s.commands = std::stol(a);
      if (key == "data_bytes") s.dataBytes = std::stol(a);
      if (key == "answer_bytes") s.answerBytes = std::stol(a);
      if (key == "ins") s.byInstruction[a] = std::stol(b);
      if (key == "card_download") s.cardDownload[a] = FromHex(b);
    }
    return s;
  }

  // Waits until the reader reports a card (present) or none; false on time-out.
  static bool WaitForState(bool present, int milliseconds, int port = VpcdPort()) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
      return false;
    bool reached = false;
    std::string reader = FindReader(context, port);
    if (!reader.empty()) {
      SCARD_READERSTATE state{};
      state.szReader = reader.c_str();
      state.dwCurrentState = SCARD_STATE_UNAWARE;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
      while (std::chrono::steady_clock::now() < deadline) {
        LONG rv = SCardGetStatusChange(context, 200, &state, 1);
        if (rv == SCARD_S_SUCCESS) {
          if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present) {
            reached = true;
            break;
          }
          state.dwCurrentState = state.dwEventState;
        } else if (rv != SCARD_E_TIMEOUT) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
    }
    SCardReleaseContext(context);
    return reached;
  }

  // The name of the vpcd reader of a port (this test run's by default).
  static std::string FindReader(SCARDCONTEXT context, int port = VpcdPort()) {
    const std::string suffix = port == 35964 ? "00 01" : "00 00";
    DWORD length = 0;
    if (SCardListReaders(context, nullptr, nullptr, &length) != SCARD_S_SUCCESS) return {};
    std::string names(length, '\0');
    if (SCardListReaders(context, nullptr, names.data(), &length) != SCARD_S_SUCCESS) return {};
    for (const char* p = names.c_str(); *p; p += std::strlen(p) + 1) {
      std::string name = p;
      if (name.find("Virtual PCD") != std::string::npos && name.size() >= 5 &&
          name.compare(name.size() - 5, 5, suffix) == 0)
        return name;
    }
    return {};
  }

 private:
  static int& Counter() {
    static int counter = 0;
    return counter;
  }

  int m_port;
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  bool m_inserted = false;
};

// pcscd answers and offers the vpcd reader of our port.
inline bool ReaderAvailable() {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
  bool found = !Simulator::FindReader(context).empty();
  SCardReleaseContext(context);
  return found;
}

// A connection to the card in the vpcd reader, shared mode, T=0 or T=1, with
// a transaction begun, as the card reader monitor holds it during a download.
class Connection {
 public:
  Connection() {
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context) != SCARD_S_SUCCESS) return;
    m_hasContext = true;
    std::string reader = Simulator::FindReader(m_context);
    if (reader.empty()) return;
    m_result = SCardConnect(m_context, reader.c_str(), SCARD_SHARE_SHARED,
                            SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &m_card, &m_protocol);
    if (m_result != SCARD_S_SUCCESS) return;
    m_connected = true;
    m_result = SCardBeginTransaction(m_card);
    m_inTransaction = m_result == SCARD_S_SUCCESS;
  }
  ~Connection() {
    if (m_inTransaction) SCardEndTransaction(m_card, SCARD_LEAVE_CARD);
    // Reset, so the next session starts with the master file selected.
    if (m_connected) SCardDisconnect(m_card, SCARD_RESET_CARD);
    if (m_hasContext) SCardReleaseContext(m_context);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const { return m_connected && m_inTransaction; }
  LONG Result() const { return m_result; }
  SCARDHANDLE Card() const { return m_card; }
  DWORD Protocol() const { return m_protocol; }

 private:
  SCARDCONTEXT m_context = 0;
  SCARDHANDLE m_card = 0;
  DWORD m_protocol = 0;
  LONG m_result = SCARD_E_NO_SERVICE;
  bool m_hasContext = false;
  bool m_connected = false;
  bool m_inTransaction = false;
};

// The test run's own pcscd (tools/services.d/pcscd.sh) stopped, as a user's
// smart-card service may stop, and started again. Only inside the private
// namespace of tools/with-services, where that pcscd is nobody else's; the
// one started again is stopped with the other services.
class PcscdOutage {
 public:
  static bool Allowed() { return PcscdAvailable() && std::getenv("KESTRUM_PRIVATE_SERVICES") != nullptr; }

  // Ends pcscd (SIGTERM) and waits until it no longer answers.
  static bool Stop() {
    const pid_t pid = Pid();
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return false;
    return WaitUntil([] { return !Answers(); }, 10000);
  }

  // Starts pcscd as the services did and waits until the reader is offered.
  static bool Start() {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      if (::fork() != 0) ::_exit(0);  // not this test's child: it outlives the test
      const int log = ::open("/tmp/kestrum-pcscd-again.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
      }
      ::execlp("pcscd", "pcscd", "-f", "-c", "/etc/reader.conf.d", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (child < 0) return false;
    ::waitpid(child, nullptr, 0);
    return WaitUntil([] { return Answers() && ReaderAvailable(); }, 20000);
  }

 private:
  static pid_t Pid() {
    std::ifstream in("/run/pcscd/pcscd.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }
  static bool Answers() {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
      return false;
    SCardReleaseContext(context);
    return true;
  }
  template <class Done>
  static bool WaitUntil(Done done, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
};

}  // namespace cardsim
