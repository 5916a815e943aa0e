// A TCP proxy on loopback between the program and the Firebird server, which
// a test can cut, silence or make refuse connections at a chosen moment.
#pragma once

#include <cstdint>

#include "testkit/LoopbackRelay.h"

class FaultProxy : public LoopbackRelay {
 public:
  // Forwards to 127.0.0.1:server_port, by default the port of the test
  // server the environment names.
  explicit FaultProxy(std::uint16_t server_port = DefaultServerPort())
      : LoopbackRelay("the fault proxy", server_port) {}

  static std::uint16_t DefaultServerPort();
};
