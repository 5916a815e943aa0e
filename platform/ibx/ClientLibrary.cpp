#include "platform/ibx/ClientLibrary.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Exception.h"
#include "platform/System.h"

namespace {

const char kLibraryMissing[] =
    "InterBase library gds32.dll not found in the path. Please install InterBase to use this "
    "functionality";

// The bytes of every string argument of a status vector.
std::size_t StringBytes(const ISC_STATUS* status) {
  std::size_t bytes = 0;
  for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
    const ISC_STATUS kind = item[0];
    if (kind == isc_arg_cstring) {
      bytes += static_cast<std::size_t>(item[1]);
      item += 3;
      continue;
    }
    if (kind == isc_arg_string || kind == isc_arg_interpreted || kind == isc_arg_sql_state)
      bytes += std::strlen(reinterpret_cast<const char*>(item[1]));
    item += 2;
  }
  return bytes;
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

// A library that serves stays loaded for the life of the process: the client
// keeps threads and atexit handlers of its own that must not outlive its code.
ClientLibrary::~ClientLibrary() = default;

const char* ClientLibrary::Resolve() {
#define RESOLVE_REQUIRED(fn)                                             \
  fn = reinterpret_cast<decltype(fn)>(System::FindSymbol(handle_, #fn)); \
  if (fn == nullptr) return #fn;
#define RESOLVE_OPTIONAL(fn) fn = reinterpret_cast<decltype(fn)>(System::FindSymbol(handle_, #fn));
  CLIENT_REQUIRED_ENTRY_POINTS(RESOLVE_REQUIRED)
  CLIENT_OPTIONAL_ENTRY_POINTS(RESOLVE_OPTIONAL)
#undef RESOLVE_REQUIRED
#undef RESOLVE_OPTIONAL
  return nullptr;
}

std::shared_ptr<ClientLibrary> ClientLibrary::Load(const std::vector<std::string>& names) {
  std::string lacking;  // the last library that loaded but could not serve
  std::shared_ptr<ClientLibrary> found;
  System::OpenFirstLibrary(names, [&](void* handle, const std::string& name) {
    auto library = std::make_shared<ClientLibrary>(Key(), handle, name);
    if (const char* missing = library->Resolve()) {
      // Not a client of the family, or too old a one: the next may serve.
      lacking = "Entry point " + std::string(missing) + " not found in the client library " + name;
      return false;
    }
    found = std::move(library);
    return true;
  });
  if (found) return found;
  throw Exception(lacking.empty() ? kLibraryMissing : lacking);
}

std::shared_ptr<ClientLibrary> ClientLibrary::Default() {
  static std::mutex mutex;
  static std::shared_ptr<ClientLibrary> library;
  std::lock_guard<std::mutex> lock(mutex);
  if (!library) library = Load(DefaultNames());
  return library;
}

std::string ClientLibrary::Interpret(const ISC_STATUS* status) const {
  std::string text;
  const ISC_STATUS* cursor = status;
  if (fb_interpret != nullptr) {
    char line[1024];
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    return text;
  }
  // isc_interprete takes no buffer size. A client writes at most the size it
  // assumes for the caller's buffer (1024 bytes in the interface's own
  // example, twice the longest path in Firebird), or, in the oldest clients,
  // one message's template (well under 1 KiB) with its arguments put in, none
  // longer than its string in the vector. 16 KiB more than every string of
  // the vector is beyond all of these, whatever the vector holds.
  std::string line(16384 + StringBytes(status), '\0');
  // It only moves the pointer along the vector; the vector is not written.
  auto* moving = const_cast<ISC_STATUS*>(cursor);
  while (isc_interprete(line.data(), &moving) > 0) {
    if (!text.empty()) text += '\n';
    text += line.c_str();
  }
  return text;
}

namespace {

// Refuses the shutdown the client would make on a signal; allows any other.
int RefuseSignalShutdown(const int reason, const int /*mask*/, void* /*arg*/) {
  return reason == fb_shutrsn_signal ? 1 : 0;
}

}  // namespace

void ClientLibrary::KeepConnectionsOnSignals() const {
  if (fb_shutdown_callback == nullptr) return;
  ISC_STATUS_ARRAY status = {};
  fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
}
