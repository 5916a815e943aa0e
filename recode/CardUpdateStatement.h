// The statement that renumbers one card, prepared once for the walk and run
// for each card with its numbers as parameters.
#pragma once

class TStringList;

// The parameters' names: the card's new number, and its number now.
inline constexpr char kNewCardNumParam[] = "NEW_CARD_NUM";
inline constexpr char kOldCardNumParam[] = "OLD_CARD_NUM";

// "UPDATE CARDS", "  SET CARD_NUM = :NEW_CARD_NUM", "  WHERE CARD_NUM = :OLD_CARD_NUM".
void SetCardUpdateStatement(TStringList& sql);
