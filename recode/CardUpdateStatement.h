// The statement that renumbers one card, prepared once for the walk and run
// for each card with its numbers as parameters.
#pragma once

#include <cstddef>

class TStringList;

// The parameters' names: the card's new number, and its number now.
inline constexpr char kNewCardNumParam[] = "NEW_CARD_NUM";
inline constexpr char kOldCardNumParam[] = "OLD_CARD_NUM";

// "UPDATE CARDS", "  SET CARD_NUM = :NEW_CARD_NUM", "  WHERE CARD_NUM = :OLD_CARD_NUM".
void SetCardUpdateStatement(TStringList& sql);

// The same update for a batch of cards of one code, as a block that moves
// each card in a transaction of its own, committed when the card is done
// and rolled back alone when its update or its commit is refused, and
// answers, in the same call, with each card's count of rows changed, or -1
// where it was refused: many cards in one call to the server. Its text goes
// as written (its own variables are written with a colon); its parameters
// are its question marks, named by their place: the card number of the old
// code with serial 0, the same of the new code, and the batch as text,
// each card's serial in five digits ("00005" "00017" ...). Each card's
// number is its code's number plus its serial, as a card number is
// composed. Its answer, in the field CHANGED, is the counts in the same
// order, each followed by a comma ("1,-1,").
inline constexpr char kBatchOldBasePlace[] = "1";
inline constexpr char kBatchNewBasePlace[] = "2";
inline constexpr char kBatchSerialsPlace[] = "3";
inline constexpr char kBatchChangedField[] = "CHANGED";
// The longest batch text the block takes, each serial's width in it, and
// so the most cards a batch holds.
inline constexpr std::size_t kBatchTextLongest = 32000;
inline constexpr int kBatchSerialWidth = 5;
inline constexpr int kMostCardsPerBatch = static_cast<int>(kBatchTextLongest) / kBatchSerialWidth;
void SetCardBatchStatement(TStringList& sql);

// One row: in its field TRIGGERS, how many active triggers the database has
// on a transaction's start, commit or rollback (the database triggers'
// types 8194, 8195 and 8196).
inline constexpr char kTransactionTriggersField[] = "TRIGGERS";
void SetTransactionTriggersQuery(TStringList& sql);
