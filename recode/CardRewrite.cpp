#include "recode/CardRewrite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Win1251.h"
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
// batch is small; the next may be up to a hundred times larger.
constexpr std::chrono::milliseconds kBatchServerTime{250};
constexpr int kFirstBatch = 64;
int cards_per_batch_limit = kMostCardsPerBatch;

bool ConnectionLost(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  return ib_error != nullptr && ib_error->ConnectionLost();
}

struct CardMove {
  std::int32_t new_card_num;
  std::int32_t card_num;
};

// A card that was not changed: refused, and rolled back alone.
constexpr int kRefused = -1;

// How the cards of one command are written; chosen at its first card.
class CardWriter {
 public:
  CardWriter(TIBTransaction& tranRead, TIBTransaction& tranWrite, TIBQuery& qryWrite)
      : read_transaction_(tranRead), write_transaction_(tranWrite), write_query_(qryWrite) {}

  // How many cards the next call should carry.
  std::size_t BatchSize() {
    if (path_ == Path::Undecided) Choose();
    return path_ == Path::Batch ? static_cast<std::size_t>(batch_size_) : 1;
  }

  // Moves the cards, in their order, each in a write transaction of its
  // own; `changed` gets each card's rows changed, committed, or kRefused
  // for a card of which nothing is left on the server. A lost connection,
  // or a transaction the database will neither commit nor roll back, is
  // the walk's end; the cards of the batch in flight are then each moved
  // or not.
  void Write(const std::vector<CardMove>& cards, std::vector<int>& changed) {
    if (path_ == Path::Undecided) Choose();
    changed.clear();
    if (path_ == Path::Batch && StartSurrounding()) {
      try {
        WriteBatch(cards, changed);
        return;
      } catch (const Exception& error) {
        if (ConnectionLost(error)) throw;
        // The call failed outside every card's own part (each card's
        // refusal is its own answer): the rest of the walk, this batch
        // included, takes the per-card transactions. A card of the batch
        // that did move meets no row of its old number again.
        LeaveTheBatches();
        changed.clear();
      }
    }
    for (const CardMove& card : cards) changed.push_back(WriteOneCard(card));
  }

  // Ends the batches' surrounding transaction, which holds nothing.
  void Finish() {
    if (path_ == Path::Batch && write_transaction_.InTransaction()) EndSurrounding();
  }

 private:
  enum class Path { Undecided, Batch, PerCard };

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
      if (error.ConnectionLost()) throw;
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
      if (error.ConnectionLost()) throw;
      return false;
    }
  }

  // The surrounding transaction for the next batch: the current one, or
  // after kCardsPerSurroundingTransaction cards a new one. False when the
  // database will not have it that way (it refuses the start, or the end,
  // which no rule of its should touch): the per-card transactions from
  // here on, this batch included.
  bool StartSurrounding() {
    if (write_transaction_.InTransaction() &&
        cards_in_transaction_ >= kCardsPerSurroundingTransaction && !EndSurrounding())
      return false;
    if (!write_transaction_.InTransaction()) {
      try {
        write_transaction_.StartTransaction();
      } catch (const EIBError& error) {
        if (error.ConnectionLost()) throw;
        LeaveTheBatches();
        return false;
      }
      cards_in_transaction_ = 0;
    }
    return true;
  }

  // Commits the surrounding transaction; one whose commit is refused is
  // rolled back, and is no card's failure. False when it was refused.
  bool EndSurrounding() {
    try {
      write_transaction_.Commit();
      return true;
    } catch (const EIBError& error) {
      if (error.ConnectionLost()) throw;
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
    path_ = Path::PerCard;
    write_query_.ParamCheck = true;
    SetCardUpdateStatement(write_query_.SQL);
  }

  // The cards in one call, inside the surrounding transaction, whose
  // parameters each card's transaction takes (read-committed, no wait).
  // The block commits each card before it goes on to the next, or rolls
  // it back alone; its answer is each card's count.
  void WriteBatch(const std::vector<CardMove>& cards, std::vector<int>& changed) {
    // The cards of a batch share their old code and their new one.
    write_query_.ParamByName(kBatchOldBasePlace)
        ->SetAsInteger(ComposeCardNumber(CardCode(cards.front().card_num), 0));
    write_query_.ParamByName(kBatchNewBasePlace)
        ->SetAsInteger(ComposeCardNumber(CardCode(cards.front().new_card_num), 0));
    std::string serials;
    serials.reserve(cards.size() * kBatchSerialWidth);
    for (const CardMove& card : cards) {
      char serial[kBatchSerialWidth + 1];
      std::snprintf(serial, sizeof serial, "%05u",
                    static_cast<unsigned>(CardSerial(card.card_num)));
      serials.append(serial, kBatchSerialWidth);
    }
    write_query_.ParamByName(kBatchSerialsPlace)->SetAsString(serials);
    const auto started = std::chrono::steady_clock::now();
    if (!write_query_.ExecRow()) throw EIBClientError("The client cannot run the cards' block");
    const auto took = std::chrono::steady_clock::now() - started;
    cards_in_transaction_ += static_cast<int>(cards.size());
    const std::string answer = write_query_.FieldByName(kBatchChangedField)->AsString();
    std::size_t at = 0;
    while (at < answer.size()) {
      const std::size_t comma = answer.find(',', at);
      if (comma == std::string::npos) break;
      changed.push_back(std::stoi(answer.substr(at, comma - at)));
      at = comma + 1;
    }
    if (changed.size() != cards.size())
      throw EIBClientError("The cards' block answered for " + std::to_string(changed.size()) +
                           " cards of " + std::to_string(cards.size()));
    SizeNextBatch(static_cast<int>(cards.size()), took);
  }

  void SizeNextBatch(int cards, std::chrono::steady_clock::duration took) {
    // A short batch at the end of the walk says little.
    if (cards < batch_size_) return;
    using Ms = std::chrono::duration<double, std::milli>;
    const double call_ms = Ms(took).count();
    // The server's part: never taken as less than a tenth of the call.
    const double server_ms = std::max({call_ms - Ms(round_trip_).count(), call_ms / 10, 0.1});
    const double fitting = cards * Ms(kBatchServerTime).count() / server_ms;
    const double next = std::clamp(fitting, cards / 2.0, cards * 100.0);
    batch_size_ = std::clamp(static_cast<int>(next), 1, cards_per_batch_limit);
  }

  // One card in its own write transaction from the client. The statement is
  // prepared at the first card and runs as it is for the rest: on a slow
  // link each card costs only its start, its execute, its count and its
  // commit. A refused card is rolled back (a refused rollback ends the
  // walk).
  int WriteOneCard(const CardMove& card) {
    try {
      if (write_transaction_.InTransaction()) write_transaction_.Commit();
      write_transaction_.StartTransaction();
      write_query_.ParamByName(kNewCardNumParam)->SetAsInteger(card.new_card_num);
      write_query_.ParamByName(kOldCardNumParam)->SetAsInteger(card.card_num);
      write_query_.ExecSQL();
      const int changed = write_query_.RowsAffected();
      if (write_transaction_.InTransaction()) write_transaction_.Commit();
      return changed;
    } catch (const Exception& error) {
      if (ConnectionLost(error)) throw;
      if (write_transaction_.InTransaction()) write_transaction_.Rollback();
      return kRefused;
    }
  }

  TIBTransaction& read_transaction_;
  TIBTransaction& write_transaction_;
  TIBQuery& write_query_;
  Path path_ = Path::Undecided;
  int batch_size_ = kFirstBatch;
  std::chrono::steady_clock::duration round_trip_{};
  int cards_in_transaction_ = 0;
};

}  // namespace

int CardsPerBatchLimit() { return cards_per_batch_limit; }

void SetCardsPerBatchLimit(int cards) {
  cards_per_batch_limit = std::clamp(cards, 1, kMostCardsPerBatch);
}

CardRewriteResult RewriteCardCodes(TIBTransaction& tranRead, TIBQuery& qryRead,
                                   TIBTransaction& tranWrite, TIBQuery& qryWrite,
                                   std::int32_t old_code, std::int32_t new_code,
                                   const CardRewriteProgress& progress) {
  CardRewriteResult result;
  try {
    if (tranRead.InTransaction()) tranRead.Commit();
    tranRead.StartTransaction();
    qryRead.SetActive(true);
    // Every card is read before the first update, so a rewritten card is
    // never met again in the walk. While the rows come, their count is all
    // there is to show.
    qryRead.FetchAll([&](std::int64_t rows) {
      if (!progress || progress(rows, -1)) return true;
      result.stopped = true;
      return false;
    });
    const std::int64_t total = qryRead.RecordCount();
    CardWriter writer(tranRead, tranWrite, qryWrite);
    // The cards of the old code are gathered as the rows are visited and
    // written a batch at a time. A row counts as visited once no card
    // before it waits to be written: the progress moves, and a stop is
    // taken, only there, so a stop leaves no card of the rows visited
    // unwritten and none after them written.
    std::vector<CardMove> batch;
    std::vector<int> changed;
    std::int64_t visited = 0;
    while (!result.stopped && !qryRead.Eof()) {
      const TField* card = qryRead.FieldByName("CARD_NUM");
      // A row without a number is not a card.
      if (!card->IsNull()) {
        const std::int32_t card_num = card->AsInteger();
        if (CardCode(card_num) == static_cast<std::uint32_t>(old_code))
          batch.push_back(
              {ComposeCardNumber(static_cast<std::uint32_t>(new_code), CardSerial(card_num)),
               card_num});
      }
      ++visited;
      qryRead.Next();
      if (!batch.empty() && (batch.size() >= writer.BatchSize() || qryRead.Eof())) {
        writer.Write(batch, changed);
        for (const int rows : changed) {
          // A refused card is skipped, and told in the summary.
          if (rows == kRefused)
            ++result.failed;
          else
            result.changed += rows;
        }
        batch.clear();
      }
      if (batch.empty() && progress && !progress(visited, total)) result.stopped = true;
    }
    writer.Finish();
    qryRead.SetActive(false);
    if (tranRead.InTransaction()) tranRead.Commit();
    result.read_ok = true;
  } catch (const Exception&) {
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
