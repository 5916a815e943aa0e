// Windows-1251, the single-byte character set of the program's texts and of
// its database connection ("lc_ctype=WIN1251").
#pragma once

#include <string>
#include <string_view>

struct Win1251Text {
  std::string bytes;  // the text in WIN1251; a character with no WIN1251 form becomes '?'
  bool exact = true;  // false when some character had no WIN1251 form
};

Win1251Text Win1251FromUtf16(std::u16string_view text);
Win1251Text Win1251FromUtf8(std::string_view text);
std::u16string Win1251ToUtf16(std::string_view bytes);
std::string Win1251ToUtf8(std::string_view bytes);

// For the program's own fixed texts, which are written in UTF-8 in the source
// and always have a WIN1251 form.
std::string W1251(std::string_view utf8);
