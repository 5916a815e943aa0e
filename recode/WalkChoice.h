// Which walk a command takes, settled once its cards are read.
#pragma once

#include <memory>

#include "recode/CardWriter.h"
#include "recode/WalkOptions.h"

class TIBTransaction;
class TIBQuery;

// The batches (BatchWriter) where nothing but each card's own transaction
// can tell them from a transaction per card: the client can run the
// block, the server prepares it (Firebird 2.5 and later, a login that
// may), and the database has no trigger on a transaction's start, commit
// or rollback. Such a trigger would fire for the surrounding transaction
// too, and what it writes or refuses there would fall on the cards (a row
// per user written at the start collides with the card's own; a rule
// against write transactions that change no card refuses the surrounding
// commit). Everything else takes the per-card transactions
// (PerCardWriter), as does a walk told to.
//
// Both questions are asked in the read transaction, still open, which
// writes nothing and whose end no rule refuses: a database that refuses
// the block is left no empty write transaction. The look for the triggers
// also measures the link's round trip, which sizes the batches. A lost or
// cut connection leaves as an exception.
std::unique_ptr<CardWriter> ChooseWriter(TIBTransaction& tranRead, TIBTransaction& tranWrite,
                                         TIBQuery& qryWrite, const WalkOptions& options);
