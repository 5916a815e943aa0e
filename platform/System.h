// The few things the program needs from the operating system that differ
// between Linux and Windows, each written for both in one place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace System {

// A shared library loaded through the system loader by name or path, or
// nullptr; a symbol of it, or nullptr; the library released. On Windows a
// bare name is looked for in the program's folder, the folders a client's
// installer recorded (RegisteredClientFolders), the system folders and the
// folders of PATH that are full paths, in that order, and never in the
// current folder (a library planted beside a document must not load); the
// libraries a loaded one needs come from its own folder, the program's and
// System32, where the system has that search (Windows 8, 7 with KB2533623).
void* OpenLibrary(const std::string& name);
// The first library of `names` that loads and `serves` (which is given it
// with the name it was found under); one that does not serve is released
// and the search goes on. On Windows the search goes place by place: every
// name in the program's folder, then every name in the system folders,
// then in each folder of PATH; a library beside the program wins over
// another name's further along. Names with a folder are tried first, as
// they are.
void* OpenFirstLibrary(const std::vector<std::string>& names,
                       const std::function<bool(void* library, const std::string& name)>& serves);
void* FindSymbol(void* library, const char* symbol);
void CloseLibrary(void* library);

#ifdef _WIN32
// A library of Windows's own, from System32 by its full path (never a copy
// elsewhere), kept loaded; nullptr where there is none. For the calls only
// some Windows have, looked up by name with FindSymbol.
void* SystemLibrary(const wchar_t* name);
// The folders the installers of the client recorded, in the registry's
// view of the program's own width (a 32-bit program on 64-bit Windows
// reads the 32-bit view): Firebird's default instance (the value
// DefaultInstance of HKLM "SOFTWARE\Firebird Project\Firebird
// Server\Instances"), its folder and its bin folder (Firebird 2.5 kept the
// client there), then InterBase's (RootDirectory of HKLM
// "SOFTWARE\Borland\InterBase\CurrentVersion"), its bin folder and its
// folder.
std::vector<std::wstring> RegisteredClientFolders();
#endif

// The size of the system's huge pages where a program may ask for them (2 MiB
// on Linux), or 0. Memory made of whole huge pages (a multiple of that size),
// or nullptr when it cannot be had; released with FreeHugePages.
std::size_t HugePageSize();
void* AllocateHugePages(std::size_t bytes);
void FreeHugePages(void* memory);

// A file name as the system's file functions take it: UTF-8 on Linux, the
// ANSI code page on Windows (1251 on the operators' machines). Not exact
// when a character has no form there and was replaced (with '?', never a
// look-alike): such a name names another file.
struct FileName {
  std::string bytes;
  bool exact = true;
};
FileName FileNameFromUtf16(std::u16string_view name);

}  // namespace System
