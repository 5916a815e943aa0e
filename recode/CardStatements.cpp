#include "recode/CardStatements.h"

#include <string>

#include "platform/StringList.h"

void SetCardUpdateStatement(TStringList& sql) {
  sql.Clear();
  sql.Add("UPDATE CARDS");
  sql.Add(std::string("  SET CARD_NUM = :") + kNewCardNumParam);
  sql.Add(std::string("  WHERE CARD_NUM = :") + kOldCardNumParam);
}

void SetTransactionTriggersQuery(TStringList& sql) {
  sql.Clear();
  sql.Add(std::string("SELECT COUNT(*) AS ") + kTransactionTriggersField + " FROM RDB$TRIGGERS");
  sql.Add("  WHERE RDB$TRIGGER_TYPE BETWEEN 8194 AND 8196");
  sql.Add("    AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
}
