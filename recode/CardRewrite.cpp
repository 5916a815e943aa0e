#include "recode/CardRewrite.h"

#include "platform/Exception.h"
#include "platform/Win1251.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/CardNumber.h"
#include "recode/CardUpdateStatement.h"

namespace {

// The surrounding transaction of the block's walk is ended and another
// started after this many cards: while it is open the server keeps the old
// version of every card moved since it started, and a walk of many
// thousand cards would hold back the collection of that garbage (the
// read-only read transaction holds back nothing). Two calls every hundred
// cards add 0.02 of a round trip per card.
constexpr int kBlockCardsPerTransaction = 100;

bool ConnectionLost(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  return ib_error != nullptr && ib_error->ConnectionLost();
}

// How the cards of one command are written; chosen at its first card.
class CardWriter {
 public:
  CardWriter(TIBTransaction& tranRead, TIBTransaction& tranWrite, TIBQuery& qryWrite)
      : tranRead_(tranRead), tranWrite_(tranWrite), qryWrite_(qryWrite) {}

  // Moves one card; the rows it changed, committed. A failure leaves
  // nothing of the card behind on the server: the card is then not
  // changed, and the walk goes on. A lost connection, or a transaction the
  // database will neither commit nor roll back, is the walk's end.
  int Rewrite(std::int32_t new_card_num, std::int32_t card_num) {
    if (path_ == Path::Undecided) Choose();
    if (path_ == Path::Block && StartSurrounding()) {
      try {
        return RewriteInBlock(new_card_num, card_num);
      } catch (const Exception& error) {
        // The server rolled the card's own transaction back, and the
        // surrounding one holds nothing of it: it serves the next card.
        if (ConnectionLost(error)) throw;
        throw CardRefused();
      }
    }
    try {
      return RewriteOneCard(new_card_num, card_num);
    } catch (const Exception& error) {
      if (ConnectionLost(error)) throw;
      // A failing rollback ends the walk.
      if (tranWrite_.InTransaction()) tranWrite_.Rollback();
      throw CardRefused();
    }
  }

  // Ends the block's surrounding transaction, which holds nothing.
  void Finish() {
    if (path_ == Path::Block && tranWrite_.InTransaction()) EndSurrounding();
  }

  // The card was not changed; the walk goes on.
  struct CardRefused {};

 private:
  enum class Path { Undecided, Block, PerCard };

  // The block where nothing but the card's own transaction can tell it
  // from a transaction per card: the client can run it, the server
  // prepares it (Firebird 2.5 and later, a login that may), and the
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
    if (qryWrite_.CanExecRow()) {
      qryWrite_.SetTransaction(&tranRead_);
      struct WriteAgain {
        TIBQuery& query;
        TIBTransaction& transaction;
        ~WriteAgain() { query.SetTransaction(&transaction); }
      } write_again{qryWrite_, tranWrite_};
      if (!HasTransactionTriggers() && PrepareBlock()) {
        path_ = Path::Block;
        return;
      }
    }
    qryWrite_.ParamCheck = true;
    SetCardUpdateStatement(qryWrite_.SQL);
  }

  // True also when the database would not say (a login that may not read
  // its triggers): the per-card transactions are right everywhere.
  bool HasTransactionTriggers() {
    qryWrite_.ParamCheck = true;
    SetTransactionTriggersQuery(qryWrite_.SQL);
    bool found = true;
    try {
      qryWrite_.Open();
      found = !qryWrite_.Eof();
    } catch (const EIBError& error) {
      if (error.ConnectionLost()) throw;
    }
    qryWrite_.Close();
    return found;
  }

  bool PrepareBlock() {
    qryWrite_.ParamCheck = false;
    SetCardBlockStatement(qryWrite_.SQL);
    try {
      qryWrite_.Prepare();
      return true;
    } catch (const EIBError& error) {
      if (error.ConnectionLost()) throw;
      return false;
    }
  }

  // The surrounding transaction for the next card: the current one, or
  // after a hundred cards a new one. False when the database will not have
  // it that way (it refuses the start, or the end, which no rule of its
  // should touch): the per-card transactions from here on, this card
  // included.
  bool StartSurrounding() {
    if (tranWrite_.InTransaction() && cards_in_transaction_ == kBlockCardsPerTransaction &&
        !EndSurrounding())
      return false;
    if (!tranWrite_.InTransaction()) {
      try {
        tranWrite_.StartTransaction();
      } catch (const EIBError& error) {
        if (error.ConnectionLost()) throw;
        LeaveTheBlock();
        return false;
      }
      cards_in_transaction_ = 0;
    }
    ++cards_in_transaction_;
    return true;
  }

  // Commits the surrounding transaction; one whose commit is refused is
  // rolled back, and is no card's failure. False when it was refused.
  bool EndSurrounding() {
    try {
      tranWrite_.Commit();
      return true;
    } catch (const EIBError& error) {
      if (error.ConnectionLost()) throw;
    }
    // A rollback refused too ends the walk, as a card's refused rollback
    // does.
    tranWrite_.Rollback();
    LeaveTheBlock();
    return false;
  }

  void LeaveTheBlock() {
    path_ = Path::PerCard;
    qryWrite_.ParamCheck = true;
    SetCardUpdateStatement(qryWrite_.SQL);
  }

  // One card in the block's own transaction, inside the surrounding one,
  // whose parameters the card's transaction takes (read-committed, no
  // wait). The block commits the card before it answers, or fails with the
  // card rolled back.
  int RewriteInBlock(std::int32_t new_card_num, std::int32_t card_num) {
    qryWrite_.ParamByName(kBlockNewCardNumParam)->SetAsInteger(new_card_num);
    qryWrite_.ParamByName(kBlockOldCardNumParam)->SetAsInteger(card_num);
    if (!qryWrite_.ExecRow()) throw EIBClientError("The client cannot run the card's block");
    return qryWrite_.FieldByName(kBlockChangedField)->AsInteger();
  }

  // One card in its own write transaction from the client. The statement is
  // prepared at the first card and runs as it is for the rest: on a slow
  // link each card costs only its start, its execute, its count and its
  // commit.
  int RewriteOneCard(std::int32_t new_card_num, std::int32_t card_num) {
    if (tranWrite_.InTransaction()) tranWrite_.Commit();
    tranWrite_.StartTransaction();
    qryWrite_.ParamByName(kNewCardNumParam)->SetAsInteger(new_card_num);
    qryWrite_.ParamByName(kOldCardNumParam)->SetAsInteger(card_num);
    qryWrite_.ExecSQL();
    const int changed = qryWrite_.RowsAffected();
    if (tranWrite_.InTransaction()) tranWrite_.Commit();
    return changed;
  }

  TIBTransaction& tranRead_;
  TIBTransaction& tranWrite_;
  TIBQuery& qryWrite_;
  Path path_ = Path::Undecided;
  int cards_in_transaction_ = 0;
};

}  // namespace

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
    std::int64_t visited = 0;
    while (!result.stopped && !qryRead.Eof()) {
      const TField* card = qryRead.FieldByName("CARD_NUM");
      // A row without a number is not a card.
      if (!card->IsNull()) {
        const std::int32_t card_num = card->AsInteger();
        if (CardCode(card_num) == static_cast<std::uint32_t>(old_code)) {
          const std::int32_t new_card_num =
              ComposeCardNumber(static_cast<std::uint32_t>(new_code), CardSerial(card_num));
          try {
            result.changed += writer.Rewrite(new_card_num, card_num);
          } catch (const CardWriter::CardRefused&) {
            // The card is skipped, and told in the summary.
            ++result.failed;
          }
        }
      }
      if (progress && !progress(++visited, total)) result.stopped = true;
      qryRead.Next();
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
