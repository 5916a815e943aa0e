// A card number: a 32-bit signed integer whose upper 16 bits, taken as an
// unsigned value, are the card code and whose lower 16 bits are the card's
// serial within that code. Codes 32768..65535 live in negative numbers.
#pragma once

#include <cstdint>

constexpr std::uint32_t CardCode(std::int32_t card_num) {
  return static_cast<std::uint32_t>(card_num) >> 16;
}

constexpr std::uint32_t CardSerial(std::int32_t card_num) {
  return static_cast<std::uint32_t>(card_num) & 0xFFFFu;
}

constexpr std::int32_t ComposeCardNumber(std::uint32_t code, std::uint32_t serial) {
  return static_cast<std::int32_t>((code << 16) | (serial & 0xFFFFu));
}
