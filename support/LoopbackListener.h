// The listening end of a proxy on loopback in front of the Firebird server
// (the tests' fault proxy, the benchmark's slow link): a socket on
// 127.0.0.1 at a free port, and each client it accepts linked to a
// connection of its own to the server.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class LoopbackListener {
 public:
  // `what` names the proxy in the failure raised when it cannot listen.
  explicit LoopbackListener(const std::string& what);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Fd() const { return fd_; }
  std::uint16_t Port() const { return port_; }
  // The database text that reaches `path` on the server through the proxy.
  std::string DatabaseName(const std::string& path) const;

  // Accepts the next client and connects it to 127.0.0.1:server_port, both
  // ends sending at once (no Nagle delay): {client, server}. {-1, -1} when
  // either fails, or when `refuse` says to close the client at once.
  std::pair<int, int> AcceptLinked(std::uint16_t server_port, bool refuse = false);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};
