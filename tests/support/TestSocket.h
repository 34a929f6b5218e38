// Test support: TCP sockets to try socket options on, and the few calls a test's own loopback
// server needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include <curl/curl.h>

// A new, unconnected TCP socket (IPv4), which the caller closes with closeTestSocket;
// CURL_SOCKET_BAD when the system gave none.
curl_socket_t openTestSocket();

// Closes a socket from openTestSocket or the calls below; CURL_SOCKET_BAD is ignored.
void closeTestSocket(curl_socket_t socket);

// A socket listening on a free port of 127.0.0.1, whose number goes to `port`; CURL_SOCKET_BAD
// when none could be made. The caller closes it.
curl_socket_t listenOnLoopback(std::uint16_t& port);

// The next connection that arrives at `listener` (blocking); CURL_SOCKET_BAD on failure. The
// caller closes it.
curl_socket_t acceptConnection(curl_socket_t listener);

// A socket connected to 127.0.0.1:`port`; CURL_SOCKET_BAD on failure. The caller closes it.
curl_socket_t connectToLoopback(std::uint16_t port);

// Reads at most `size` bytes into `buffer` (blocking); the count, 0 at the end of the stream,
// -1 on failure.
long receiveSome(curl_socket_t socket, char* buffer, std::size_t size);

// Sends all `size` bytes of `data`; false when the connection fails (a peer that has gone raises
// no signal).
bool sendAll(curl_socket_t socket, const char* data, std::size_t size);

// Owns a socket for one scope (a new one from openTestSocket unless given one).
struct ScopedTestSocket {
  ScopedTestSocket() = default;
  explicit ScopedTestSocket(curl_socket_t owned) : socket(owned) {}
  ScopedTestSocket(const ScopedTestSocket&) = delete;
  ScopedTestSocket& operator=(const ScopedTestSocket&) = delete;
  ~ScopedTestSocket() { closeTestSocket(socket); }
  curl_socket_t socket = openTestSocket();
};
