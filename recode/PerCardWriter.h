// The per-card walk: each card in a write transaction of its own from the
// client, with the card statement prepared at the first card and run as it
// is for the rest, so that on a slow link each card costs only its start,
// its execute, its count and its commit. What a server without the batch
// block gets (InterBase, Firebird before 2.5), a database with transaction
// triggers, and the rest of a walk whose batches the database would not
// have.
#pragma once

#include "recode/CardWriter.h"

class TIBTransaction;
class TIBQuery;

class PerCardWriter : public CardWriter {
 public:
  // Sets the card statement in `qryWrite`; each card's transaction is a
  // `tranWrite` transaction.
  PerCardWriter(TIBTransaction& tranWrite, TIBQuery& qryWrite);

  // The first card, in its own transaction: moved, or refused and rolled
  // back (a refused rollback leaves: the database will not let the card
  // go, and the walk ends).
  WriteStep WriteNext(Cards cards, CardCounts& counts) override;

 private:
  TIBTransaction& write_transaction_;
  TIBQuery& card_statement_;
};
