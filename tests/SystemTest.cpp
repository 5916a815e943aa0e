// The operating-system seam, on the system the tests run on: Linux, or
// Windows (under Wine, with the Russian locale the operators' machines have,
// whose ANSI code page is 1251).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/System.h"
#include "platform/Win1251.h"

namespace {

#ifdef _WIN32
const char kSystemLibrary[] = "kernel32.dll";
const char kSystemSymbol[] = "GetTickCount";
#else
const char kSystemLibrary[] = "libc.so.6";
const char kSystemSymbol[] = "strlen";
#endif

TEST(System, LoadsLibrariesAndFindsTheirSymbols) {
  EXPECT_EQ(System::OpenLibrary("no-such-library-here.dll"), nullptr);
  void* library = System::OpenLibrary(kSystemLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(System::FindSymbol(library, kSystemSymbol), nullptr);
  EXPECT_EQ(System::FindSymbol(library, "no_such_entry_point"), nullptr);
  System::CloseLibrary(library);
}

TEST(System, FileNamesInTheEncodingOfTheMachine) {
  const std::u16string name = u"/базы/карты №1.fdb";
  const auto expect = [](std::u16string_view name, const std::string& bytes, bool exact) {
    const System::FileName file = System::FileNameFromUtf16(name);
    EXPECT_EQ(file.bytes, bytes);
    EXPECT_EQ(file.exact, exact);
  };
#ifdef _WIN32
  // The ANSI code page of a Russian Windows: a character it lacks is no
  // look-alike ("ā" as "a" would name another file), and the name is
  // marked.
  expect(name, W1251("/базы/карты №1.fdb"), true);
  expect(u"C:\\c\u0101rds.fdb", "C:\\c?rds.fdb", false);
#else
  expect(name, "/базы/карты №1.fdb", true);
  // A lone surrogate has no UTF-8 form.
  expect(std::u16string(1, char16_t{0xD800}), "\xEF\xBF\xBD", false);
  expect(u"\uFFFD", "\xEF\xBF\xBD", true);
#endif
  expect(u"C:\\cards.fdb", "C:\\cards.fdb", true);
  expect(u"", "", true);
}

TEST(System, HugePagesWhereTheSystemHasThem) {
  const std::size_t size = System::HugePageSize();
#ifdef _WIN32
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(System::AllocateHugePages(std::size_t{2} << 20), nullptr);
#else
  ASSERT_EQ(size, std::size_t{2} << 20);
  void* memory = System::AllocateHugePages(2 * size);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % size, 0u);
  static_cast<char*>(memory)[2 * size - 1] = 1;  // all of it is there
  System::FreeHugePages(memory);
#endif
}

}  // namespace
