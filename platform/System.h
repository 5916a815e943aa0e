// The few things the program needs from the operating system that differ
// between Linux and Windows, each written for both in one place.
#pragma once

#include <cstddef>
#include <string>

namespace System {

// A shared library loaded through the system loader by name or path, or
// nullptr; a symbol of it, or nullptr; the library released.
void* OpenLibrary(const std::string& name);
void* FindSymbol(void* library, const char* symbol);
void CloseLibrary(void* library);

}  // namespace System
