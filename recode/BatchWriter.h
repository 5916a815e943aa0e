// The batch walk: many cards of the old code in one call to the server,
// through the batch block (BatchBlocks.h), each card in a transaction of
// its own on the server. The block runs inside a surrounding write
// transaction, whose parameters each card's transaction takes
// (read-committed, no wait); it writes nothing, and is ended and started
// again once it has carried so many cards. A batch is sized by the
// BatchSizer.
//
// A batch's call can end without its answer, on a live connection. The
// next step then reads back what its cards were told (the kept-answers
// block), counts each card that ended exactly once, and goes on by what
// ended the call:
// - a statement timeout: smaller batches, under the limit; a card that
//   alone ran past it is refused, as its own statement would be;
// - a cancel from another attachment: the card in flight is refused, as
//   its own statement would be, and the batches go on;
// - anything else: the rest of the walk takes the per-card transactions.
// A call that failed before its block ran tells no card: its cards go on
// as the cause says (all of them again, for a cancel).
#pragma once

#include <optional>

#include "platform/ibx/IBQuery.h"
#include "recode/BatchSizer.h"
#include "recode/CardWriter.h"
#include "recode/TransactionScope.h"
#include "recode/WalkOptions.h"

class TIBTransaction;

class BatchWriter : public CardWriter {
 public:
  // `qryWrite` holds the batch block, prepared; `round_trip` is the link's,
  // as measured when the walk was chosen.
  BatchWriter(TIBTransaction& tranWrite, TIBQuery& qryWrite, const WalkOptions& options,
              BatchSizer::Duration round_trip);

  WriteStep WriteNext(Cards cards, CardCounts& counts) override;
  // Commits the surrounding transaction, which holds nothing (a refused
  // commit is rolled back: no card's failure).
  void Finish() override;

 private:
  // A batch's call that ended without its answer, whose cards' answers are
  // read back at the next step.
  struct FailedCall {
    std::size_t cards;
    int batch_number;
    CallEnd end;
    BatchSizer::Duration took;
    int read_back_tries = 0;
  };

  WriteStep SendBatch(Cards cards, CardCounts& counts);
  WriteStep ReadBack(Cards cards, CardCounts& counts);
  // The surrounding transaction for the next batch: the current one, or,
  // after so many cards, a new one. False when the database will not have
  // it (it refuses the start, or the end).
  bool SurroundingReady();
  // Commits the surrounding transaction; false when the commit was refused
  // (it is rolled back then; a refused rollback ends the walk).
  bool EndSurrounding();
  // The rest of the walk on the per-card transactions: the surrounding
  // transaction, which holds nothing, is rolled back.
  WriteStep Leave(WalkCall call, std::size_t settled);

  TIBTransaction& write_transaction_;
  TIBQuery& block_;
  TIBQuery kept_answers_;
  BatchSizer sizer_;
  const int cards_per_surrounding_;
  std::optional<TransactionScope> surrounding_;
  int cards_in_surrounding_ = 0;
  int batch_number_ = 0;
  std::optional<FailedCall> failed_;
  // Failed calls in a row whose block never ran: past a few, the per-card
  // transactions, each of which settles its card.
  int calls_that_never_ran_ = 0;
};
