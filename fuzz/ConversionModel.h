// A model of the code-text conversion written apart from it: a regular
// expression for the form, the standard library for the value. The fuzzers
// hold the program to it.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

inline std::optional<std::int32_t> ConversionModel(const std::string& text) {
  // The regular expressions stop at a NUL; the conversion must refuse one.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  static const std::regex decimal("^ *([+-]?[0-9]+)$");
  static const std::regex hexadecimal("^ *(\\$|x|X|0x|0X)([0-9a-fA-F]{1,8})$");
  std::smatch match;
  if (std::regex_match(text, match, hexadecimal))
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(std::stoul(match[2].str(), nullptr, 16)));
  if (std::regex_match(text, match, decimal)) {
    std::string digits = match[1].str();
    // Leading zeros do not count towards the range.
    const bool negative = digits[0] == '-';
    if (digits[0] == '+' || digits[0] == '-') digits.erase(0, 1);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10) return std::nullopt;
    const long long value = (negative ? -1 : 1) * std::stoll(digits);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  return std::nullopt;
}
