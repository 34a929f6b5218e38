// Test support: an HTTP server on the loopback address that gives each request a canned answer
// (the same one, or the next of a list), sent as slowly as a test asks, for the download engine's
// tests against real transfers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

// What the server sends for every request, then it closes the connection.
struct CannedAnswer {
  // The status line and the header lines, each ending in CR LF; the empty line follows.
  std::string head;
  std::string body;
  // The body is sent in this many pieces of about equal size (at least one), with a pause of
  // pauseMs milliseconds before every piece after the first.
  int pieces = 1;
  int pauseMs = 0;
};

// A list of answers, the n-th for the n-th request, the last for every request after it.
struct CannedAnswers {
  std::vector<CannedAnswer> list;
};

// Serves on a thread of its own from construction to destruction.
class TestHttpServer {
public:
  explicit TestHttpServer(CannedAnswer answer);
  explicit TestHttpServer(CannedAnswers answers);
  // Stops serving and waits for the thread.
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // False when no listening socket could be made (the URL then leads nowhere).
  bool listening() const { return listener_ != CURL_SOCKET_BAD; }
  // "http://127.0.0.1:PORT/file.bin".
  std::wstring url() const;
  // "http://127.0.0.1:PORT": the server as a proxy for libcurl.
  std::string proxyUrl() const;
  // The head of the last request received (request line and header lines up to the empty line);
  // empty before the first.
  std::string lastRequest() const;
  // The heads of every request received so far, in order.
  std::vector<std::string> requests() const;

private:
  void serve();
  void answer(curl_socket_t connection);

  const std::vector<CannedAnswer> answers_;
  std::uint16_t port_ = 0;
  curl_socket_t listener_ = CURL_SOCKET_BAD;
  std::atomic<bool> stopping_{false};
  mutable std::mutex requestMutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
