#include "recode/CardUpdateStatement.h"

#include "platform/StringList.h"

void SetCardUpdateStatement(TStringList& sql, std::int32_t new_card_num,
                            std::int32_t old_card_num) {
  sql.Clear();
  sql.Add("UPDATE CARDS");
  sql.Add("  SET CARD_NUM = " + std::to_string(new_card_num));
  sql.Add("  WHERE CARD_NUM = " + std::to_string(old_card_num));
}
