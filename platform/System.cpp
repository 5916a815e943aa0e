#include "platform/System.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <map>
#include <mutex>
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

// A folder's path without the separator some installers write after it.
std::wstring WithoutSeparator(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// A text value of a key under HKEY_LOCAL_MACHINE, or "".
std::wstring MachineText(const wchar_t* key, const wchar_t* value) {
  using Open = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  using Query = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  using Close = LONG(WINAPI*)(HKEY);
  void* advapi = SystemLibrary(L"advapi32.dll");
  if (advapi == nullptr) return {};
  const auto open = reinterpret_cast<Open>(FindSymbol(advapi, "RegOpenKeyExW"));
  const auto query = reinterpret_cast<Query>(FindSymbol(advapi, "RegQueryValueExW"));
  const auto close = reinterpret_cast<Close>(FindSymbol(advapi, "RegCloseKey"));
  HKEY opened = nullptr;
  if (open == nullptr || query == nullptr || close == nullptr ||
      open(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return {};
  std::wstring text;
  DWORD type = 0, bytes = 0;
  if (query(opened, value, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0) {
    text.resize(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (query(opened, value, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes) ==
        ERROR_SUCCESS)
      text.resize(std::wcslen(text.c_str()));
    else
      text.clear();
  }
  close(opened);
  return text;
}

// Where a client library is looked for, in order.
std::vector<std::wstring> LibraryFolders() {
  std::vector<std::wstring> folders;
  // The program's own path, however long (a folder past MAX_PATH too).
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) {
      program.clear();
      break;
    }
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  if (!program.empty()) folders.push_back(program.substr(0, program.find_last_of(L"\\/")));
  for (const std::wstring& folder : RegisteredClientFolders()) folders.push_back(folder);
  wchar_t path[MAX_PATH];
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

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#endif

// The loader's safe search, where the system has it (Windows 8, and 7 and
// Vista with KB2533623): taken from kernel32 by name, so that the 32-bit
// program still starts on a system without it.
struct SafeSearch {
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  using AddDllDirectoryCall = void*(WINAPI*)(PCWSTR);
  using RemoveDllDirectoryCall = BOOL(WINAPI*)(void*);
  AddDllDirectoryCall add = nullptr;
  RemoveDllDirectoryCall remove = nullptr;
  std::mutex mutex;
  // The client's folder stays in the search while its library is loaded:
  // the libraries it loads by name later come from there too.
  std::multimap<HMODULE, void*> folders;

  SafeSearch() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const auto set_default = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    add = reinterpret_cast<AddDllDirectoryCall>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "AddDllDirectory")));
    remove = reinterpret_cast<RemoveDllDirectoryCall>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "RemoveDllDirectory")));
    // From here on, every library loaded by name in this program comes from
    // the program's folder, System32 or a folder added for a client; the
    // current folder and the PATH are no longer searched.
    if (set_default == nullptr || add == nullptr || remove == nullptr ||
        !set_default(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
      add = nullptr;
  }
  bool Available() const { return add != nullptr; }
};

SafeSearch& TheSafeSearch() {
  static SafeSearch search;
  return search;
}

// Loaded by its full path. The libraries it needs come from its own folder
// first, as an installed client expects, then the program's and System32;
// never from the current folder, which the PATH may name as "." (a library
// planted beside a document must not load). A system without the safe
// search walks the PATH as written.
void* LoadByPath(const std::wstring& path) {
  SafeSearch& search = TheSafeSearch();
  if (!search.Available())
    return reinterpret_cast<void*>(
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
  void* cookie = search.add(folder.c_str());
  HMODULE library = ::LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (cookie != nullptr) {
    if (library == nullptr) {
      search.remove(cookie);
    } else {
      const std::lock_guard lock(search.mutex);
      search.folders.emplace(library, cookie);
    }
  }
  return reinterpret_cast<void*>(library);
}

bool HasFolder(const std::wstring& name) {
  return name.find_first_of(L"\\/:") != std::wstring::npos;
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void* SystemLibrary(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length + 1 + std::wcslen(name) >= MAX_PATH) return nullptr;
  std::wstring full(path, length);
  full += L"\\";
  full += name;
  return reinterpret_cast<void*>(::LoadLibraryW(full.c_str()));
}

std::vector<std::wstring> RegisteredClientFolders() {
  std::vector<std::wstring> folders;
  const std::wstring firebird = WithoutSeparator(
      MachineText(L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances", L"DefaultInstance"));
  if (IsFullPath(firebird)) {
    folders.push_back(firebird);
    folders.push_back(firebird + L"\\bin");
  }
  const std::wstring interbase = WithoutSeparator(
      MachineText(L"SOFTWARE\\Borland\\InterBase\\CurrentVersion", L"RootDirectory"));
  if (IsFullPath(interbase)) {
    folders.push_back(interbase + L"\\bin");
    folders.push_back(interbase);
  }
  return folders;
}

void* OpenLibrary(const std::string& name) {
  const std::wstring wide = Widened(name);
  if (HasFolder(wide)) return LoadByPath(wide);
  for (const auto& folder : LibraryFolders()) {
    const std::wstring path = folder + L"\\" + wide;
    if (Exists(path))
      if (void* library = LoadByPath(path)) return library;
  }
  return nullptr;
}

void* OpenFirstLibrary(const std::vector<std::string>& names,
                       const std::function<bool(void* library, const std::string& name)>& serves) {
  const auto tried = [&](void* library, const std::string& name) {
    if (library == nullptr) return false;
    if (serves(library, name)) return true;
    CloseLibrary(library);
    return false;
  };
  for (const auto& name : names) {
    const std::wstring wide = Widened(name);
    if (!HasFolder(wide)) continue;
    if (void* library = LoadByPath(wide); tried(library, name)) return library;
  }
  for (const auto& folder : LibraryFolders()) {
    for (const auto& name : names) {
      const std::wstring wide = Widened(name);
      if (HasFolder(wide)) continue;
      const std::wstring path = folder + L"\\" + wide;
      if (!Exists(path)) continue;
      if (void* library = LoadByPath(path); tried(library, name)) return library;
    }
  }
  return nullptr;
}

void* FindSymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void CloseLibrary(void* library) {
  const auto module = static_cast<HMODULE>(library);
  ::FreeLibrary(module);
  // Its folder leaves the search with it.
  SafeSearch& search = TheSafeSearch();
  if (!search.Available()) return;
  const std::lock_guard lock(search.mutex);
  if (const auto found = search.folders.find(module); found != search.folders.end()) {
    search.remove(found->second);
    search.folders.erase(found);
  }
}

// Large pages need a privilege that desktop accounts lack.
std::size_t HugePageSize() { return 0; }
void* AllocateHugePages(std::size_t) { return nullptr; }
void FreeHugePages(void*) {}

FileName FileNameFromUtf16(std::u16string_view name) {
  if (name.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(name.data());
  const int length = static_cast<int>(name.size());
  // No best fit ("ā" as "a" names another file), and word of any character
  // replaced; a UTF-8 code page takes neither, and has every character.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL replaced = FALSE;
  BOOL* replaced_out = utf8 ? nullptr : &replaced;
  const int bytes =
      ::WideCharToMultiByte(CP_ACP, flags, wide, length, nullptr, 0, nullptr, replaced_out);
  FileName file;
  file.bytes.assign(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, wide, length, file.bytes.data(), bytes, nullptr,
                        replaced_out);
  file.exact = !replaced;
  return file;
}

#else

void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* OpenFirstLibrary(const std::vector<std::string>& names,
                       const std::function<bool(void* library, const std::string& name)>& serves) {
  for (const auto& name : names) {
    void* library = OpenLibrary(name);
    if (library == nullptr) continue;
    if (serves(library, name)) return library;
    ::dlclose(library);
  }
  return nullptr;
}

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

FileName FileNameFromUtf16(std::u16string_view name) {
  FileName file;
  file.bytes.reserve(name.size() * 3);
  for (std::size_t i = 0; i < name.size();) {
    const char16_t unit = name[i];
    const char32_t c = NextCodePoint(name, i);
    // A lone surrogate has no form in UTF-8.
    if (c == 0xFFFD && unit != 0xFFFD) file.exact = false;
    AppendUtf8(file.bytes, c);
  }
  return file;
}

#endif

}  // namespace System
