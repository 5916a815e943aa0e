// The card walk's plain statements: the update of one card, prepared once
// and run per card with its numbers as parameters, and the look for
// transaction triggers that decides between the walks. The batch walk's
// blocks are in BatchBlocks.h.
#pragma once

class TStringList;

// The parameters' names: the card's new number, and its number now.
inline constexpr char kNewCardNumParam[] = "NEW_CARD_NUM";
inline constexpr char kOldCardNumParam[] = "OLD_CARD_NUM";

// "UPDATE CARDS", "  SET CARD_NUM = :NEW_CARD_NUM", "  WHERE CARD_NUM = :OLD_CARD_NUM".
void SetCardUpdateStatement(TStringList& sql);

// One row: in its field TRIGGERS, how many active triggers the database has
// on a transaction's start, commit or rollback (the database triggers'
// types 8194, 8195 and 8196).
inline constexpr char kTransactionTriggersField[] = "TRIGGERS";
void SetTransactionTriggersQuery(TStringList& sql);
