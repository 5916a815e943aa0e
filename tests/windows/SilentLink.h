// A TCP proxy on loopback between the program and the test server that a
// test can make silent: no byte passes either way and nothing is closed, as
// on a dead route until TCP gives up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class SilentLink {
 public:
  // Listens on 127.0.0.1 at a free port and forwards to 127.0.0.1:server_port.
  explicit SilentLink(unsigned short server_port);
  ~SilentLink();
  SilentLink(const SilentLink&) = delete;
  SilentLink& operator=(const SilentLink&) = delete;

  // The database text that reaches `path` on the server through the link.
  std::string DatabaseName(const std::string& path) const;
  void Silence(bool silent) { silent_ = silent; }
  // While silent: true once bytes are held either way, a request or its
  // answer, so that a call of the program waits on the link.
  bool Holding() const { return holding_; }

 private:
  // Winsock's SOCKETs, kept out of this header so that it may follow
  // windows.h.
  using Socket = std::uintptr_t;
  struct Pair {
    Socket client, server;
  };
  void Run();

  Socket listener_ = ~Socket{0};
  unsigned short port_ = 0;
  unsigned short server_port_;
  std::vector<Pair> pairs_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> holding_{false};
};
