#include "recode/CardUpdateStatement.h"

#include <string>

#include "platform/StringList.h"

void SetCardUpdateStatement(TStringList& sql) {
  sql.Clear();
  sql.Add("UPDATE CARDS");
  sql.Add(std::string("  SET CARD_NUM = :") + kNewCardNumParam);
  sql.Add(std::string("  WHERE CARD_NUM = :") + kOldCardNumParam);
}

namespace {

// The attachment's context variables the batch keeps its cards' answers in
// as it goes: the answers in parts of at most kToldPartLength characters
// (a context value may be long, but rewriting a short one card after card
// costs the same for every card), and the count of the card in flight,
// after its number in the batch and a comma.
constexpr char kToldPart[] = "CARDRECODE_TOLD_";
constexpr char kToldPending[] = "CARDRECODE_PENDING";
constexpr int kToldPartLength = 200;

std::string Context(const std::string& name) {
  return "RDB$GET_CONTEXT('USER_SESSION', " + name + ")";
}

std::string SetContext(const std::string& name, const std::string& value) {
  return "TOLD = RDB$SET_CONTEXT('USER_SESSION', " + name + ", " + value + ");";
}

// The name of the answers' part numbered PART.
const std::string kPartName = std::string("'") + kToldPart + "' || PART";
const std::string kPendingName = std::string("'") + kToldPending + "'";

// The errors by which another transaction holds a card: a lock on a
// no-wait transaction, a deadlock, an update conflict, a lock's timeout.
// A client's statement meets them too, and Firebird 4 restarts it after an
// update conflict: the card's own transaction from the client gets the
// card then.
constexpr char kConflictCodes[] = "335544345, 335544336, 335544451, 335544510";

// The head of both batch blocks: their card numbers' bases (`bases`),
// then the batch's serials as text, and their answer.
void BlockHead(TStringList& sql, const std::string& bases) {
  const std::string longest = std::to_string(kBatchTextLongest);
  sql.Clear();
  sql.Add("EXECUTE BLOCK (" + bases);
  sql.Add("  SERIALS VARCHAR(" + longest + ") CHARACTER SET NONE = ?)");
  sql.Add(std::string("RETURNS (") + kBatchChangedField + " VARCHAR(" + longest +
          ") CHARACTER SET NONE)");
  sql.Add("AS");
}

}  // namespace

void SetCardBatchStatement(TStringList& sql) {
  const std::string width = std::to_string(kBatchSerialWidth);
  BlockHead(sql, "OLD_BASE INTEGER = ?, NEW_BASE INTEGER = ?,");
  sql.Add("  DECLARE READ_AT INTEGER = 1;");
  sql.Add("  DECLARE CARD INTEGER = 0;");
  sql.Add("  DECLARE NEW_CARD_NUM INTEGER;");
  sql.Add("  DECLARE OLD_CARD_NUM INTEGER;");
  sql.Add("  DECLARE ROWS_CHANGED INTEGER;");
  sql.Add("  DECLARE PART INTEGER = 0;");
  sql.Add("  DECLARE PART_AT INTEGER = 1;");
  sql.Add("  DECLARE TOLD INTEGER;");
  sql.Add("BEGIN");
  sql.Add(std::string("  ") + kBatchChangedField + " = '';");
  // What an earlier batch of the attachment told is not this one's.
  sql.Add("  " + SetContext(kPendingName, "NULL"));
  sql.Add("  WHILE (" + Context(kPartName) + " IS NOT NULL) DO");
  sql.Add("  BEGIN");
  sql.Add("    " + SetContext(kPartName, "NULL"));
  sql.Add("    PART = PART + 1;");
  sql.Add("  END");
  sql.Add("  PART = 0;");
  sql.Add("  WHILE (READ_AT + " + width + " - 1 <= CHAR_LENGTH(SERIALS)) DO");
  sql.Add("  BEGIN");
  // A base has its lower 16 bits clear: adding the serial sets them, as
  // the card number is composed, without a carry.
  sql.Add("    OLD_CARD_NUM = OLD_BASE + CAST(SUBSTRING(SERIALS FROM READ_AT FOR " + width +
          ") AS INTEGER);");
  sql.Add("    NEW_CARD_NUM = NEW_BASE + CAST(SUBSTRING(SERIALS FROM READ_AT FOR " + width +
          ") AS INTEGER);");
  sql.Add("    READ_AT = READ_AT + " + width + ";");
  // The card's own transaction; what refuses it (a key, a trigger, a lock,
  // its commit) rolls back that transaction alone and marks the card. A
  // statement timeout or a cancel is no card's refusal: no handler takes
  // it, and the call ends.
  sql.Add("    BEGIN");
  sql.Add("      IN AUTONOMOUS TRANSACTION DO");
  sql.Add("      BEGIN");
  sql.Add("        UPDATE CARDS SET CARD_NUM = :NEW_CARD_NUM WHERE CARD_NUM = :OLD_CARD_NUM;");
  sql.Add("        ROWS_CHANGED = ROW_COUNT;");
  sql.Add("        " + SetContext(kPendingName, "CARD || ',' || ROWS_CHANGED"));
  sql.Add("      END");
  sql.Add("      WHEN ANY DO");
  sql.Add(std::string("        IF (GDSCODE IN (") + kConflictCodes +
          ")) THEN ROWS_CHANGED = " + std::to_string(kCardInConflict) + ";");
  sql.Add("        ELSE ROWS_CHANGED = " + std::to_string(kCardRefused) + ";");
  sql.Add("    END");
  sql.Add(std::string("    ") + kBatchChangedField + " = " + kBatchChangedField +
          " || ROWS_CHANGED || ',';");
  sql.Add("    " +
          SetContext(kPartName, std::string("SUBSTRING(") + kBatchChangedField + " FROM PART_AT)"));
  sql.Add(std::string("    IF (CHAR_LENGTH(") + kBatchChangedField +
          ") - PART_AT >= " + std::to_string(kToldPartLength - 12) + ") THEN");
  sql.Add("    BEGIN");
  sql.Add("      PART = PART + 1;");
  sql.Add(std::string("      PART_AT = CHAR_LENGTH(") + kBatchChangedField + ") + 1;");
  sql.Add("    END");
  sql.Add("    CARD = CARD + 1;");
  sql.Add("  END");
  // The row must come from a SUSPEND: without one, the block's end is an
  // error after its cards have been committed.
  sql.Add("  SUSPEND;");
  sql.Add("END");
}

void SetBatchToldStatement(TStringList& sql) {
  const std::string width = std::to_string(kBatchSerialWidth);
  BlockHead(sql, "OLD_BASE INTEGER = ?,");
  sql.Add("  DECLARE PART INTEGER = 0;");
  sql.Add("  DECLARE CARDS_TOLD INTEGER;");
  sql.Add("  DECLARE PENDING VARCHAR(40);");
  sql.Add("  DECLARE COMMA INTEGER;");
  sql.Add("BEGIN");
  sql.Add(std::string("  ") + kBatchChangedField + " = '';");
  sql.Add("  WHILE (" + Context(kPartName) + " IS NOT NULL) DO");
  sql.Add("  BEGIN");
  sql.Add(std::string("    ") + kBatchChangedField + " = " + kBatchChangedField + " || " +
          Context(kPartName) + ";");
  sql.Add("    PART = PART + 1;");
  sql.Add("  END");
  // One comma a card told.
  sql.Add(std::string("  CARDS_TOLD = CHAR_LENGTH(") + kBatchChangedField +
          ") - CHAR_LENGTH(REPLACE(" + kBatchChangedField + ", ',', ''));");
  // The card after them had done its update and was being committed: its
  // commit took effect if no row of its old number is left.
  sql.Add("  PENDING = " + Context(kPendingName) + ";");
  sql.Add("  COMMA = COALESCE(POSITION(',' IN PENDING), 0);");
  sql.Add("  IF (COMMA > 1) THEN");
  sql.Add("    IF (CAST(LEFT(PENDING, COMMA - 1) AS INTEGER) = CARDS_TOLD");
  sql.Add("        AND CARDS_TOLD * " + width + " < CHAR_LENGTH(SERIALS)) THEN");
  sql.Add("      IF (NOT EXISTS (SELECT 1 FROM CARDS WHERE CARD_NUM = :OLD_BASE +");
  sql.Add("          CAST(SUBSTRING(:SERIALS FROM :CARDS_TOLD * " + width + " + 1 FOR " + width +
          ") AS INTEGER))) THEN");
  sql.Add(std::string("        ") + kBatchChangedField + " = " + kBatchChangedField +
          " || SUBSTRING(PENDING FROM COMMA + 1) || ',';");
  sql.Add("  SUSPEND;");
  sql.Add("END");
}

void SetTransactionTriggersQuery(TStringList& sql) {
  sql.Clear();
  sql.Add(std::string("SELECT COUNT(*) AS ") + kTransactionTriggersField + " FROM RDB$TRIGGERS");
  sql.Add("  WHERE RDB$TRIGGER_TYPE BETWEEN 8194 AND 8196");
  sql.Add("    AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
}
