#include "recode/CardUpdateStatement.h"

#include <string>

#include "platform/StringList.h"

void SetCardUpdateStatement(TStringList& sql) {
  sql.Clear();
  sql.Add("UPDATE CARDS");
  sql.Add(std::string("  SET CARD_NUM = :") + kNewCardNumParam);
  sql.Add(std::string("  WHERE CARD_NUM = :") + kOldCardNumParam);
}

void SetCardBatchStatement(TStringList& sql) {
  const std::string longest = std::to_string(kBatchTextLongest);
  const std::string width = std::to_string(kBatchSerialWidth);
  sql.Clear();
  sql.Add("EXECUTE BLOCK (OLD_BASE INTEGER = ?, NEW_BASE INTEGER = ?,");
  sql.Add("  SERIALS VARCHAR(" + longest + ") CHARACTER SET NONE = ?)");
  sql.Add(std::string("RETURNS (") + kBatchChangedField + " VARCHAR(" + longest +
          ") CHARACTER SET NONE)");
  sql.Add("AS");
  sql.Add("  DECLARE READ_AT INTEGER = 1;");
  sql.Add("  DECLARE NEW_CARD_NUM INTEGER;");
  sql.Add("  DECLARE OLD_CARD_NUM INTEGER;");
  sql.Add("  DECLARE ROWS_CHANGED INTEGER;");
  sql.Add("BEGIN");
  sql.Add(std::string("  ") + kBatchChangedField + " = '';");
  sql.Add("  WHILE (READ_AT + " + width + " - 1 <= CHAR_LENGTH(SERIALS)) DO");
  sql.Add("  BEGIN");
  // A base has its lower 16 bits clear: adding the serial sets them, as
  // the card number is composed, without a carry.
  sql.Add("    OLD_CARD_NUM = OLD_BASE + CAST(SUBSTRING(SERIALS FROM READ_AT FOR " + width +
          ") AS INTEGER);");
  sql.Add("    NEW_CARD_NUM = NEW_BASE + CAST(SUBSTRING(SERIALS FROM READ_AT FOR " + width +
          ") AS INTEGER);");
  sql.Add("    READ_AT = READ_AT + " + width + ";");
  sql.Add("    ROWS_CHANGED = -1;");
  // The card's own transaction; what refuses it (a key, a trigger, a lock,
  // its commit) rolls back that transaction alone and marks the card.
  sql.Add("    BEGIN");
  sql.Add("      IN AUTONOMOUS TRANSACTION DO");
  sql.Add("      BEGIN");
  sql.Add("        UPDATE CARDS SET CARD_NUM = :NEW_CARD_NUM WHERE CARD_NUM = :OLD_CARD_NUM;");
  sql.Add("        ROWS_CHANGED = ROW_COUNT;");
  sql.Add("      END");
  sql.Add("      WHEN ANY DO ROWS_CHANGED = -1;");
  sql.Add("    END");
  sql.Add(std::string("    ") + kBatchChangedField + " = " + kBatchChangedField +
          " || ROWS_CHANGED || ',';");
  sql.Add("  END");
  // The row must come from a SUSPEND: without one, the block's end is an
  // error after its cards have been committed.
  sql.Add("  SUSPEND;");
  sql.Add("END");
}

void SetTransactionTriggersQuery(TStringList& sql) {
  sql.Clear();
  sql.Add(std::string("SELECT COUNT(*) AS ") + kTransactionTriggersField + " FROM RDB$TRIGGERS");
  sql.Add("  WHERE RDB$TRIGGER_TYPE BETWEEN 8194 AND 8196");
  sql.Add("    AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
}
