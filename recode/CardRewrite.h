// The rewrite of card codes: every card of the old code gets the new code
// with its serial kept, each card in a write transaction of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Notice.h"

class TIBTransaction;
class TIBQuery;

struct CardRewriteResult {
  bool read_ok = false;  // false: reading the card table failed part-way or at the start
  bool stopped = false;  // the work was told to stop before its end
  int changed = 0;       // rows the committed updates changed
  int failed = 0;        // cards whose update or commit failed and was rolled back
};

// Called while the cards of the old code are read, with the rows read so
// far and a total of -1, and as the cards are moved, with the cards settled
// (moved, or told as not moved) and the cards read: a card is settled once
// every card before it has been written. Returning false stops the work
// there: each card has its own transaction, so every card keeps either its
// old or its new number.
using CardRewriteProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Reads the cards of the old code with qryRead in tranRead (the stored
// statement's range of card numbers) and ends the read transaction, then
// renumbers each card in a write transaction of its own: where the server
// runs it and the database has no transaction triggers, a block run with
// qryWrite inside a tranWrite transaction moves a batch of cards in one
// call, each card in a transaction of its own on the server; elsewhere
// each card has a tranWrite transaction of its own from the client. A card
// whose update or commit fails is rolled back and skipped. A failure of
// the read, or of a card's rollback, ends the walk with read_ok false; the
// cards already rewritten stay rewritten. Told to stop, it closes the
// read, commits the read transaction and returns with `stopped`. The only
// failure that leaves is that of the read transaction's commit (after the
// read, or after a failure), unless it is the loss of the connection,
// which is reported as the read failure it caused.
CardRewriteResult RewriteCardCodes(TIBTransaction& tranRead, TIBQuery& qryRead,
                                   TIBTransaction& tranWrite, TIBQuery& qryWrite,
                                   std::int32_t old_code, std::int32_t new_code,
                                   const CardRewriteProgress& progress = {});

// The batch walk's surrounding transaction is ended and another started
// once it has carried this many cards (at the next batch): while it is
// open the server keeps the old version of every card moved since it
// started, and a walk of many thousand cards would hold back the
// collection of that garbage (the read transaction has ended before the
// walk). Its end and start are two calls to the server; after this many
// cards they add a ten-thousandth of one per card.
inline constexpr int kCardsPerSurroundingTransaction = 20000;
// Fewer, for the tests.
void SetCardsPerSurroundingTransaction(int cards);
int CardsPerSurroundingTransaction();

// The most cards one call to the server carries on the batch walk (at most
// 6,400, what the batch's text holds; fewer for the tests, so that
// batches end inside their cards).
void SetCardsPerBatchLimit(int cards);
int CardsPerBatchLimit();

// The notice that ends the command: the summary of the cards changed, with
// a second line for the cards that could not be changed, if any; or the
// failure to read the card table.
struct RewriteNotice {
  std::string text;  // WIN1251
  NoticeIcon icon;
};
RewriteNotice NoticeOf(const CardRewriteResult& result);
