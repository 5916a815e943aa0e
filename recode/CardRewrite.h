// The rewrite of card codes: every card of the old code gets the new code
// with its serial kept, each card in a write transaction of its own. The
// parts: the read (CardRead.h), the choice of the walk (WalkChoice.h), the
// two writers behind one interface (CardWriter.h: BatchWriter.h,
// PerCardWriter.h) with the batch walk's blocks (BatchBlocks.h) and sizer
// (BatchSizer.h), and the notice (RewriteNotice.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "recode/CardWriter.h"
#include "recode/WalkOptions.h"

class TIBTransaction;
class TIBQuery;

struct CardRewriteResult {
  enum class End {
    Done,     // every card read was settled
    Stopped,  // told to stop before the end
    Failed,   // the read failed, the connection was lost or cut, or the
              // database would neither commit nor roll back a card
  };
  End end = End::Failed;
  int changed = 0;                   // rows the committed updates changed
  std::vector<RefusedCard> refused;  // cards that kept their old number, in the walk's order
};

// What the command tells as it goes, each a step of it: while the cards of
// the old code are read, the rows read so far (total -1); then the walk's
// first paint (no call yet), and after each call of the walk, the cards
// settled (moved, or told as not moved) of the cards read. A card is
// settled once every card before it has been. Returning false stops the
// work there: each card has its own transaction, so every card keeps
// either its old or its new number.
struct RewriteProgress {
  WalkCall call;
  std::int64_t done;
  std::int64_t total;
};
using CardRewriteProgress = std::function<bool(const RewriteProgress&)>;

// Reads the cards of the old code with qryRead in tranRead and ends the
// read transaction, then moves them, one step at a time, with the writer
// the database allows (qryWrite, tranWrite). A card whose update or commit
// fails is rolled back, skipped, and told in `refused`. A failure of the
// read, a lost or cut connection, or a card's refused rollback ends the
// work with End::Failed; the cards already rewritten stay rewritten. The
// only failure that leaves is that of the read transaction's commit
// (after the read, or after a failure), unless it is the loss of the
// connection, which is reported as the failure it caused.
CardRewriteResult RewriteCardCodes(TIBTransaction& tranRead, TIBQuery& qryRead,
                                   TIBTransaction& tranWrite, TIBQuery& qryWrite,
                                   std::int32_t old_code, std::int32_t new_code,
                                   const WalkOptions& options = {},
                                   const CardRewriteProgress& progress = {});
