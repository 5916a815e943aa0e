// The few things the program needs from the operating system that differ
// between Linux and Windows, each written for both in one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace System {

// A shared library loaded through the system loader by name or path, or
// nullptr; a symbol of it, or nullptr; the library released. On Windows a
// bare name is looked for in the program's folder, the system folders and
// the folders of PATH that are full paths, in that order, and never in the
// current folder (a library planted beside a document must not load).
void* OpenLibrary(const std::string& name);
void* FindSymbol(void* library, const char* symbol);
void CloseLibrary(void* library);

// The size of the system's huge pages where a program may ask for them (2 MiB
// on Linux), or 0. Memory made of whole huge pages (a multiple of that size),
// or nullptr when it cannot be had; released with FreeHugePages.
std::size_t HugePageSize();
void* AllocateHugePages(std::size_t bytes);
void FreeHugePages(void* memory);

// A file name as the system's file functions take it: UTF-8 on Linux, the
// ANSI code page on Windows (1251 on the operators' machines).
std::string FileNameFromUtf16(std::u16string_view name);

}  // namespace System
