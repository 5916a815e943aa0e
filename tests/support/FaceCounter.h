// A counter or setting that a test client face (tests/face/) exports, read
// and written by the test in the loaded face itself.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

// The face must already be loaded (ClientLibrary::Load); it stays loaded.
inline int* FaceCounter(const char* face, const char* name) {
  void* handle = ::dlopen(face, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) throw std::runtime_error(std::string(face) + " is not loaded");
  auto* counter = static_cast<int*>(::dlsym(handle, name));
  ::dlclose(handle);
  if (counter == nullptr) throw std::runtime_error(std::string(face) + " has no " + name);
  return counter;
}
