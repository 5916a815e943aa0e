#include "recode/CardUpdateStatement.h"

#include <string>

#include "platform/StringList.h"

void SetCardUpdateStatement(TStringList& sql) {
  sql.Clear();
  sql.Add("UPDATE CARDS");
  sql.Add(std::string("  SET CARD_NUM = :") + kNewCardNumParam);
  sql.Add(std::string("  WHERE CARD_NUM = :") + kOldCardNumParam);
}
