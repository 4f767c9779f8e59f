// Fetching the maker's pages against a local web server with a test CA:
// HTTPS with the CA of the settings only, never plain HTTP (also not by a
// redirect), and every failure a failure: a wrong CA, a stalled server, an
// HTTP error, a page too long, a cancelled fetch.

#include "shell/web_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "shell/https_test_server.h"

namespace {

class WebFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_server.Start()) GTEST_SKIP() << "the test web server did not start (python3, openssl)";
    m_server.Page("embedded/update.shtml", "<html><body>page</body></html>");
  }
  std::string Https(const std::string& path) const { return "https://" + m_server.Host() + path; }
  WebFetchOptions Options() const {
    WebFetchOptions o;
    o.caFile = m_server.CaFile();
    o.timeout = std::chrono::seconds(20);
    return o;
  }
  bool PlainPortContacted() const {
    const auto r = m_server.Requests();
    return std::any_of(r.begin(), r.end(), [](const std::string& l) { return l.rfind("http ", 0) == 0; });
  }

  HttpsTestServer m_server;
};

TEST_F(WebFetchTest, PageComesWithTheTestCa) {
  const WebFetchResult r = FetchWebPage(Https("/embedded/update.shtml?version=5.2.0&lang=EN"), Options());
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.body, "<html><body>page</body></html>");
  EXPECT_EQ(r.httpStatus, 200);
  EXPECT_EQ(m_server.Requests(),
            std::vector<std::string>{"https /embedded/update.shtml?version=5.2.0&lang=EN"});
}

TEST_F(WebFetchTest, CertificateMustLeadToTheTrustedCa) {
  WebFetchOptions other = Options();
  other.caFile = m_server.OtherCaFile();
  EXPECT_FALSE(FetchWebPage(Https("/embedded/update.shtml"), other).ok);
  // The system's store does not know the test CA.
  WebFetchOptions system = Options();
  system.caFile.clear();
  EXPECT_FALSE(FetchWebPage(Https("/embedded/update.shtml"), system).ok);
}

TEST_F(WebFetchTest, PlainHttpIsRefusedAndNeverContacted) {
  const std::string plain =
      "http://127.0.0.1:" + std::to_string(m_server.HttpPort()) + "/embedded/update.shtml";
  const WebFetchResult r = FetchWebPage(plain, Options());
  EXPECT_FALSE(r.ok);
  // A redirect from the secure server to plain HTTP is not followed either.
  EXPECT_FALSE(FetchWebPage(Https("/redirect-http/embedded/update.shtml"), Options()).ok);
  EXPECT_FALSE(PlainPortContacted());
}

TEST_F(WebFetchTest, FailuresAreFailures) {
  // Missing page: HTTP 404.
  const WebFetchResult missing = FetchWebPage(Https("/embedded/none.shtml"), Options());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.httpStatus, 404);

  // A server that never answers: the time-out ends the fetch.
  WebFetchOptions quick = Options();
  quick.timeout = std::chrono::seconds(1);
  EXPECT_FALSE(FetchWebPage(Https("/stall/embedded/update.shtml"), quick).ok);

  // A page longer than allowed.
  m_server.Page("big.html", std::string(5000, 'x'));
  WebFetchOptions small = Options();
  small.maxBytes = 4096;
  EXPECT_FALSE(FetchWebPage(Https("/big.html"), small).ok);
  small.maxBytes = 5000;
  EXPECT_TRUE(FetchWebPage(Https("/big.html"), small).ok);

  // Nothing listens there.
  EXPECT_FALSE(FetchWebPage("https://127.0.0.1:1/x", Options()).ok);
}

// Each failure says what kind it was, so the user can be told the cause.
TEST_F(WebFetchTest, AFailureSaysItsKind) {
  m_server.Page("big.html", std::string(5000, 'x'));
  WebFetchOptions otherCa = Options();
  otherCa.caFile = m_server.OtherCaFile();
  WebFetchOptions small = Options();
  small.maxBytes = 4096;
  struct Case {
    const char* what;
    std::string address;
    WebFetchOptions options;
    WebFetchTrouble trouble;
    std::string detail;  // "*": any, not empty
  } cases[] = {
      {"a certificate of a CA not trusted", Https("/embedded/update.shtml"), otherCa,
       WebFetchTrouble::Certificate, "*"},
      {"a redirect to plain HTTP", Https("/redirect-http/embedded/update.shtml"), Options(),
       WebFetchTrouble::Redirect,
       "http://127.0.0.1:" + std::to_string(m_server.HttpPort()) + "/redirect-http/embedded/update.shtml"},
      {"redirects without end", Https("/redirect-loop/x"), Options(), WebFetchTrouble::Redirect,
       "more than 5 redirects"},
      {"a page too long", Https("/big.html"), small, WebFetchTrouble::TooLong, ""},
      {"no such page", Https("/embedded/none.shtml"), Options(), WebFetchTrouble::HttpStatus, ""},
      {"nobody listening", "https://127.0.0.1:1/x", Options(), WebFetchTrouble::Connection, ""},
      {"plain HTTP asked for", "http://127.0.0.1:1/x", Options(), WebFetchTrouble::NotHttps,
       "http://127.0.0.1:1/x"},
  };
  for (const Case& c : cases) {
    const WebFetchResult r = FetchWebPage(c.address, c.options);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(static_cast<int>(r.trouble), static_cast<int>(c.trouble)) << c.what << ": " << r.problem;
    if (c.detail == "*") {
      EXPECT_FALSE(r.detail.empty()) << c.what;
    } else if (!c.detail.empty()) {
      EXPECT_EQ(r.detail, c.detail) << c.what;
    }
  }
  EXPECT_FALSE(PlainPortContacted());
}

TEST_F(WebFetchTest, CancelEndsAStalledFetch) {
  std::atomic<bool> cancel{false};
  WebFetchOptions o = Options();
  o.timeout = std::chrono::seconds(60);
  o.cancel = &cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const WebFetchResult r = FetchWebPage(Https("/stall/embedded/update.shtml"), o);
  stopper.join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(static_cast<int>(r.trouble), static_cast<int>(WebFetchTrouble::Cancelled));
}

}  // namespace
