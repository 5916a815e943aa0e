// The client the tests' commands run through on Linux: the real one, as the
// program loads it. (On Windows, tests/windows/ServerDatabase.h gives the
// client under its Windows face.)
#pragma once

#include <memory>

#include "platform/ibx/ClientLibrary.h"

inline std::shared_ptr<ClientLibrary> TestClient() { return ClientLibrary::Default(); }
