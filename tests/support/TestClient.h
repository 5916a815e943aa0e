// The client the tests' commands run through: the real one, which takes the
// block's walk on Firebird; or, in the run that sets
// CARDRECODE_TEST_PER_CARD=1, the real one behind a face that refuses the
// block as InterBase and Firebird before 2.5 do, so that the same tests
// cover the per-card transactions.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/ibx/ClientLibrary.h"

// True in the run of the card tests on the per-card walk.
inline bool TestsTakeThePerCardWalk() {
  const char* per_card = std::getenv("CARDRECODE_TEST_PER_CARD");
  return per_card != nullptr && per_card[0] == '1';
}

// The face the client of this run is seen through, for a test that counts
// its calls: the one that refuses the block, or the plain one.
inline const char* TestClientFace() {
  return TestsTakeThePerCardWalk() ? CLIENT_FACE_WITHOUT_BLOCKS : CLIENT_FACE;
}

inline std::shared_ptr<ClientLibrary> TestClient() {
  if (TestsTakeThePerCardWalk()) {
    static const auto face = ClientLibrary::Load({CLIENT_FACE_WITHOUT_BLOCKS});
    return face;
  }
  return ClientLibrary::Default();
}
