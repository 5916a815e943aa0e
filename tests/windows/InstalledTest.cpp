// The program as its Windows Installer package puts it on a machine, and
// takes it off again. scripts/msi-test.sh runs this suite after it has
// installed, upgraded or removed the package, with CARDRECODE_INSTALLED
// naming the version that must be installed now, or "none", and
// CARDRECODE_INSTALLED_WIDTH the width of the package installed (32 or 64;
// this program's own when it is not set); the build's own test run leaves
// them out.
#include <gtest/gtest.h>
#include <windows.h>
// The shell's declarations need windows.h before them.
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/ProgramDriver.h"

namespace {

const std::wstring kName = L"Изменение кода карт СКУД Velmora";

std::wstring Installed() {
  const char* version = std::getenv("CARDRECODE_INSTALLED");
  return version ? Wide(version) : L"";
}

constexpr int kOwnWidth = sizeof(void*) * 8;

int InstalledWidth() {
  const char* width = std::getenv("CARDRECODE_INSTALLED_WIDTH");
  return width ? std::atoi(width) : kOwnWidth;
}

// Whether this is 64-bit Windows, where each width has its own Program
// Files and its own view of the registry.
bool SixtyFourBitWindows() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return kOwnWidth == 64 || wow64;
}

// The registry view of a package of that width: this program's own, or
// the other width's on 64-bit Windows.
REGSAM View(int width) {
  if (!SixtyFourBitWindows() || width == kOwnWidth) return 0;
  return width == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The program's folder from a package of that width: a 32-bit package goes
// into "Program Files (x86)" on 64-bit Windows, which is what a 32-bit
// program is told Program Files is.
std::wstring ProgramFolder(int width = InstalledWidth()) {
  const int csidl = width == 32 && kOwnWidth == 64 ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES;
  return Folder(csidl) + L"\\Velmora Card Recode";
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Value(HKEY key, const wchar_t* name) {
  wchar_t value[512] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return L"";
  return value;
}

struct Entry {
  std::wstring version, publisher;
};

void UninstallEntries(REGSAM view, std::vector<Entry>& entries);

// The entries of Programs and Features that carry the program's name, from
// packages of either width.
std::vector<Entry> UninstallEntries() {
  std::vector<Entry> entries;
  for (const int width : {32, 64}) {
    if (width == 64 && !SixtyFourBitWindows()) continue;
    UninstallEntries(View(width), entries);
  }
  return entries;
}

void UninstallEntries(REGSAM view, std::vector<Entry>& entries) {
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    0, KEY_READ | view, &uninstall) != ERROR_SUCCESS)
    return;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY product = nullptr;
    if (RegOpenKeyExW(uninstall, name, 0, KEY_READ | view, &product) != ERROR_SUCCESS) continue;
    if (Value(product, L"DisplayName") == kName)
      entries.push_back({Value(product, L"DisplayVersion"), Value(product, L"Publisher")});
    RegCloseKey(product);
  }
  RegCloseKey(uninstall);
}

// Where each Start-menu shortcut of the program points: the one for all
// users (where Windows puts it) and the current user's (where Wine does).
std::vector<std::wstring> ShortcutTargets() {
  std::vector<std::wstring> targets;
  CoInitialize(nullptr);
  for (const int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
    const std::wstring link = Folder(csidl) + L"\\" + kName + L".lnk";
    if (!Exists(link)) continue;
    IShellLinkW* shell_link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell_link))) &&
        SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ)))
      shell_link->GetPath(target, MAX_PATH, nullptr, 0);
    targets.push_back(target);
    if (file) file->Release();
    if (shell_link) shell_link->Release();
  }
  CoUninitialize();
  return targets;
}

bool KeyExists(const wchar_t* path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") files.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

TEST(Installed, AsThePackagePutsIt) {
  const std::wstring version = Installed();
  ASSERT_FALSE(version.empty()) << "CARDRECODE_INSTALLED names no version";
  const std::vector<Entry> entries = UninstallEntries();
  // The package of the other width, where there is one, has gone: either
  // width replaces the other.
  const int other = InstalledWidth() == 64 ? 32 : 64;
  if (SixtyFourBitWindows() && ProgramFolder(other) != ProgramFolder()) {
    EXPECT_FALSE(Exists(ProgramFolder(other))) << "the other width's folder is there";
  }
  if (version == L"none") {
    EXPECT_FALSE(Exists(ProgramFolder())) << "the program's folder was left";
    EXPECT_TRUE(ShortcutTargets().empty()) << "a shortcut was left";
    EXPECT_TRUE(entries.empty()) << "the entry in Programs and Features was left";
    for (const int width : {32, 64})
      EXPECT_FALSE(KeyExists(L"Software\\Velmora\\Card Recode", View(width)))
          << "its registry key was left";
    return;
  }
  // One folder with the program and nothing else.
  EXPECT_EQ(FilesIn(ProgramFolder()), std::vector<std::wstring>{L"cardrecode.exe"});
  const std::wstring program = ProgramFolder() + L"\\cardrecode.exe";
  EXPECT_EQ(FileVersion(program), version) << "not the package's program";
  // One entry, of this version, from the system's maker.
  ASSERT_EQ(entries.size(), 1u) << "entries in Programs and Features";
  EXPECT_EQ(entries[0].version, version);
  EXPECT_EQ(entries[0].publisher, L"Velmora");
  // One shortcut in the Start menu, to the installed program.
  const std::vector<std::wstring> targets = ShortcutTargets();
  ASSERT_EQ(targets.size(), 1u) << "shortcuts in the Start menu";
  EXPECT_EQ(CompareStringOrdinal(targets[0].c_str(), -1, program.c_str(), -1, TRUE), CSTR_EQUAL)
      << Utf8(targets[0]);
  // The value that keeps the shortcut's component, which the removal takes
  // (read for a package of this program's width, in its own view).
  if (InstalledWidth() != kOwnWidth) return;
  DWORD kept = 0, size = sizeof kept;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Velmora\\Card Recode",
                         L"StartMenuShortcut", RRF_RT_REG_DWORD, nullptr, &kept, &size),
            ERROR_SUCCESS)
      << "the shortcut's registry value is missing";
  EXPECT_EQ(kept, 1u);
}

// The installed program, not the build's, started without a client library
// on its path: it says so and ends with 1.
TEST(Installed, ProgramWithoutAClientLibrarySaysSo) {
  ASSERT_NE(Installed(), L"none");
  ProgramDriver program(PathWithoutClient(), ProgramFolder() + L"\\cardrecode.exe");
  ShownBox shown;
  ASSERT_TRUE(program.WaitForBox(shown, 20000));
  EXPECT_EQ(shown.text,
            L"InterBase library gds32.dll not found in the path. Please install InterBase to use "
            L"this functionality.");
  EXPECT_TRUE(shown.error_icon);
  EXPECT_EQ(program.WaitForExit(), 1u);
}

}  // namespace
