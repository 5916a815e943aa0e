// A TCP relay on loopback in front of the Firebird server: the one the
// tests' fault proxy, the Windows tests' silent link and the benchmark's
// slow link are made of. It listens on 127.0.0.1 at a free port, links each
// client it accepts to a connection of its own to the server, and passes
// the bytes each way on a thread of its own. It can hold every byte for a
// fixed delay (a WAN or a VPN), refuse new connections, fall silent, and
// cut every connection, at once or at a chosen byte; it counts what passes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class LoopbackRelay {
 public:
  // Forwards to 127.0.0.1:server_port, each way after `delay` (at most a
  // second); `what` names it in the failure raised when it cannot listen.
  // It ends with the object, and by itself after `lifetime`, so that a
  // benchmark that dies leaves no relay.
  LoopbackRelay(const std::string& what, std::uint16_t server_port,
                std::chrono::microseconds delay = {},
                std::chrono::seconds lifetime = std::chrono::hours(2));
  ~LoopbackRelay();
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  std::uint16_t Port() const { return port_; }
  // The database text that reaches `path` on the server through the relay.
  std::string DatabaseName(const std::string& path) const;

  // New connections are closed as soon as they are accepted.
  void RefuseNew(bool refuse) { refuse_ = refuse; }
  // Silent: no byte passes either way and nothing is closed, as on a dead
  // route until TCP gives up; new connections are taken and held too. Off
  // again, what was held goes on.
  void Silence(bool silent) { silent_ = silent; }
  // While silent: true once bytes are held either way, a request or its
  // answer, so that a call waits on the relay.
  bool Holding() const { return holding_; }
  // Closes every connection that is open now; returns once they are closed.
  void CutAll();
  // Cuts every connection once the server has sent this many bytes in all,
  // counted from the relay's start; 0 cancels.
  void CutAtServerBytes(std::int64_t bytes) { cut_at_server_bytes_ = bytes; }

  std::int64_t ServerBytes() const { return server_bytes_; }
  int Cuts() const { return cuts_; }
  int Accepted() const { return accepted_; }
  // The times the server answered after the client had sent, on any
  // connection.
  std::int64_t RoundTrips() const { return round_trips_; }

 private:
  // A socket as both systems can hold it (-1: none), kept out of this
  // header's includes so that it may follow windows.h.
  using Socket = std::intptr_t;
  struct Held {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };
  struct Link {
    Socket client = -1;
    Socket server = -1;
    std::vector<Held> to_server, to_client;
    bool client_spoke_last = false;
  };
  void Run();
  void Accept();
  void Close(Link& link);
  void CloseAll();

  Socket listener_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t server_port_;
  std::chrono::microseconds delay_;
  std::chrono::steady_clock::time_point end_of_life_;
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
  std::atomic<std::int64_t> round_trips_{0};
};
