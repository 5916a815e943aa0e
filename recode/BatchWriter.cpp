#include "recode/BatchWriter.h"

#include <algorithm>
#include <chrono>

#include "platform/Exception.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/BatchBlocks.h"

namespace {

using Clock = std::chrono::steady_clock;

// A read-back cancelled or timed out in its turn is tried again, a step
// each; after this many the walk cannot tell what the batch did, and ends.
constexpr int kReadBackTries = 3;
// Calls in a row that failed before their block ran, after which the
// batches end.
constexpr int kCallsThatNeverRan = 3;

void CountAnswers(Cards cards, const std::vector<int>& answers, CardCounts& counts) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i] < 0)
      counts.Refuse(cards[i], RefusalOfAnswer(answers[i]));
    else
      counts.Changed(answers[i]);
  }
}

}  // namespace

BatchWriter::BatchWriter(TIBTransaction& tranWrite, TIBQuery& qryWrite, const WalkOptions& options,
                         BatchSizer::Duration round_trip)
    : write_transaction_(tranWrite),
      block_(qryWrite),
      sizer_(std::clamp(options.most_cards_per_batch, 1, kMostCardsPerBatch), options.walk_bound),
      cards_per_surrounding_(std::max(options.cards_per_surrounding_transaction, 1)) {
  sizer_.SetRoundTrip(round_trip);
  block_.SetTransaction(&write_transaction_);
  kept_answers_.SetDatabase(block_.Database());
  kept_answers_.SetTransaction(&write_transaction_);
  kept_answers_.ParamCheck = false;
  SetKeptAnswersBlock(kept_answers_.SQL);
}

WriteStep BatchWriter::WriteNext(Cards cards, CardCounts& counts) {
  return failed_ ? ReadBack(cards, counts) : SendBatch(cards, counts);
}

void BatchWriter::Finish() {
  if (surrounding_) EndSurrounding();
}

WriteStep BatchWriter::SendBatch(Cards cards, CardCounts& counts) {
  if (!SurroundingReady()) return Leave(WalkCall::Batch, 0);
  const Cards batch = cards.first(std::min(static_cast<std::size_t>(sizer_.Next()), cards.size()));
  ++batch_number_;
  const Clock::time_point started = Clock::now();
  std::vector<int> answers;
  try {
    answers = RunBatchBlock(block_, batch_number_, batch);
  } catch (const Exception& error) {
    if (EndsTheWalk(error, *block_.Database())) throw;
    failed_ = FailedCall{batch.size(), batch_number_, CallEndOf(error), Clock::now() - started};
    return {WalkCall::Batch, 0};
  }
  calls_that_never_ran_ = 0;
  cards_in_surrounding_ += static_cast<int>(batch.size());
  sizer_.Answered(static_cast<int>(batch.size()), Clock::now() - started);
  CountAnswers(batch, answers, counts);
  return {WalkCall::Batch, batch.size()};
}

WriteStep BatchWriter::ReadBack(Cards cards, CardCounts& counts) {
  // The failed batch's cards are the first ones still to settle.
  const Cards batch = cards.first(failed_->cards);
  std::optional<std::vector<int>> kept;
  try {
    // Nothing of a batch may be counted on a guess: where the read-back
    // cannot be run, the walk ends.
    if (!write_transaction_.InTransaction()) surrounding_.emplace(write_transaction_);
    kept = ReadKeptAnswers(kept_answers_, failed_->batch_number, batch);
  } catch (const Exception& error) {
    if (EndsTheWalk(error, *block_.Database())) throw;
    if (CallEndOf(error) != CallEnd::Other && ++failed_->read_back_tries < kReadBackTries)
      return {WalkCall::KeptAnswers, 0};
    throw;
  }
  const FailedCall failed = *failed_;
  failed_.reset();
  if (!kept) {
    // The block never ran: no card of the batch was touched, and none was
    // in flight.
    if (failed.end == CallEnd::Timeout) sizer_.TimedOut(failed.took);
    if (failed.end == CallEnd::Other || ++calls_that_never_ran_ >= kCallsThatNeverRan)
      return Leave(WalkCall::KeptAnswers, 0);
    return {WalkCall::KeptAnswers, 0};
  }
  calls_that_never_ran_ = 0;
  const std::size_t ended = kept->size();
  cards_in_surrounding_ += static_cast<int>(ended);
  CountAnswers(batch, *kept, counts);
  if (ended == batch.size()) return {WalkCall::KeptAnswers, ended};
  switch (failed.end) {
    case CallEnd::Timeout:
      sizer_.TimedOut(failed.took);
      if (ended > 0) return {WalkCall::KeptAnswers, ended};
      // The card in flight alone ran past the limit: its own statement
      // would have met it too, and been refused.
      counts.Refuse(batch.front(), Refusal::Refused);
      return {WalkCall::KeptAnswers, 1};
    case CallEnd::Cancel:
      // The card in flight is refused, as its own statement would have
      // been; the batches go on.
      counts.Refuse(batch[ended], Refusal::Refused);
      return {WalkCall::KeptAnswers, ended + 1};
    case CallEnd::Other:
      break;
  }
  return Leave(WalkCall::KeptAnswers, ended);
}

bool BatchWriter::SurroundingReady() {
  if (surrounding_ && cards_in_surrounding_ >= cards_per_surrounding_ && !EndSurrounding())
    return false;
  if (!surrounding_) {
    try {
      surrounding_.emplace(write_transaction_);
    } catch (const Exception& error) {
      if (EndsTheWalk(error, *block_.Database())) throw;
      return false;
    }
    cards_in_surrounding_ = 0;
  }
  return true;
}

bool BatchWriter::EndSurrounding() {
  try {
    surrounding_->Commit();
    surrounding_.reset();
    return true;
  } catch (const Exception& error) {
    if (EndsTheWalk(error, *block_.Database())) throw;
  }
  // A refused rollback ends the walk, as a card's does.
  surrounding_->Rollback();
  surrounding_.reset();
  return false;
}

WriteStep BatchWriter::Leave(WalkCall call, std::size_t settled) {
  if (surrounding_) {
    surrounding_->Rollback();
    surrounding_.reset();
  }
  return {call, settled, true};
}
