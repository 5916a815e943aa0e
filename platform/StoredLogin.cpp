/*
 * Fetches the saved login from the account's credential store, with one body per platform behind
 * the same function. Each body finds the store's calls by name, asks for the entry, copies the
 * text into its own strings and then releases the store's buffer with the store's own free call. A
 * missing library, symbol or entry gives nullopt, with no reason reported. Only the Windows body
 * fills in the user.
 */
#include "platform/StoredLogin.h"

#ifdef _WIN32
#include <windows.h>
// The credentials' declarations need windows.h before them.
#include <wincred.h>

#include <cwchar>

#include "platform/System.h"

namespace {

// Converts in two passes: the first call only measures, the second fills the string. The length is
// explicit, so the text needs no terminator; a length of 0 measures as 0 and gives an empty
// string.
std::string Utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::optional<StoredLogin> ReadStoredLogin() {
  void* advapi = System::SystemLibrary(L"advapi32.dll");
  if (advapi == nullptr) return std::nullopt;
  using Read = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, PCREDENTIALW*);
  using Free = VOID(WINAPI*)(PVOID);
  // Looked up by name, as every call only some systems have.
  const auto read = reinterpret_cast<Read>(System::FindSymbol(advapi, "CredReadW"));
  const auto free = reinterpret_cast<Free>(System::FindSymbol(advapi, "CredFree"));
  std::optional<StoredLogin> login;
  PCREDENTIALW credential = nullptr;
  if (read != nullptr && free != nullptr &&
      read(L"cardrecode", CRED_TYPE_GENERIC, 0, &credential)) {
    // The blob's size is in bytes and Utf8 counts UTF-16 units, so 16 bytes are passed on as 8.
    login.emplace();
    // cmdkey and the Credential Manager keep a generic password as UTF-16.
    login->password = Utf8(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                           static_cast<int>(credential->CredentialBlobSize / sizeof(wchar_t)));
    if (credential->UserName != nullptr && credential->UserName[0] != L'\0')
      login->user = Utf8(credential->UserName, static_cast<int>(std::wcslen(credential->UserName)));
    free(credential);
  }
  return login;
}

#else
#include <dlfcn.h>

namespace {

// libsecret's schema, as its header lays it out.
struct SecretSchemaAttribute {
  const char* name;
  int type;  // SECRET_SCHEMA_ATTRIBUTE_STRING: 0
};
// The library reads this through a pointer, so field order, types and the 32 slots must match its
// own layout.
struct SecretSchema {
  const char* name;
  int flags;
  SecretSchemaAttribute attributes[32];
  int reserved;
  void* reserved1[7];
};
struct GError {
  unsigned domain;
  int code;
  char* message;
};

}  // namespace

std::optional<StoredLogin> ReadStoredLogin() {
  void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  using Lookup = char* (*)(const SecretSchema*, void*, GError**, ...);
  using FreePassword = void (*)(char*);
  using FreeError = void (*)(GError*);
  const auto lookup = reinterpret_cast<Lookup>(dlsym(library, "secret_password_lookup_sync"));
  const auto free_password = reinterpret_cast<FreePassword>(dlsym(library, "secret_password_free"));
  const auto free_error = reinterpret_cast<FreeError>(dlsym(library, "g_error_free"));
  std::optional<StoredLogin> login;
  // The free calls are required up front, because a result obtained without them could not be
  // released.
  if (lookup != nullptr && free_password != nullptr && free_error != nullptr) {
    // Any secret with the attribute, whichever tool stored it
    // (SECRET_SCHEMA_DONT_MATCH_NAME).
    SecretSchema schema{};
    schema.name = "ru.velmora.cardrecode";
    schema.flags = 1 << 1;
    schema.attributes[0] = {"application", 0};
    GError* error = nullptr;
    // The attributes are variadic name and value pairs ended by a null, which is cast so that it
    // is passed as a pointer.
    char* password = lookup(&schema, nullptr, &error, "application", kStoredLoginName,
                            static_cast<char*>(nullptr));
    if (error != nullptr) free_error(error);
    if (password != nullptr) {
      login.emplace();
      login->password = password;
      free_password(password);
    }
  }
  // libsecret keeps glib's threads and types: it stays loaded.
  return login;
}
#endif
