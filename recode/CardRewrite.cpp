#include "recode/CardRewrite.h"

#include <memory>
#include <optional>

#include "platform/Exception.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/CardRead.h"
#include "recode/PerCardWriter.h"
#include "recode/WalkChoice.h"

CardRewriteResult RewriteCardCodes(TIBTransaction& tranRead, TIBQuery& qryRead,
                                   TIBTransaction& tranWrite, TIBQuery& qryWrite,
                                   std::int32_t old_code, std::int32_t new_code,
                                   const WalkOptions& options,
                                   const CardRewriteProgress& progress) {
  CardRewriteResult result;
  const auto tell = [&](WalkCall call, std::int64_t done, std::int64_t total) {
    return !progress || progress({call, done, total});
  };
  try {
    if (tranRead.InTransaction()) tranRead.Commit();
    tranRead.StartTransaction();
    // While the rows come, their count is all there is to show.
    const std::optional<std::vector<CardMove>> read = ReadCardMoves(
        qryRead, static_cast<std::uint32_t>(old_code), static_cast<std::uint32_t>(new_code),
        [&](std::int64_t rows) { return tell(WalkCall::None, rows, -1); });
    const std::vector<CardMove> cards = read.value_or(std::vector<CardMove>{});
    std::unique_ptr<CardWriter> writer;
    if (read && !cards.empty()) writer = ChooseWriter(tranRead, tranWrite, qryWrite, options);
    // The cards are all in memory now: the read transaction ends before
    // the first card moves, so that it holds nothing back on the server
    // during the walk (on Firebird 4 a read-committed transaction holds
    // the oldest snapshot for as long as it is open).
    if (tranRead.InTransaction()) tranRead.Commit();
    // The walk's first paint, before its first call: from here on each
    // call is held to the walk's bound. The progress moves, and a stop is
    // taken, after each call: a stop leaves no card of those settled
    // unwritten and none after them written.
    const auto total = static_cast<std::int64_t>(cards.size());
    bool stopped = !read || (writer && !tell(WalkCall::None, 0, total));
    CardCounts counts;
    std::size_t settled = 0;
    while (!stopped && settled < cards.size()) {
      const WriteStep step = writer->WriteNext(Cards(cards).subspan(settled), counts);
      settled += step.settled;
      if (step.leave_batches) writer = std::make_unique<PerCardWriter>(tranWrite, qryWrite);
      stopped = !tell(step.call, static_cast<std::int64_t>(settled), total);
    }
    if (writer) writer->Finish();
    result.end = stopped ? CardRewriteResult::End::Stopped : CardRewriteResult::End::Done;
    result.changed = counts.changed;
    result.refused = std::move(counts.refused);
  } catch (const Exception&) {
    // A transaction of the walk still open (the card in flight's, when a
    // call was cut with a raise and the connection lives) has been rolled
    // back by its scope on the way here, as after any refused call (the
    // close that follows would commit it).
    try {
      if (tranRead.InTransaction()) tranRead.Commit();
    } catch (const EIBError& error) {
      // With the connection gone the read transaction has ended with it, and
      // the operator is told the table could not be read. Any other failure
      // of this commit leaves the command.
      if (!error.ConnectionLost()) throw;
    }
    result = {};
    result.end = CardRewriteResult::End::Failed;
  }
  return result;
}
