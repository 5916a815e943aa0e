#include "recode/CardUpdateStatement.h"

#include <string>

#include "platform/StringList.h"

void SetCardUpdateStatement(TStringList& sql) {
  sql.Clear();
  sql.Add("UPDATE CARDS");
  sql.Add(std::string("  SET CARD_NUM = :") + kNewCardNumParam);
  sql.Add(std::string("  WHERE CARD_NUM = :") + kOldCardNumParam);
}

void SetCardBlockStatement(TStringList& sql) {
  sql.Clear();
  sql.Add(std::string("EXECUTE BLOCK (") + kNewCardNumParam + " INTEGER = ?, " + kOldCardNumParam +
          " INTEGER = ?)");
  sql.Add(std::string("RETURNS (") + kBlockChangedField + " INTEGER)");
  sql.Add("AS");
  sql.Add("BEGIN");
  sql.Add("  IN AUTONOMOUS TRANSACTION DO");
  sql.Add("  BEGIN");
  sql.Add(std::string("    UPDATE CARDS SET CARD_NUM = :") + kNewCardNumParam +
          " WHERE CARD_NUM = :" + kOldCardNumParam + ";");
  sql.Add(std::string("    ") + kBlockChangedField + " = ROW_COUNT;");
  sql.Add("  END");
  // The row must come from a SUSPEND: without one, the block's end is an
  // error after its update has been committed.
  sql.Add("  SUSPEND;");
  sql.Add("END");
}

void SetTransactionTriggersQuery(TStringList& sql) {
  sql.Clear();
  sql.Add("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM RDB$TRIGGERS");
  sql.Add("  WHERE RDB$TRIGGER_TYPE BETWEEN 8194 AND 8196");
  sql.Add("    AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0)");
}
