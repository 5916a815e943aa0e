// The card walk's statements: the update of one card, prepared once and run
// per card with its numbers as parameters; the block that moves a batch of
// cards in one call, and the one that tells what a batch's cards were told
// when its call ended without an answer; and the look for transaction
// triggers that chooses between them.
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
// answers, in the same call, with each card's count of rows changed, or
// kCardRefused where it was refused, or kCardInConflict where another
// transaction had the card (a lock, an update conflict, a deadlock): many
// cards in one call to the server. Its text goes as written (its own
// variables are written with a colon); its parameters are its question
// marks, named by their place: the card number of the old code with serial
// 0, the same of the new code, and the batch as text, each card's serial in
// five digits ("00005" "00017" ...). Each card's number is its code's
// number plus its serial, as a card number is composed. Its answer, in the
// field CHANGED, is the counts in the same order, each followed by a comma
// ("1,-1,").
//
// A call can end without its answer while its cards are being moved (a
// statement timeout, a cancel from another attachment): what each card
// that ended was told is kept, card by card, in the attachment's own
// context variables (USER_SESSION, which no transaction undoes and which go
// with the attachment), and so is the count of the card in flight once its
// update is done, before its commit. The told block (below) reads them.
inline constexpr char kBatchOldBasePlace[] = "1";
inline constexpr char kBatchNewBasePlace[] = "2";
inline constexpr char kBatchSerialsPlace[] = "3";
inline constexpr char kBatchChangedField[] = "CHANGED";
inline constexpr int kCardRefused = -1;
inline constexpr int kCardInConflict = -2;
// The longest batch text the block takes, each serial's width in it, and
// so the most cards a batch holds.
inline constexpr std::size_t kBatchTextLongest = 32000;
inline constexpr int kBatchSerialWidth = 5;
inline constexpr int kMostCardsPerBatch = static_cast<int>(kBatchTextLongest) / kBatchSerialWidth;
void SetCardBatchStatement(TStringList& sql);

// What the last batch's cards were told, for a call that ended without its
// answer: the counts of the cards that ended, in order, as the block
// answers them, and the count of the card that was in flight when it had
// reached its commit and no row of its old number is left (its commit took
// effect). Its parameters, by place: the batch's card number of the old
// code with serial 0, and its serials as the batch sent them; its answer is
// in the field CHANGED.
inline constexpr char kToldOldBasePlace[] = "1";
inline constexpr char kToldSerialsPlace[] = "2";
void SetBatchToldStatement(TStringList& sql);

// One row: in its field TRIGGERS, how many active triggers the database has
// on a transaction's start, commit or rollback (the database triggers'
// types 8194, 8195 and 8196).
inline constexpr char kTransactionTriggersField[] = "TRIGGERS";
void SetTransactionTriggersQuery(TStringList& sql);
