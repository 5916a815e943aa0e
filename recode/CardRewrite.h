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

// Called while the card table is read, with the rows read so far and a total
// of -1, and after each card row is visited, with the rows visited and read.
// Returning false stops the work there: after the card in flight, which has
// its own transaction, so every card keeps either its old or its new number.
using CardRewriteProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Reads the whole card table with qryRead in tranRead, then renumbers each
// matching card in a write transaction of its own: one tranWrite
// transaction per card from the client, or, where the server runs it and
// the database has no transaction triggers, a block run with qryWrite that
// moves the card in a transaction of its own on the server. A card whose
// update or commit fails is rolled back and skipped. A failure of the read,
// or of a card's rollback, ends the walk with read_ok false; the cards
// already rewritten stay rewritten. Told to stop, it closes the read,
// commits the read transaction and returns with `stopped`. The only failure
// that leaves is that of the read transaction's commit after such a read
// failure, unless it is the loss of the connection, which is reported as
// the read failure it caused.
CardRewriteResult RewriteCardCodes(TIBTransaction& tranRead, TIBQuery& qryRead,
                                   TIBTransaction& tranWrite, TIBQuery& qryWrite,
                                   std::int32_t old_code, std::int32_t new_code,
                                   const CardRewriteProgress& progress = {});

// The notice that ends the command: the summary of the cards changed, with
// a second line for the cards that could not be changed, if any; or the
// failure to read the card table.
struct RewriteNotice {
  std::string text;  // WIN1251
  NoticeIcon icon;
};
RewriteNotice NoticeOf(const CardRewriteResult& result);
