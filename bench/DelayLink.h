// A slow link for the benchmark: a TCP proxy on loopback in front of the
// Firebird server that holds every byte for a fixed delay each way, as a WAN
// or VPN between a site's workstation and its server does, and counts the
// round trips that cross it (RoundTrips).
#pragma once

#include <chrono>
#include <cstdint>

#include "testkit/LoopbackRelay.h"

class DelayLink : public LoopbackRelay {
 public:
  // Each way after `delay` (at most a second). It ends with the object, and
  // by itself after `lifetime`, so that a benchmark that dies leaves no
  // proxy.
  DelayLink(std::chrono::microseconds delay, std::uint16_t server_port,
            std::chrono::seconds lifetime = std::chrono::hours(2))
      : LoopbackRelay("the delay link", server_port, delay, lifetime) {}
};
