/*
 * Ties a query and a transaction, both local to the call, to the caller's database, then starts,
 * executes and commits.
 */
#include "testkit/StatementAlone.h"

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"

void ExecuteAlone(TIBDatabase& database, const std::string& sql,
                  const TStringList& transaction_params) {
  TIBTransaction transaction(database.Library());
  transaction.SetDefaultDatabase(&database);
  transaction.Params = transaction_params;
  TIBQuery query;
  query.SetDatabase(&database);
  query.SetTransaction(&transaction);
  query.SQL = {sql};
  query.ParamCheck = false;
  transaction.StartTransaction();
  query.ExecSQL();
  // Not reached when ExecSQL throws; the transaction is then left to its destructor.
  transaction.Commit();
}
