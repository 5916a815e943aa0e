/*
 * Converts text between WIN1251 and Unicode one code point at a time, with a single table serving
 * both directions. Conversions into WIN1251 pass each code point through Append, which notes a
 * loss in the result and carries on. Conversions out of it report nothing: the unassigned byte
 * simply becomes U+FFFD. Malformed input never stops a conversion.
 */
#include "platform/Win1251.h"

#include <array>
#include <cstdint>

#include "platform/Unicode.h"

namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 is not assigned.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t ByteToCodePoint(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  const char16_t c = kHigh[b - 0x80];
  return c == 0 ? 0xFFFD : c;
}

// The WIN1251 byte of a code point, or -1.
int CodePointToByte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(0xC0 + (c - 0x0410));
  // The position in the table gives the byte: U+20AC stands at index 8, so it becomes 0x88.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] != 0 && kHigh[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

void Append(Win1251Text& out, char32_t c) {
  const int b = CodePointToByte(c);
  if (b < 0) {
    out.bytes.push_back('?');
    out.exact = false;
  } else {
    out.bytes.push_back(static_cast<char>(b));
  }
}

}  // namespace

Win1251Text Win1251FromUtf16(std::u16string_view text) {
  Win1251Text out;
  out.bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) Append(out, NextCodePoint(text, i));
  return out;
}

Win1251Text Win1251FromUtf8(std::string_view text) {
  Win1251Text out;
  out.bytes.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = b0 < 0x80           ? 0
                : (b0 >> 5) == 0x6  ? 1
                : (b0 >> 4) == 0xE  ? 2
                : (b0 >> 3) == 0x1E ? 3
                                    : -1;
    // A byte that cannot start a sequence, or a sequence cut off by the end of the text, costs one
    // byte and yields one '?'. The bound also keeps the loop below inside the text.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      Append(out, 0xFFFD);
      ++i;
      continue;
    }
    // The shifted mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For 0xD0 0x96 that is 0x10, then 0x416, stored as 0xC6.
    char32_t c = extra == 0 ? b0 : (b0 & (0x3F >> extra));
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (b & 0x3F);
    }
    Append(out, valid ? c : 0xFFFD);
    // After a broken sequence only its lead byte is skipped, so a good character right behind it
    // is still read.
    i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
  }
  return out;
}

// Each byte gives exactly one UTF-16 unit, since no code point of the set lies above U+FFFF.
std::u16string Win1251ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes)
    out.push_back(static_cast<char16_t>(ByteToCodePoint(static_cast<unsigned char>(b))));
  return out;
}

std::string Win1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Two bytes suit Cyrillic letters; signs such as U+20AC take three, and the string grows if they
  // outrun the estimate.
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(byte)));
  return out;
}

std::string W1251(std::string_view utf8) { return Win1251FromUtf8(utf8).bytes; }
