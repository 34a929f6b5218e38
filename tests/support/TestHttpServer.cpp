#include "support/TestHttpServer.h"

#include <algorithm>
#include <chrono>

#include "support/TestSocket.h"

TestHttpServer::TestHttpServer(CannedAnswer answer)
    : TestHttpServer(CannedAnswers{{std::move(answer)}}) {}

TestHttpServer::TestHttpServer(CannedAnswers answers) : answers_(std::move(answers.list)) {
  listener_ = listenOnLoopback(port_);
  if (listening()) {
    thread_ = std::thread(&TestHttpServer::serve, this);
  }
}

TestHttpServer::~TestHttpServer() {
  if (thread_.joinable()) {
    stopping_.exchange(true);
    // Wakes the thread from its wait for a connection.
    closeTestSocket(connectToLoopback(port_));
    thread_.join();
  }
  closeTestSocket(listener_);
}

std::wstring TestHttpServer::url() const {
  return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/file.bin";
}

std::string TestHttpServer::proxyUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TestHttpServer::lastRequest() const {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  return requests_.empty() ? std::string() : requests_.back();
}

std::vector<std::string> TestHttpServer::requests() const {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  return requests_;
}

void TestHttpServer::serve() {
  while (!stopping_.load()) {
    const ScopedTestSocket connection(acceptConnection(listener_));
    if (connection.socket == CURL_SOCKET_BAD) {
      return;
    }
    if (!stopping_.load()) {
      answer(connection.socket);
    }
  }
}

void TestHttpServer::answer(curl_socket_t connection) {
  // The request is read up to its empty line and kept for lastRequest.
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const long got = receiveSome(connection, buffer, sizeof buffer);
    if (got <= 0) {
      return;
    }
    request.append(buffer, static_cast<std::size_t>(got));
  }
  std::size_t index = 0;
  {
    const std::lock_guard<std::mutex> lock(requestMutex_);
    requests_.push_back(request.substr(0, request.find("\r\n\r\n") + 2));
    index = std::min(requests_.size(), answers_.size()) - 1;
  }
  const CannedAnswer& answer = answers_[index];
  const std::string head = answer.head + "\r\n";
  if (!sendAll(connection, head.data(), head.size())) {
    return;
  }
  const std::size_t pieces = static_cast<std::size_t>(std::max(answer.pieces, 1));
  const std::size_t pieceSize = (answer.body.size() + pieces - 1) / pieces;
  for (std::size_t start = 0, piece = 0; start < answer.body.size(); start += pieceSize, ++piece) {
    if (piece > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
    }
    const std::size_t count = std::min(pieceSize, answer.body.size() - start);
    if (!sendAll(connection, answer.body.data() + start, count)) {
      return;
    }
  }
}
