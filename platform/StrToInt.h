// Text to integer, with the rules the code boxes have always accepted:
// leading spaces, then either an optional sign and decimal digits, or a
// hexadecimal number introduced by "$", "x", "X", "0x" or "0X" (at most
// eight digits, taken as a 32-bit pattern). Nothing may follow the digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value, or nothing when the text does not have the accepted form.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The value; raises EConvertError when the text does not have the accepted form.
std::int32_t StrToInt(std::string_view text);
