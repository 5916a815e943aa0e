// The read of the cards to move: the cards of the old code, with the read
// statement the read query keeps as a stored setting, each paired with
// the number the new code gives it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "recode/CardWriter.h"

class TIBQuery;

// The stored read's parameters: the lowest and the highest card number of
// the old code (its serials 0 and 65535).
inline constexpr char kLowestCardParam[] = "LOWEST";
inline constexpr char kHighestCardParam[] = "HIGHEST";

// Opens qryRead in its transaction (active) for the cards of `old_code`,
// fetches them all and closes it: the cards in the order read (ascending
// card numbers), each with its number of `new_code`. A row without a number
// is no card. `fetched` is told the rows read so far, and stops the read by
// returning false: nothing then. A failure of the read leaves as the
// exception it is; qryRead's statement is the stored one again however the
// read ends.
//
// The code is the upper 16 bits of a card number, so the cards of one code
// are one range of numbers (negative for codes 32768 to 65535, and still
// one range), which the server answers from an index on CARD_NUM: only the
// cards that will move cross the link. Where CARD_NUM holds text, a range
// of numbers would not compare as its values do: the whole table is read
// there, in the order of its numbers, and a row with a value stops the read
// (text is no card number).
std::optional<std::vector<CardMove>> ReadCardMoves(
    TIBQuery& qryRead, std::uint32_t old_code, std::uint32_t new_code,
    const std::function<bool(std::int64_t rows)>& fetched);
