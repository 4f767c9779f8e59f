#pragma once
// Fetching one of the maker's web pages over HTTPS (libcurl), for the web
// page dialog. Runs on the calling thread, so callers run it on a worker.
//
// Only https addresses are fetched, redirects only to https addresses (at
// most 5). The server's certificate must lead to a trusted CA (the caFile
// when given, else the system's store) and name the host. The whole fetch
// takes at most timeout; a cancel flag, when given, ends it early. The page
// is at most maxBytes long; a longer one, an HTTP status from 400 up or any
// transfer error is a failure.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

// The longest page fetched unless the options say otherwise.
inline constexpr std::size_t kDefaultWebPageMaxBytes = 1 << 20;

struct WebFetchOptions {
  std::string caFile;  // PEM file of trusted CA certificates; empty: the system's store
  std::chrono::milliseconds timeout{30000};
  std::size_t maxBytes = kDefaultWebPageMaxBytes;
  const std::atomic<bool>* cancel = nullptr;  // set: the fetch ends as soon as it can
};

// What kind of trouble ended a fetch, so the user can be told the cause.
enum class WebFetchTrouble {
  None,
  NotHttps,     // the address is no https address
  Connection,   // no connection, a broken one, or no answer in time
  Certificate,  // the server's certificate is not trusted or does not name it
  Redirect,     // a redirect to an address that is not https, or too many
  TooLong,      // the page is longer than maxBytes
  HttpStatus,   // the server answered with a status from 400 up
  Cancelled,    // the cancel flag ended it
};

struct WebFetchResult {
  bool ok = false;
  std::string body;     // the page, when ok
  long httpStatus = 0;  // the last response's status, 0 when none came
  std::string problem;  // why it failed, for the trace
  WebFetchTrouble trouble = WebFetchTrouble::None;
  // For Certificate and Redirect: the detail the user is shown (the
  // library's reason the certificate was refused, the address a redirect
  // was refused to or "more than 5 redirects").
  std::string detail;
};

// The most redirects a fetch follows.
inline constexpr long kMaxWebRedirects = 5;

WebFetchResult FetchWebPage(const std::string& address, const WebFetchOptions& options);
