#pragma once
// The web server of the web page tests (tests/peers/https/https_server.py)
// for one test: a test CA made for the run, the pages a test puts in, HTTPS
// and plain HTTP on ports of their own on 127.0.0.1, and the log of the
// requests that came. Header only, for the display-free and the window
// tests alike.
//
//   HttpsTestServer server;
//   ASSERT_TRUE(server.Start()) << "no /usr/bin/python3 or openssl";
//   server.Page("embedded/update.shtml", "<html>...</html>");
//   ... "https://" + server.Host() + "/embedded/update.shtml", trusting server.CaFile()

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_process.h"
#include "support/silent_server.h"
#include "support/temp_folder.h"

class HttpsTestServer {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";

  bool Start() {
    if (::access(kPython, X_OK) != 0) return false;
    const std::string script = std::string(KESTRUM_SOURCE_DIR) + "/tests/peers/https/https_server.py";
    if (!m_peer.Start(kPython, {script, "--dir", m_dir.Path()}, 120000)) return false;
    std::ifstream ports(m_dir / "ports");
    ports >> m_https >> m_http;
    return m_https > 0 && m_http > 0;
  }

  // Puts a page at path (below the server's root, no leading '/').
  void Page(const std::string& path, const std::string& html) const {
    m_dir.WriteFile("pages/" + path, html);
  }

  int HttpsPort() const { return m_https; }
  int HttpPort() const { return m_http; }
  // The host setting for this server: "localhost:<https port>" (the name
  // its certificate carries).
  std::string Host() const { return "localhost:" + std::to_string(m_https); }
  std::string CaFile() const { return m_dir / "ca.pem"; }
  std::string OtherCaFile() const { return m_dir / "other-ca.pem"; }

  // The requests so far, "https /path?query" or "http /path?query".
  std::vector<std::string> Requests() const {
    std::ifstream in(m_dir / "requests.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  TempFolder m_dir;
  testsupport::PeerProcess m_peer;
  int m_https = 0;
  int m_http = 0;
};
