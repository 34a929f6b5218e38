#include "support/TestSocket.h"

#include <algorithm>
#include <climits>

#include "utils/Handles_win.h"

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

} // namespace

curl_socket_t openTestSocket() {
  // Winsock is started once for the test process and left running.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : CURL_SOCKET_BAD;
}

void closeTestSocket(curl_socket_t socket) { UniqueSocket owner(socket); }

curl_socket_t listenOnLoopback(std::uint16_t& port) {
  UniqueSocket listener(openTestSocket());
  sockaddr_in address = loopback(0);
  int length = sizeof address;
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener.get(), 8) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return CURL_SOCKET_BAD;
  }
  port = ntohs(address.sin_port);
  return listener.release();
}

curl_socket_t acceptConnection(curl_socket_t listener) {
  return ::accept(listener, nullptr, nullptr);
}

curl_socket_t connectToLoopback(std::uint16_t port) {
  UniqueSocket socket(openTestSocket());
  const sockaddr_in address = loopback(port);
  if (!socket ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return CURL_SOCKET_BAD;
  }
  return socket.release();
}

long receiveSome(curl_socket_t socket, char* buffer, std::size_t size) {
  const int bounded = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  return ::recv(socket, buffer, bounded, 0);
}

bool sendAll(curl_socket_t socket, const char* data, std::size_t size) {
  while (size > 0) {
    const int bounded = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int sent = ::send(socket, data, bounded, 0);
    if (sent <= 0) {
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}
