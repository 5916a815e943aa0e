// A slow link for the benchmark: a TCP proxy on loopback in front of the
// Firebird server that holds every byte for a fixed delay each way, as a WAN
// or VPN between a site's workstation and its server does, and counts the
// round trips that cross it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/LoopbackListener.h"

class DelayLink {
 public:
  // Listens on 127.0.0.1 at a free port and forwards to 127.0.0.1:server_port,
  // each way after `delay` (at most a second). It ends with the object, and
  // by itself after `lifetime`, so that a benchmark that dies leaves no proxy.
  DelayLink(std::chrono::microseconds delay, std::uint16_t server_port,
            std::chrono::seconds lifetime = std::chrono::hours(2));
  ~DelayLink();
  DelayLink(const DelayLink&) = delete;
  DelayLink& operator=(const DelayLink&) = delete;

  // The database text that reaches `path` on the server through the link.
  std::string DatabaseName(const std::string& path) const;
  // Round trips so far: the times the server answered after the client had
  // sent, on any connection.
  std::int64_t RoundTrips() const { return round_trips_; }

 private:
  void Run();

  std::chrono::microseconds delay_;
  std::uint16_t server_port_;
  std::chrono::steady_clock::time_point end_of_life_;
  LoopbackListener listener_{"the delay link"};
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> round_trips_{0};
  std::thread thread_;
};
