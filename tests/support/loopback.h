// A TCP listener on 127.0.0.1 for the tests' own servers.
#ifndef URLCAT_TESTS_SUPPORT_LOOPBACK_H_
#define URLCAT_TESTS_SUPPORT_LOOPBACK_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/// A socket listening on 127.0.0.1, on a port of the kernel's choosing,
/// with `backlog`; `address` is filled with where it listens. -1 (and
/// nothing open) when it cannot be made.
inline int ListenOnLoopback(int backlog, sockaddr_in& address) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  return listener;
}

#endif  // URLCAT_TESTS_SUPPORT_LOOPBACK_H_
