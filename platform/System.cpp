#include "platform/System.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <dlfcn.h>
#include <sys/mman.h>

#include <cstdlib>
#endif

#include "platform/Unicode.h"

namespace System {

#ifdef _WIN32

namespace {

std::wstring Widened(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
  return wide;
}

bool IsFullPath(const std::wstring& path) {
  return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.rfind(L"\\\\", 0) == 0;
}

// Where a client library is looked for, in order.
std::vector<std::wstring> LibraryFolders() {
  std::vector<std::wstring> folders;
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::wstring program(path, length);
    folders.push_back(program.substr(0, program.find_last_of(L"\\/")));
  }
  if (const UINT n = ::GetSystemDirectoryW(path, MAX_PATH); n > 0 && n < MAX_PATH)
    folders.emplace_back(path, n);
  if (const UINT n = ::GetWindowsDirectoryW(path, MAX_PATH); n > 0 && n < MAX_PATH)
    folders.emplace_back(path, n);
  std::wstring variable(::GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  variable.resize(
      ::GetEnvironmentVariableW(L"PATH", variable.data(), static_cast<DWORD>(variable.size())));
  for (std::size_t start = 0; start <= variable.size();) {
    std::size_t end = variable.find(L';', start);
    if (end == std::wstring::npos) end = variable.size();
    std::wstring folder = variable.substr(start, end - start);
    if (folder.size() > 1 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    // A relative entry ("." among them) names a folder under the current one.
    if (IsFullPath(folder)) folders.push_back(folder);
    start = end + 1;
  }
  return folders;
}

}  // namespace

void* OpenLibrary(const std::string& name) {
  const std::wstring wide = Widened(name);
  // Loaded by its full path, with the libraries it needs looked for in its
  // own folder first, as an installed client expects.
  const auto load = [](const std::wstring& path) {
    return reinterpret_cast<void*>(
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  };
  if (wide.find_first_of(L"\\/:") != std::wstring::npos) return load(wide);
  for (const auto& folder : LibraryFolders()) {
    const std::wstring path = folder + L"\\" + wide;
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      if (void* library = load(path)) return library;
  }
  return nullptr;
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
