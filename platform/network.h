// The network seam: TCP listening and connecting for the network HotSync.
// Natively over POSIX sockets; the Windows build of the stand-in host has
// no network back end (Network::Current()->Available() is false there):
// on Windows the real HotSync Manager listens.
//
// Results are 0, the system's error number, or one of the negative codes
// below.
#ifndef PLATFORM_NETWORK_H_
#define PLATFORM_NETWORK_H_

#include <cstdint>
#include <string>

namespace platform {

constexpr int32_t kNetClosed = -1;       // the peer closed the connection
constexpr int32_t kNetTimeout = -2;      // nothing came within the time-out
constexpr int32_t kNetUnsupported = -3;  // no network back end
constexpr int32_t kNetBadAddress = -4;   // the address does not resolve

// One TCP connection. Deleting it closes it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Up to n bytes, at least one; waits at most timeout_ms (0: for ever).
  virtual int32_t Read(void* buffer, uint32_t n, uint32_t* got,
                       uint32_t timeout_ms) = 0;
  // All n bytes.
  virtual int32_t Write(const void* buffer, uint32_t n) = 0;
  // The peer's address as "a.b.c.d:port".
  virtual std::string Peer() const = 0;
};

// A listening socket. Deleting it stops listening.
class Listener {
 public:
  virtual ~Listener() = default;
  // The next connection; waits at most timeout_ms (0: for ever).
  virtual int32_t Accept(Connection** connection, uint32_t timeout_ms) = 0;
  // The address and port it listens on (the port the system chose for 0).
  virtual std::string Address() const = 0;
  virtual uint16_t Port() const = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  static Network* Current();
  virtual bool Available() const = 0;
  // Listens on address ("127.0.0.1", "0.0.0.0", a host name) and port.
  virtual int32_t Listen(const std::string& address, uint16_t port,
                         Listener** listener) = 0;
  virtual int32_t Connect(const std::string& host, uint16_t port,
                          Connection** connection) = 0;
  virtual std::string ErrorText(int32_t error) const = 0;
};

}  // namespace platform

#endif  // PLATFORM_NETWORK_H_
