/*
 * Blocking IPv4 TCP on BSD sockets. Listen and Connect both turn a name into a sockaddr_in through
 * Resolve, open a socket and hand the caller a heap object that owns the descriptor and closes it
 * when deleted. Accept and Read first wait in WaitReadable, which is where their timeouts apply;
 * Write takes none. These calls report 0, an errno value or one of the kNet codes, and ErrorText
 * turns the failures into words.
 */
#include "platform/network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

std::string AddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Waits for fd to be readable; 0, kNetTimeout or errno.
int32_t WaitReadable(int fd, uint32_t timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    // poll waits without limit on a negative timeout, so a timeout_ms of 0 means wait forever, not
    // return at once.
    const int n = poll(&p, 1, timeout_ms == 0 ? -1 : static_cast<int>(timeout_ms));
    if (n > 0) return 0;
    if (n == 0) return kNetTimeout;
    // A signal restarts the wait with the full timeout: a 1000 ms wait interrupted after 900 ms
    // can last 1900 ms.
    if (errno != EINTR) return errno;
  }
}

int32_t Resolve(const std::string& host, uint16_t port, sockaddr_in* out) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 ||
      found == nullptr) {
    return kNetBadAddress;
  }
  // The AF_INET hint makes the first result a sockaddr_in, so the copy fits. No service name was
  // given, so the port is filled in afterwards, in network byte order.
  std::memcpy(out, found->ai_addr, sizeof(*out));
  out->sin_port = htons(port);
  freeaddrinfo(found);
  return 0;
}

class PosixConnection : public Connection {
 public:
  PosixConnection(int fd, const std::string& peer) : fd_(fd), peer_(peer) {
    const int on = 1;
    // Requests and answers alternate: nothing waits to fill a segment.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  ~PosixConnection() override { close(fd_); }

  int32_t Read(void* buffer, uint32_t n, uint32_t* got,
               uint32_t timeout_ms) override {
    *got = 0;
    const int32_t ready = WaitReadable(fd_, timeout_ms);
    if (ready != 0) return ready;
    for (;;) {
      const ssize_t k = recv(fd_, buffer, n, 0);
      if (k > 0) {
        *got = static_cast<uint32_t>(k);
        return 0;
      }
      // Zero from recv is the peer's orderly shutdown; a reset gets the same code, so callers see
      // one kind of ending.
      if (k == 0) return kNetClosed;
      if (errno == ECONNRESET) return kNetClosed;
      if (errno != EINTR) return errno;
    }
  }

  int32_t Write(const void* buffer, uint32_t n) override {
    const char* p = static_cast<const char*>(buffer);
    while (n > 0) {
      // send may take only part: of 1000 bytes it may accept 600, and the loop goes on with the
      // last 400. MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE,
      // which by default would end the process.
      const ssize_t k = send(fd_, p, n, MSG_NOSIGNAL);
      if (k < 0) {
        if (errno == EINTR) continue;
        return errno == EPIPE || errno == ECONNRESET ? kNetClosed : errno;
      }
      p += k;
      n -= static_cast<uint32_t>(k);
    }
    return 0;
  }

  std::string Peer() const override { return peer_; }

 private:
  int fd_;
  std::string peer_;
};

class PosixListener : public Listener {
 public:
  PosixListener(int fd, const sockaddr_in& bound) : fd_(fd), bound_(bound) {}
  ~PosixListener() override { close(fd_); }

  int32_t Accept(Connection** connection, uint32_t timeout_ms) override {
    const int32_t ready = WaitReadable(fd_, timeout_ms);
    if (ready != 0) return ready;
    sockaddr_in peer;
    socklen_t size = sizeof(peer);
    int fd;
    do {
      fd = accept(fd_, reinterpret_cast<sockaddr*>(&peer), &size);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    *connection = new PosixConnection(fd, AddressText(peer));
    return 0;
  }

  std::string Address() const override { return AddressText(bound_); }
  uint16_t Port() const override { return ntohs(bound_.sin_port); }

 private:
  int fd_;
  sockaddr_in bound_;
};

class PosixNetwork : public Network {
 public:
  bool Available() const override { return true; }

  int32_t Listen(const std::string& address, uint16_t port,
                 Listener** listener) override {
    sockaddr_in bound;
    int32_t rc = Resolve(address, port, &bound);
    if (rc != 0) return rc;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    socklen_t size = sizeof(bound);
    // getsockname overwrites bound with what the kernel really assigned, so after a Listen on port
    // 0 the listener's Port and Address give the chosen port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      // Saved before close, which may set errno itself.
      rc = errno;
      close(fd);
      return rc;
    }
    *listener = new PosixListener(fd, bound);
    return 0;
  }

  int32_t Connect(const std::string& host, uint16_t port,
                  Connection** connection) override {
    sockaddr_in peer;
    int32_t rc = Resolve(host, port, &peer);
    if (rc != 0) return rc;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int result;
    do {
      result = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      rc = errno;
      close(fd);
      return rc;
    }
    *connection = new PosixConnection(fd, AddressText(peer));
    return 0;
  }

  std::string ErrorText(int32_t error) const override {
    switch (error) {
      case kNetClosed:
        return "the connection was closed";
      case kNetTimeout:
        return "timed out";
      case kNetUnsupported:
        return "no network support in this build";
      case kNetBadAddress:
        return "the address does not resolve";
      default:
        return std::strerror(error);
    }
  }
};

}  // namespace

// Built on the first call and shared by all callers, who must not delete it.
Network* Network::Current() {
  static PosixNetwork network;
  return &network;
}

}  // namespace platform
