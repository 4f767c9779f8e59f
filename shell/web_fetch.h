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

struct WebFetchOptions {
  std::string caFile;  // PEM file of trusted CA certificates; empty: the system's store
  std::chrono::milliseconds timeout{30000};
  std::size_t maxBytes = 1 << 20;
  const std::atomic<bool>* cancel = nullptr;  // set: the fetch ends as soon as it can
};

struct WebFetchResult {
  bool ok = false;
  std::string body;     // the page, when ok
  long httpStatus = 0;  // the last response's status, 0 when none came
  std::string problem;  // why it failed, for the trace
};

WebFetchResult FetchWebPage(const std::string& address, const WebFetchOptions& options);
