#include "System.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace System {

#ifdef _WIN32

void* OpenLibrary(const std::string& name) {
  return reinterpret_cast<void*>(::LoadLibraryA(name.c_str()));
}

void* FindSymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void CloseLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

#else

void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* FindSymbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

void CloseLibrary(void* library) { ::dlclose(library); }

#endif

}  // namespace System
