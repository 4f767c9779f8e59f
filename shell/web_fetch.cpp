#include "shell/web_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct Transfer {
  std::string body;
  std::size_t maxBytes = 0;
  bool tooLong = false;
  const std::atomic<bool>* cancel = nullptr;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t->body.size() + bytes > t->maxBytes) {
    t->tooLong = true;
    return 0;  // ends the transfer with a write error
  }
  t->body.append(data, bytes);
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<const Transfer*>(user);
  return t->cancel != nullptr && t->cancel->load() ? 1 : 0;
}

bool StartsWithHttps(const std::string& address) {
  if (address.size() < 8) return false;
  std::string scheme = address.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme == "https://";
}

// The certificate's own fault out of the library's sentence ("SSL
// certificate problem: self-signed certificate" gives "self-signed
// certificate").
std::string CertificateReason(const std::string& problem) {
  const auto colon = problem.rfind(": ");
  return colon == std::string::npos ? problem : problem.substr(colon + 2);
}

// The kind of a failed transfer (problem: the library's words for it) and
// the detail the user is shown.
WebFetchTrouble Classify(CURL* c, CURLcode code, const Transfer& transfer, const std::string& problem,
                         std::string& detail) {
  if (transfer.tooLong) return WebFetchTrouble::TooLong;
  if (transfer.cancel != nullptr && transfer.cancel->load()) return WebFetchTrouble::Cancelled;
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      detail = CertificateReason(problem);
      return WebFetchTrouble::Certificate;
    case CURLE_SSL_CACERT_BADFILE:
      // The trusted-certificate file of the settings cannot be read: named whole.
      detail = problem;
      return WebFetchTrouble::Certificate;
    case CURLE_TOO_MANY_REDIRECTS:
      detail = "more than " + std::to_string(kMaxWebRedirects) + " redirects";
      return WebFetchTrouble::Redirect;
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // The first address is https (checked before): a redirect led away from it.
      long redirects = 0;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
      char* url = nullptr;
      curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url);
      if (redirects == 0 && url == nullptr) return WebFetchTrouble::Connection;
      detail = url != nullptr ? url : "";
      return WebFetchTrouble::Redirect;
    }
    default:
      return WebFetchTrouble::Connection;
  }
}

}  // namespace

WebFetchResult FetchWebPage(const std::string& address, const WebFetchOptions& options) {
  WebFetchResult result;
  if (!StartsWithHttps(address)) {
    result.problem = "not an https address";
    result.trouble = WebFetchTrouble::NotHttps;
    result.detail = address;
    return result;
  }
  // Once per process, before any thread uses libcurl; never undone, as a
  // fetch may still be ending on its worker while the program exits.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.problem = "libcurl could not start";
    result.trouble = WebFetchTrouble::Connection;
    return result;
  }
  Transfer transfer;
  transfer.maxBytes = options.maxBytes;
  transfer.cancel = options.cancel;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxWebRedirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: other threads run
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Kestrum");

  const CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  if (code != CURLE_OK) {
    result.problem = transfer.tooLong ? "the page is too long" : (*error ? error : curl_easy_strerror(code));
    result.trouble = Classify(c, code, transfer, result.problem, result.detail);
    return result;
  }
  if (result.httpStatus >= 400) {
    result.problem = "HTTP status " + std::to_string(result.httpStatus);
    result.trouble = WebFetchTrouble::HttpStatus;
    return result;
  }
  result.ok = true;
  result.body = std::move(transfer.body);
  return result;
}
