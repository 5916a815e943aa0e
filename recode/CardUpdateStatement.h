// The statement that renumbers one card, as three lines of text.
#pragma once

#include <cstdint>
#include <string>

class TStringList;

// "UPDATE CARDS", "  SET CARD_NUM = <new>", "  WHERE CARD_NUM = <old>",
// the numbers as plain signed decimals.
void SetCardUpdateStatement(TStringList& sql, std::int32_t new_card_num, std::int32_t old_card_num);
