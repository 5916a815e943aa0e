#include "db/DatabaseComponents.h"

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"

void SetUpDatabaseComponents(TIBDatabase& IBDatabase1, TIBTransaction& tranRead,
                             TIBTransaction& tranWrite, TIBQuery& qryRead, TIBQuery& qryWrite) {
  // The connection: the database box and the credentials replace these
  // before every connect; dialect 3.
  IBDatabase1.DatabaseName = "localhost:c:\\database\\vm.ib";
  IBDatabase1.Params = {"lc_ctype=WIN1251", "user_name=APPL"};
  IBDatabase1.SQLDialect = 3;

  // Reading: read-only, read-committed, record versions, no waiting.
  tranRead.SetDefaultDatabase(&IBDatabase1);
  tranRead.Params = {"read", "read_committed", "rec_version", "nowait"};
  tranRead.DefaultAction = TTransactionAction::TACommit;

  // Writing: read-write, with the same isolation and no waiting; each card's
  // own transaction, or on the batch walk the block's surrounding one,
  // whose parameters each card's transaction takes.
  tranWrite.SetDefaultDatabase(&IBDatabase1);
  tranWrite.Params = {"read_committed", "rec_version", "nowait"};
  tranWrite.DefaultAction = TTransactionAction::TACommit;

  qryRead.SetDatabase(&IBDatabase1);
  qryRead.SetTransaction(&tranRead);
  qryRead.BufferChunks = 1000;
  // The cards of the old code alone, by the range of their numbers, which
  // the walk sets (LOWEST and HIGHEST); why it is so is told with the read
  // itself (recode/CardRead.h). Only the card number: a column the command
  // never uses must not be able to stop it (a type an older client cannot
  // describe, text the connection's WIN1251 cannot hold). The bounds are
  // cast, so that they compare as numbers with a column of any numeric
  // type (a SMALLINT column would refuse a bound beyond its own range).
  qryRead.SQL = {"SELECT CARD_NUM FROM CARDS",
                 "WHERE CARD_NUM BETWEEN CAST(:LOWEST AS INTEGER) AND CAST(:HIGHEST AS INTEGER)",
                 "ORDER BY CARD_NUM"};

  qryWrite.SetDatabase(&IBDatabase1);
  qryWrite.SetTransaction(&tranWrite);
  qryWrite.BufferChunks = 1000;
  qryWrite.SQL.Clear();
}
