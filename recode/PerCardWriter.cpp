#include "recode/PerCardWriter.h"

#include <optional>

#include "platform/Exception.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/CardStatements.h"
#include "recode/TransactionScope.h"

PerCardWriter::PerCardWriter(TIBTransaction& tranWrite, TIBQuery& qryWrite)
    : write_transaction_(tranWrite), card_statement_(qryWrite) {
  card_statement_.SetTransaction(&write_transaction_);
  card_statement_.ParamCheck = true;
  SetCardUpdateStatement(card_statement_.SQL);
}

WriteStep PerCardWriter::WriteNext(Cards cards, CardCounts& counts) {
  const CardMove& card = cards.front();
  std::optional<TransactionScope> transaction;
  try {
    transaction.emplace(write_transaction_);
    card_statement_.ParamByName(kNewCardNumParam)->SetAsInteger(card.new_card_num);
    card_statement_.ParamByName(kOldCardNumParam)->SetAsInteger(card.card_num);
    card_statement_.ExecSQL();
    const int changed = card_statement_.RowsAffected();
    transaction->Commit();
    counts.Changed(changed);
  } catch (const Exception& error) {
    if (EndsTheWalk(error, *card_statement_.Database())) throw;
    if (transaction) transaction->Rollback();
    counts.Refuse(card, RefusalOf(error));
  }
  return {WalkCall::Card, 1};
}
