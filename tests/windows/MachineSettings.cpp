/*
 * Writes registry values and a generic credential in constructors and undoes them in destructors,
 * each object keeping a flag that decides what its destructor does. No constructor throws on a
 * failed write: MachineValue and StoredCredential record it in their flag, DisplayScale ignores
 * it.
 */
#include "tests/windows/MachineSettings.h"

#include <wincred.h>

namespace {

constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kLogPixels = L"LogPixels";
constexpr const wchar_t* kCredentialTarget = L"cardrecode";

void SetLogPixels(DWORD dpi) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &dpi, sizeof dpi);
}

// Wine's ntdll exports wine_get_version and Windows's own does not, so finding the symbol tells
// them apart.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

MachineValue::MachineValue(const wchar_t* key, const wchar_t* name, const std::wstring& text)
    : key_(key), name_(name) {
  HKEY opened = nullptr;
  // Opens the key or creates it when missing; the destructor deletes just the value, so a created
  // key stays.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The size is in bytes and counts the terminating null: "ab" gives (2 + 1) * 2 = 6.
  set_ = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(opened);
}

MachineValue::~MachineValue() {
  if (set_) RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key_, name_);
}

DisplayScale::DisplayScale(DWORD dpi) {
  DWORD size = sizeof previous_;
  // False when the value is absent or no DWORD; the destructor then deletes it instead of writing
  // previous_ back.
  had_ = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD, nullptr,
                      &previous_, &size) == ERROR_SUCCESS;
  SetLogPixels(dpi);
}

DisplayScale::~DisplayScale() {
  if (had_)
    SetLogPixels(previous_);
  else
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
}

StoredCredential::StoredCredential(const std::wstring& user, const std::wstring& password) {
  // Writable copies, since CREDENTIALW takes non-const pointers; they must outlive the CredWriteW
  // call.
  std::wstring blob = password, name = user;
  CREDENTIALW credential = {};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(kCredentialTarget);
  credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
  // Bytes without a terminator: 7 characters give 14.
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = name.data();
  stored_ = CredWriteW(&credential, 0) != FALSE;
}

StoredCredential::~StoredCredential() {
  if (stored_) CredDeleteW(kCredentialTarget, CRED_TYPE_GENERIC, 0);
}

void TakeAwayWhatEndedTestsLeft() {
  if (!UnderWine()) return;
  CredDeleteW(kCredentialTarget, CRED_TYPE_GENERIC, 0);
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kFirebirdInstancesKey, kFirebirdDefaultInstance);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
}
