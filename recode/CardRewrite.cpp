#include "recode/CardRewrite.h"

#include "platform/Exception.h"
#include "platform/Win1251.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/CardNumber.h"
#include "recode/CardUpdateStatement.h"

namespace {

// One card in its own write transaction; the rows it changed, committed.
// The statement is prepared at the first card and runs as it is for the
// rest: on a slow link each card costs only its start, its execute, its
// count and its commit.
int RewriteOneCard(TIBTransaction& tranWrite, TIBQuery& qryWrite, std::int32_t new_card_num,
                   std::int32_t card_num) {
  if (tranWrite.InTransaction()) tranWrite.Commit();
  tranWrite.StartTransaction();
  qryWrite.ParamByName(kNewCardNumParam)->SetAsInteger(new_card_num);
  qryWrite.ParamByName(kOldCardNumParam)->SetAsInteger(card_num);
  qryWrite.ExecSQL();
  const int changed = qryWrite.RowsAffected();
  if (tranWrite.InTransaction()) tranWrite.Commit();
  return changed;
}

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
    SetCardUpdateStatement(qryWrite.SQL);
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
            result.changed += RewriteOneCard(tranWrite, qryWrite, new_card_num, card_num);
          } catch (const Exception&) {
            // The card is skipped, and told in the summary; a failing
            // rollback ends the read.
            if (tranWrite.InTransaction()) tranWrite.Rollback();
            ++result.failed;
          }
        }
      }
      if (progress && !progress(++visited, total)) result.stopped = true;
      qryRead.Next();
    }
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
