#include "platform/System.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/mman.h>

#include <cstdlib>
#endif

#include "platform/Unicode.h"

namespace System {

#ifdef _WIN32

void* OpenLibrary(const std::string& name) {
  return reinterpret_cast<void*>(::LoadLibraryA(name.c_str()));
}

void* FindSymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void CloseLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

// Large pages need a privilege that desktop accounts lack.
std::size_t HugePageSize() { return 0; }
void* AllocateHugePages(std::size_t) { return nullptr; }
void FreeHugePages(void*) {}

std::string FileNameFromUtf16(std::u16string_view name) {
  if (name.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(name.data());
  const int length = static_cast<int>(name.size());
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide, length, text.data(), bytes, nullptr, nullptr);
  return text;
}

#else

void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* FindSymbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

void CloseLibrary(void* library) { ::dlclose(library); }

std::size_t HugePageSize() { return std::size_t{2} << 20; }

void* AllocateHugePages(std::size_t bytes) {
  void* memory = std::aligned_alloc(HugePageSize(), bytes);
  // Transparent huge pages back the block once it is touched, a fault per
  // 2 MiB instead of one per 4 KiB.
  if (memory != nullptr) ::madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void FreeHugePages(void* memory) { std::free(memory); }

std::string FileNameFromUtf16(std::u16string_view name) {
  std::string text;
  text.reserve(name.size() * 3);
  for (std::size_t i = 0; i < name.size();) AppendUtf8(text, NextCodePoint(name, i));
  return text;
}

#endif

}  // namespace System
