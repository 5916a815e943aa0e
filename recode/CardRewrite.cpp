#include "recode/CardRewrite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Win1251.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/CardNumber.h"
#include "recode/CardUpdateStatement.h"

namespace {

// A batch's size follows what the server and the link show: the next one
// is made to take about this much of the server's time (its call's time
// less a round trip on the link, measured by the look for transaction
// triggers, a call that asks the server next to nothing), so that a stop
// request waits a fraction of a second for the batch in flight and the
// progress moves several times a second, whatever the link. The first
// batch is one card, whose cost nothing tells beforehand: a card that its
// own transaction moves within the walk's bound, a batch moves too. The
// next batch may be up to a hundred times larger.
constexpr std::chrono::milliseconds kBatchServerTime{250};
constexpr int kFirstBatch = 1;
int cards_per_batch_limit = kMostCardsPerBatch;
int cards_per_surrounding_transaction = kCardsPerSurroundingTransaction;

// The read's parameters in the stored statement: the lowest and the highest
// card number of the old code.
constexpr char kLowestParam[] = "LOWEST";
constexpr char kHighestParam[] = "HIGHEST";

// A statement that ran longer than the server lets one run (Firebird 4's
// StatementTimeout, the attachment's or the statement's own) is cancelled,
// and says which limit it met after the cancel's own code.
constexpr long kStatementTimeouts[] = {335545127, 335545128, 335545129};

bool ConnectionLost(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  return ib_error != nullptr && ib_error->ConnectionLost();
}

bool TimedOut(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  return ib_error != nullptr &&
         std::any_of(std::begin(kStatementTimeouts), std::end(kStatementTimeouts),
                     [&](long code) { return ib_error->HasCode(code); });
}

bool Cancelled(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  return ib_error != nullptr && ib_error->HasCode(isc_cancelled);
}

struct CardMove {
  std::int32_t new_card_num;
  std::int32_t card_num;
};
using Cards = std::span<const CardMove>;

// A card's answer in the counts of the notice.
void Count(int rows, CardRewriteResult& result) {
  // A refused card is skipped, and told in the summary.
  if (rows == kCardRefused || rows == kCardInConflict)
    ++result.failed;
  else
    result.changed += rows;
}

// The serials of a batch as the blocks take them: five digits each.
std::string SerialsText(Cards cards) {
  std::string serials;
  serials.reserve(cards.size() * kBatchSerialWidth);
  for (const CardMove& card : cards) {
    char serial[kBatchSerialWidth + 1];
    std::snprintf(serial, sizeof serial, "%05u", static_cast<unsigned>(CardSerial(card.card_num)));
    serials.append(serial, kBatchSerialWidth);
  }
  return serials;
}

// The counts of a block's answer, each followed by a comma.
std::vector<int> Answers(const std::string& answer) {
  std::vector<int> counts;
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t comma = answer.find(',', at);
    if (comma == std::string::npos) break;
    counts.push_back(std::stoi(answer.substr(at, comma - at)));
    at = comma + 1;
  }
  return counts;
}

// How the cards of one command are written; chosen at its first card.
class CardWriter {
 public:
  CardWriter(TIBTransaction& tranRead, TIBTransaction& tranWrite, TIBQuery& qryWrite)
      : read_transaction_(tranRead), write_transaction_(tranWrite), write_query_(qryWrite) {}

  // A failure that ends the walk: the connection lost, or cut by the
  // program (the silent-server watch, a stop that waited too long), which
  // no card's answer is.
  bool EndsTheWalk(const Exception& error) const {
    return ConnectionLost(error) || write_query_.Database()->WasCut();
  }

  // The batches where nothing but each card's own transaction can tell
  // them from a transaction per card: the client can run the block, the
  // server prepares it (Firebird 2.5 and later, a login that may), and the
  // database has no trigger on a transaction's start, commit or rollback.
  // Such a trigger would fire for the surrounding transaction too, and
  // what it writes or refuses there would fall on the cards (a row per
  // user written at the start collides with the card's own; a rule
  // against write transactions that change no card refuses the
  // surrounding commit). Everything else takes the per-card transactions.
  // Both questions are asked in the read transaction, which writes
  // nothing and whose end no rule refuses: a database that refuses the
  // block is left no empty write transaction.
  void Choose() {
    path_ = Path::PerCard;
    if (write_query_.CanExecRow()) {
      write_query_.SetTransaction(&read_transaction_);
      struct WriteAgain {
        TIBQuery& query;
        TIBTransaction& transaction;
        ~WriteAgain() { query.SetTransaction(&transaction); }
      } write_again{write_query_, write_transaction_};
      if (!HasTransactionTriggers() && PrepareBatches()) {
        path_ = Path::Batch;
        batch_size_ = std::min(kFirstBatch, cards_per_batch_limit);
        return;
      }
    }
    write_query_.ParamCheck = true;
    SetCardUpdateStatement(write_query_.SQL);
  }

  // Moves the next cards from `from` on, in their order, each in a write
  // transaction of its own, and counts each, changed or not; returns how
  // many it settled (at least one). A lost connection, or a transaction
  // the database will neither commit nor roll back, is the walk's end; the
  // cards of the batch in flight are then each moved or not.
  std::size_t WriteSome(const std::vector<CardMove>& cards, std::size_t from,
                        CardRewriteResult& result) {
    const std::size_t size = path_ == Path::Batch ? static_cast<std::size_t>(batch_size_) : 1;
    const Cards batch(cards.data() + from, std::min(size, cards.size() - from));
    if (path_ == Path::Batch && StartSurrounding()) return WriteBatch(batch, result);
    for (const CardMove& card : batch) Count(WriteOneCard(write_query_, card), result);
    return batch.size();
  }

  // Ends the batches' surrounding transaction, which holds nothing.
  void Finish() {
    if (path_ == Path::Batch && write_transaction_.InTransaction()) EndSurrounding();
  }

 private:
  enum class Path { Undecided, Batch, PerCard };

  // True also when the database would not say (a login that may not read
  // its triggers): the per-card transactions are right everywhere.
  bool HasTransactionTriggers() {
    write_query_.ParamCheck = true;
    SetTransactionTriggersQuery(write_query_.SQL);
    try {
      write_query_.Prepare();
      // Its one row comes with the execute, one round trip.
      const auto started = std::chrono::steady_clock::now();
      const bool ran = write_query_.ExecRow();
      round_trip_ = std::chrono::steady_clock::now() - started;
      return !ran || write_query_.FieldByName(kTransactionTriggersField)->AsInteger() != 0;
    } catch (const EIBError& error) {
      if (EndsTheWalk(error)) throw;
      return true;
    }
  }

  bool PrepareBatches() {
    write_query_.ParamCheck = false;
    SetCardBatchStatement(write_query_.SQL);
    try {
      write_query_.Prepare();
      return true;
    } catch (const EIBError& error) {
      if (EndsTheWalk(error)) throw;
      return false;
    }
  }

  // The surrounding transaction for the next batch: the current one, or
  // after so many cards a new one. False when the database will not have
  // it that way (it refuses the start, or the end, which no rule of its
  // should touch): the per-card transactions from here on, this batch
  // included.
  bool StartSurrounding() {
    if (write_transaction_.InTransaction() &&
        cards_in_transaction_ >= cards_per_surrounding_transaction && !EndSurrounding())
      return false;
    if (!write_transaction_.InTransaction()) {
      try {
        write_transaction_.StartTransaction();
      } catch (const EIBError& error) {
        if (EndsTheWalk(error)) throw;
        LeaveTheBatches();
        return false;
      }
      cards_in_transaction_ = 0;
    }
    return true;
  }

  // Commits the surrounding transaction; one whose commit is refused is
  // rolled back, and is no card's failure, but the batches end there.
  // False when it was refused.
  bool EndSurrounding() {
    try {
      write_transaction_.Commit();
      return true;
    } catch (const EIBError& error) {
      if (EndsTheWalk(error)) throw;
    }
    // A rollback refused too ends the walk, as a card's refused rollback
    // does.
    write_transaction_.Rollback();
    LeaveTheBatches();
    return false;
  }

  // The per-card transactions from here on. A surrounding transaction
  // still open is rolled back (it holds nothing; a refused rollback ends
  // the walk).
  void LeaveTheBatches() {
    if (write_transaction_.InTransaction()) write_transaction_.Rollback();
    if (path_ == Path::PerCard) return;
    path_ = Path::PerCard;
    write_query_.ParamCheck = true;
    SetCardUpdateStatement(write_query_.SQL);
  }

  // The cards in one call, inside the surrounding transaction, whose
  // parameters each card's transaction takes (read-committed, no wait).
  // The block commits each card before it goes on to the next, or rolls
  // it back alone; its answer is each card's count.
  std::size_t WriteBatch(Cards batch, CardRewriteResult& result) {
    // The cards of a batch share their old code and their new one.
    write_query_.ParamByName(kBatchOldBasePlace)
        ->SetAsInteger(ComposeCardNumber(CardCode(batch.front().card_num), 0));
    write_query_.ParamByName(kBatchNewBasePlace)
        ->SetAsInteger(ComposeCardNumber(CardCode(batch.front().new_card_num), 0));
    write_query_.ParamByName(kBatchSerialsPlace)->SetAsString(SerialsText(batch));
    const auto started = std::chrono::steady_clock::now();
    std::vector<int> answers;
    try {
      if (!write_query_.ExecRow()) throw EIBClientError("The client cannot run the cards' block");
      answers = Answers(write_query_.FieldByName(kBatchChangedField)->AsString());
      if (answers.size() != batch.size())
        throw EIBClientError("The cards' block answered for " + std::to_string(answers.size()) +
                             " cards of " + std::to_string(batch.size()));
    } catch (const Exception& error) {
      if (EndsTheWalk(error)) throw;
      return AfterAFailedCall(batch, error, std::chrono::steady_clock::now() - started, result);
    }
    cards_in_transaction_ += static_cast<int>(batch.size());
    SizeNextBatch(static_cast<int>(batch.size()), std::chrono::steady_clock::now() - started);
    Settle(batch, answers, result);
    return batch.size();
  }

  // The block's call ended without its answer, on a live connection (a
  // statement timeout, a cancel from another attachment, a failure of the
  // call itself) after some of its cards had been moved: each card that
  // ended is counted as the block told it, and the rest go on by what
  // ended the call. A failure to find out ends the walk, with nothing
  // counted twice.
  std::size_t AfterAFailedCall(Cards batch, const Exception& error,
                               std::chrono::steady_clock::duration took,
                               CardRewriteResult& result) {
    const std::vector<int> told = Told(batch);
    if (told.size() > batch.size())
      throw EIBClientError("The batch told of more cards than it had");
    const std::size_t settled = told.size();
    cards_in_transaction_ += static_cast<int>(settled);
    Settle(batch.first(settled), told, result);
    if (settled == batch.size()) return settled;
    if (TimedOut(error)) {
      // A limit of the server's, to fit under: the batches from here on
      // take at most half the time this one ran, and the next is half the
      // cards that fitted.
      server_time_limit_ = std::min(server_time_limit_, took / 2);
      batch_size_ = std::max(1, static_cast<int>(settled) / 2);
      if (settled > 0) return settled;
      // The card in flight alone ran past the limit: its own statement
      // would have met it too, and been refused.
      Count(kCardRefused, result);
      return 1;
    }
    if (path_ == Path::Batch && Cancelled(error)) {
      // Another attachment cancelled the statement (a DBA): the card in
      // flight is refused, as its own statement would have been; the
      // rest go on.
      Count(kCardRefused, result);
      return settled + 1;
    }
    // Anything else: the per-card transactions for the rest of the walk,
    // this batch's rest included.
    LeaveTheBatches();
    for (const CardMove& card : batch.subspan(settled))
      Count(WriteOneCard(write_query_, card), result);
    return batch.size();
  }

  // What the last batch's cards were told before its call ended, in order:
  // the cards that ended, and the card in flight if its commit took effect.
  std::vector<int> Told(Cards batch) {
    if (!told_query_) {
      told_query_.emplace();
      told_query_->SetDatabase(write_query_.Database());
      told_query_->SetTransaction(&write_transaction_);
      told_query_->ParamCheck = false;
      SetBatchToldStatement(told_query_->SQL);
    }
    told_query_->ParamByName(kToldOldBasePlace)
        ->SetAsInteger(ComposeCardNumber(CardCode(batch.front().card_num), 0));
    told_query_->ParamByName(kToldSerialsPlace)->SetAsString(SerialsText(batch));
    if (!told_query_->ExecRow()) throw EIBClientError("The client cannot run the told block");
    return Answers(told_query_->FieldByName(kBatchChangedField)->AsString());
  }

  // Counts the batch's cards by their answers. A card another transaction
  // held is tried once more in a transaction of its own from the client,
  // as its own transaction would have met it (Firebird 4 restarts a
  // client's statement after an update conflict), before it is counted as
  // not changed; a card refused by a key, a check or a trigger would be
  // refused again, and is not.
  void Settle(Cards batch, const std::vector<int>& answers, CardRewriteResult& result) {
    std::vector<CardMove> held;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (answers[i] == kCardInConflict)
        held.push_back(batch[i]);
      else
        Count(answers[i], result);
    }
    if (held.empty()) return;
    // The write transaction is the card's: the surrounding one ends here,
    // and the next batch starts another.
    if (path_ == Path::Batch && write_transaction_.InTransaction()) EndSurrounding();
    if (!card_query_) {
      card_query_.emplace();
      card_query_->SetDatabase(write_query_.Database());
      card_query_->SetTransaction(&write_transaction_);
      SetCardUpdateStatement(card_query_->SQL);
    }
    for (const CardMove& card : held) Count(WriteOneCard(*card_query_, card), result);
  }

  void SizeNextBatch(int cards, std::chrono::steady_clock::duration took) {
    // A short batch at the end of the walk says little.
    if (cards < batch_size_) return;
    using Ms = std::chrono::duration<double, std::milli>;
    const double call_ms = Ms(took).count();
    // The server's part: never taken as less than a tenth of the call.
    const double server_ms = std::max({call_ms - Ms(round_trip_).count(), call_ms / 10, 0.1});
    const double target_ms =
        Ms(std::min<std::chrono::steady_clock::duration>(kBatchServerTime, server_time_limit_))
            .count();
    const double fitting = cards * target_ms / server_ms;
    const double next = std::clamp(fitting, cards / 2.0, cards * 100.0);
    batch_size_ = std::clamp(static_cast<int>(next), 1, cards_per_batch_limit);
  }

  // One card in its own write transaction from the client, with the card
  // statement in `query`. The statement is prepared at the first card and
  // runs as it is for the rest: on a slow link each card costs only its
  // start, its execute, its count and its commit. A refused card is rolled
  // back (a refused rollback ends the walk).
  int WriteOneCard(TIBQuery& query, const CardMove& card) {
    try {
      if (write_transaction_.InTransaction()) write_transaction_.Commit();
      write_transaction_.StartTransaction();
      query.ParamByName(kNewCardNumParam)->SetAsInteger(card.new_card_num);
      query.ParamByName(kOldCardNumParam)->SetAsInteger(card.card_num);
      query.ExecSQL();
      const int changed = query.RowsAffected();
      if (write_transaction_.InTransaction()) write_transaction_.Commit();
      return changed;
    } catch (const Exception& error) {
      if (EndsTheWalk(error)) throw;
      if (write_transaction_.InTransaction()) write_transaction_.Rollback();
      return kCardRefused;
    }
  }

  TIBTransaction& read_transaction_;
  TIBTransaction& write_transaction_;
  TIBQuery& write_query_;
  // The card statement for a card another transaction held, and the block
  // that tells what a failed call's cards were told: made when first
  // needed, beside the batch block in qryWrite.
  std::optional<TIBQuery> card_query_;
  std::optional<TIBQuery> told_query_;
  Path path_ = Path::Undecided;
  int batch_size_ = kFirstBatch;
  std::chrono::steady_clock::duration round_trip_{};
  // What the server lets a statement take, once a batch has met it.
  std::chrono::steady_clock::duration server_time_limit_ = std::chrono::hours(1);
  int cards_in_transaction_ = 0;
};

// The stored read's text as it stands, given back when the command ends.
struct KeepText {
  TStringList& sql;
  const TStringList stored = sql;
  ~KeepText() { sql = stored; }
};

// Opens the read of the cards of `code`: one range of card numbers, which
// the server answers from the index on CARD_NUM, each row a card of the
// code. Where the column does not hold numbers (text), a range of numbers
// would not compare as its values do: the whole table is read there, the
// stored statement without the range's line, and true is returned: each
// row's code is the walk's to check.
bool OpenCardRead(TIBQuery& qryRead, std::uint32_t code) {
  qryRead.ParamByName(kLowestParam)->SetAsInteger(ComposeCardNumber(code, 0));
  qryRead.ParamByName(kHighestParam)->SetAsInteger(ComposeCardNumber(code, 0xFFFF));
  qryRead.SetActive(true);
  if (qryRead.FieldByName("CARD_NUM")->IsNumber()) return false;
  qryRead.SetActive(false);
  const std::string range = std::string(":") + kLowestParam;
  TStringList whole;
  for (const std::string& line : qryRead.SQL.Lines())
    if (line.find(range) == std::string::npos) whole.Add(line);
  qryRead.SQL = whole;
  qryRead.SetActive(true);
  return true;
}

}  // namespace

int CardsPerBatchLimit() { return cards_per_batch_limit; }

void SetCardsPerBatchLimit(int cards) {
  cards_per_batch_limit = std::clamp(cards, 1, kMostCardsPerBatch);
}

int CardsPerSurroundingTransaction() { return cards_per_surrounding_transaction; }

void SetCardsPerSurroundingTransaction(int cards) {
  cards_per_surrounding_transaction = std::max(cards, 1);
}

CardRewriteResult RewriteCardCodes(TIBTransaction& tranRead, TIBQuery& qryRead,
                                   TIBTransaction& tranWrite, TIBQuery& qryWrite,
                                   std::int32_t old_code, std::int32_t new_code,
                                   const CardRewriteProgress& progress) {
  CardRewriteResult result;
  const KeepText keep_text{qryRead.SQL};
  try {
    if (tranRead.InTransaction()) tranRead.Commit();
    tranRead.StartTransaction();
    const auto old = static_cast<std::uint32_t>(old_code);
    const bool whole_table = OpenCardRead(qryRead, old);
    // Every card is read before the first update, so a rewritten card is
    // never met again in the walk. While the rows come, their count is all
    // there is to show.
    qryRead.FetchAll([&](std::int64_t rows) {
      if (!progress || progress(rows, -1)) return true;
      result.stopped = true;
      return false;
    });
    std::vector<CardMove> cards;
    cards.reserve(static_cast<std::size_t>(qryRead.RecordCount()));
    while (!result.stopped && !qryRead.Eof()) {
      const TField* card = qryRead.FieldByName("CARD_NUM");
      // A row without a number is not a card.
      if (!card->IsNull()) {
        const std::int32_t card_num = card->AsInteger();
        if (!whole_table || CardCode(card_num) == old)
          cards.push_back(
              {ComposeCardNumber(static_cast<std::uint32_t>(new_code), CardSerial(card_num)),
               card_num});
      }
      qryRead.Next();
    }
    qryRead.SetActive(false);
    CardWriter writer(tranRead, tranWrite, qryWrite);
    if (!result.stopped && !cards.empty()) writer.Choose();
    // The cards are all in memory now: the read transaction ends before
    // the first card moves, so that it holds nothing back on the server
    // during the walk (on Firebird 4 a read-committed transaction holds
    // the oldest snapshot for as long as it is open).
    if (tranRead.InTransaction()) tranRead.Commit();
    // The progress moves, and a stop is taken, after each batch or card:
    // a stop leaves no card of those settled unwritten and none after them
    // written.
    // The walk's first paint, before its first call: from here on each
    // call is held to the walk's bound.
    const auto total = static_cast<std::int64_t>(cards.size());
    if (!result.stopped && !cards.empty() && progress && !progress(0, total)) result.stopped = true;
    std::size_t settled = 0;
    while (!result.stopped && settled < cards.size()) {
      settled += writer.WriteSome(cards, settled, result);
      if (progress && !progress(static_cast<std::int64_t>(settled), total)) result.stopped = true;
    }
    writer.Finish();
    result.read_ok = true;
  } catch (const Exception&) {
    // A call the program cut with a raise has left the connection alive,
    // and the card in flight's transaction with it: rolled back here, as
    // after any refused call (the close that follows would commit it).
    if (tranWrite.InTransaction() && qryWrite.Database() && qryWrite.Database()->WasCut()) {
      try {
        tranWrite.Rollback();
      } catch (const Exception&) {
        // Gone with the connection, or left to the close.
      }
    }
    try {
      if (tranRead.InTransaction()) tranRead.Commit();
    } catch (const EIBError& error) {
      // With the connection gone the read transaction has ended with it, and
      // the operator is told the table could not be read. Any other failure
      // of this commit leaves the command.
      if (!error.ConnectionLost()) throw;
    }
    result.read_ok = false;
  }
  return result;
}

RewriteNotice NoticeOf(const CardRewriteResult& result) {
  if (!result.read_ok) return {W1251("Не могу открыть таблицу карт!"), NoticeIcon::Error};
  std::string text = W1251("Изменены коды ") + std::to_string(result.changed) + W1251(" карт.");
  // What was left undone is said, so that the operator knows to run the
  // command again for the rest.
  if (result.failed > 0)
    text += "\n" + W1251("Не изменены коды ") + std::to_string(result.failed) +
            W1251(" карт: они заняты или отклонены базой данных.");
  return {text, NoticeIcon::Information};
}
