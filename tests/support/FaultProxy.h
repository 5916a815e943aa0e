// A TCP proxy on loopback between the program and the Firebird server, which
// a test can cut or make refuse connections at a chosen moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

class FaultProxy {
 public:
  // Listens on 127.0.0.1 at a free port and forwards to 127.0.0.1:server_port,
  // by default the port of the test server the environment names.
  explicit FaultProxy(std::uint16_t server_port = DefaultServerPort());
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  static std::uint16_t DefaultServerPort();
  std::uint16_t Port() const { return listener_.Port(); }
  // The database text that reaches `path` on the server through the proxy.
  std::string DatabaseName(const std::string& path) const;

  // Closes every connection that is open now; returns once they are closed.
  void CutAll();
  // New connections are closed as soon as they are accepted.
  void RefuseNew(bool refuse) { refuse_ = refuse; }
  // Silent: no byte passes either way and nothing is closed, as on a dead
  // route until TCP gives up; new connections are taken and held too. Off
  // again, what was held goes on.
  void Silence(bool silent) { silent_ = silent; }
  // While silent: true once bytes are held either way, a request or its
  // answer, so that a call waits on the link.
  bool Holding() const { return holding_; }
  // Cuts every connection once the server has sent this many bytes in all,
  // counted from the proxy's start; 0 cancels.
  void CutAtServerBytes(std::int64_t bytes) { cut_at_server_bytes_ = bytes; }

  std::int64_t ServerBytes() const { return server_bytes_; }
  int Cuts() const { return cuts_; }
  int Accepted() const { return accepted_; }

 private:
  struct Link {
    int client;
    int server;
  };
  void Run();
  void CloseLink(Link& link);

  LoopbackListener listener_{"the fault proxy"};
  std::uint16_t server_port_;
  std::vector<Link> links_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_all_{false};
  std::atomic<bool> refuse_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> holding_{false};
  std::atomic<std::int64_t> cut_at_server_bytes_{0};
  std::atomic<std::int64_t> server_bytes_{0};
  std::atomic<int> cuts_{0};
  std::atomic<int> accepted_{0};
};
