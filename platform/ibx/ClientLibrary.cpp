#include "ClientLibrary.h"

#include <mutex>

#include "../Exception.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

const char kLibraryMissing[] =
    "InterBase library gds32.dll not found in the path. Please install InterBase to use this "
    "functionality";

void* OpenLibrary(const std::string& name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(::LoadLibraryA(name.c_str()));
#else
  return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* FindSymbol(void* handle, const char* symbol) {
#ifdef _WIN32
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), symbol));
#else
  return ::dlsym(handle, symbol);
#endif
}

}  // namespace

const std::vector<std::string>& ClientLibrary::DefaultNames() {
#ifdef _WIN32
  static const std::vector<std::string> names = {"gds32.dll", "fbclient.dll"};
#else
  static const std::vector<std::string> names = {"libfbclient.so.2", "libfbclient.so", "libgds.so"};
#endif
  return names;
}

ClientLibrary::ClientLibrary(Key, void* handle, std::string name)
    : handle_(handle), name_(std::move(name)) {}

// The library stays loaded for the life of the process: the client library
// keeps threads and atexit handlers of its own that must not outlive its code.
ClientLibrary::~ClientLibrary() = default;

void ClientLibrary::Resolve() {
#define CLIENT_ENTRY(fn)                                         \
  fn = reinterpret_cast<decltype(fn)>(FindSymbol(handle_, #fn)); \
  if (fn == nullptr)                                             \
    throw Exception("Entry point " #fn " not found in the client library " + name_);
  CLIENT_ENTRY(isc_attach_database)
  CLIENT_ENTRY(isc_detach_database)
  CLIENT_ENTRY(isc_drop_database)
  CLIENT_ENTRY(isc_database_info)
  CLIENT_ENTRY(isc_start_multiple)
  CLIENT_ENTRY(isc_commit_transaction)
  CLIENT_ENTRY(isc_rollback_transaction)
  CLIENT_ENTRY(isc_dsql_allocate_statement)
  CLIENT_ENTRY(isc_dsql_prepare)
  CLIENT_ENTRY(isc_dsql_describe)
  CLIENT_ENTRY(isc_dsql_execute)
  CLIENT_ENTRY(isc_dsql_execute_immediate)
  CLIENT_ENTRY(isc_dsql_fetch)
  CLIENT_ENTRY(isc_dsql_free_statement)
  CLIENT_ENTRY(isc_dsql_sql_info)
  CLIENT_ENTRY(isc_sqlcode)
  CLIENT_ENTRY(fb_interpret)
#undef CLIENT_ENTRY
}

std::shared_ptr<ClientLibrary> ClientLibrary::Load(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (void* handle = OpenLibrary(name)) {
      auto library = std::make_shared<ClientLibrary>(Key(), handle, name);
      library->Resolve();
      return library;
    }
  }
  throw Exception(kLibraryMissing);
}

std::shared_ptr<ClientLibrary> ClientLibrary::Default() {
  static std::mutex mutex;
  static std::shared_ptr<ClientLibrary> library;
  std::lock_guard<std::mutex> lock(mutex);
  if (!library) library = Load(DefaultNames());
  return library;
}
