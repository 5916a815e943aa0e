#include "recode/WalkChoice.h"

#include <chrono>
#include <optional>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/BatchBlocks.h"
#include "recode/BatchWriter.h"
#include "recode/CardStatements.h"
#include "recode/PerCardWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

// True also when the database would not say (a login that may not read its
// triggers): the per-card transactions are right everywhere. `round_trip`
// gets the time of the call that brought the answer, which asks the server
// next to nothing.
bool HasTransactionTriggers(TIBQuery& query, Clock::duration& round_trip) {
  query.ParamCheck = true;
  SetTransactionTriggersQuery(query.SQL);
  try {
    query.Prepare();
    // Its one row comes with the execute, one round trip.
    const Clock::time_point started = Clock::now();
    const bool ran = query.ExecRow();
    round_trip = Clock::now() - started;
    return !ran || query.FieldByName(kTransactionTriggersField)->AsInteger() != 0;
  } catch (const EIBError& error) {
    if (EndsTheWalk(error, *query.Database())) throw;
    return true;
  }
}

bool PrepareBatchBlock(TIBQuery& query) {
  query.ParamCheck = false;
  SetBatchBlock(query.SQL);
  try {
    query.Prepare();
    return true;
  } catch (const EIBError& error) {
    if (EndsTheWalk(error, *query.Database())) throw;
    return false;
  }
}

}  // namespace

std::unique_ptr<CardWriter> ChooseWriter(TIBTransaction& tranRead, TIBTransaction& tranWrite,
                                         TIBQuery& qryWrite, const WalkOptions& options) {
  if (options.walk == WalkOptions::Walk::Chosen && qryWrite.CanExecRow()) {
    // The look and the prepare in the read transaction; the writers set the
    // write transaction back.
    qryWrite.SetTransaction(&tranRead);
    Clock::duration round_trip{};
    if (!HasTransactionTriggers(qryWrite, round_trip) && PrepareBatchBlock(qryWrite))
      return std::make_unique<BatchWriter>(tranWrite, qryWrite, options, round_trip);
  }
  return std::make_unique<PerCardWriter>(tranWrite, qryWrite);
}
