#include "support/TestSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "utils/Handles_posix.h"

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
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return socket >= 0 ? socket : CURL_SOCKET_BAD;
}

void closeTestSocket(curl_socket_t socket) { UniqueFd owner(socket); }

curl_socket_t listenOnLoopback(std::uint16_t& port) {
  UniqueFd listener(openTestSocket());
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener.get(), 8) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return CURL_SOCKET_BAD;
  }
  port = ntohs(address.sin_port);
  return listener.release();
}

curl_socket_t acceptConnection(curl_socket_t listener) {
  int connection = -1;
  do {
    connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (connection < 0 && errno == EINTR);
  return connection >= 0 ? connection : CURL_SOCKET_BAD;
}

curl_socket_t connectToLoopback(std::uint16_t port) {
  UniqueFd socket(openTestSocket());
  const sockaddr_in address = loopback(port);
  if (!socket ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return CURL_SOCKET_BAD;
  }
  return socket.release();
}

long receiveSome(curl_socket_t socket, char* buffer, std::size_t size) {
  ssize_t got = -1;
  do {
    got = ::recv(socket, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

bool sendAll(curl_socket_t socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}
