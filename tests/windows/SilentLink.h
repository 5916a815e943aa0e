// A TCP proxy on loopback between the program and the test server that a
// test can make silent (Silence): no byte passes either way and nothing is
// closed, as on a dead route until TCP gives up.
#pragma once

#include "testkit/LoopbackRelay.h"

class SilentLink : public LoopbackRelay {
 public:
  explicit SilentLink(unsigned short server_port) : LoopbackRelay("the silent link", server_port) {}
};
