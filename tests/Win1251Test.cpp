/*
 * Checks that text converted between Windows-1251 bytes and Unicode comes back unchanged, and that
 * a character the code page lacks turns into a question mark and clears the exact flag.
 */
#include <gtest/gtest.h>

#include "platform/Win1251.h"

namespace {

TEST(Win1251, RoundTripsEveryAssignedByte) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // not assigned
    const std::string byte(1, static_cast<char>(b));
    const auto back = Win1251FromUtf16(Win1251ToUtf16(byte));
    EXPECT_TRUE(back.exact) << b;
    EXPECT_EQ(back.bytes, byte) << b;
    EXPECT_EQ(Win1251FromUtf8(Win1251ToUtf8(byte)).bytes, byte) << b;
  }
}

TEST(Win1251, CharacterWithoutAFormIsMarked) {
  const auto text = Win1251FromUtf8("Пароль日本");
  EXPECT_FALSE(text.exact);
  // Six Cyrillic letters give one byte each, the two Japanese characters one mark each.
  EXPECT_EQ(text.bytes, "\xCF\xE0\xF0\xEE\xEB\xFC??");
  const auto emoji = Win1251FromUtf16(u"a\U0001F600b");  // a surrogate pair is one character
  EXPECT_FALSE(emoji.exact);
  EXPECT_EQ(emoji.bytes, "a?b");
  EXPECT_TRUE(Win1251FromUtf8("Ёё№€").exact);
}

}  // namespace
