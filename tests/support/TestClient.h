// The client the tests' commands run through: the real one, which takes the
// block's walk on Firebird; or, in the run that sets
// CARDRECODE_TEST_PER_CARD=1, the real one behind a face that refuses the
// block as InterBase and Firebird before 2.5 do, so that the same tests
// cover the per-card transactions.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/ibx/ClientLibrary.h"

inline std::shared_ptr<ClientLibrary> TestClient() {
  const char* per_card = std::getenv("CARDRECODE_TEST_PER_CARD");
  if (per_card != nullptr && per_card[0] == '1') {
    static const auto face = ClientLibrary::Load({CLIENT_FACE_WITHOUT_BLOCKS});
    return face;
  }
  return ClientLibrary::Default();
}
