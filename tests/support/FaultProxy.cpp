/*
 * Finds the port to forward to, 3050 without a test server.
 */
#include "tests/support/FaultProxy.h"

#include "tests/support/TestDatabase.h"

std::uint16_t FaultProxy::DefaultServerPort() {
  const auto server = TestServer::FromEnvironment();
  return server ? server->Port() : 3050;
}
