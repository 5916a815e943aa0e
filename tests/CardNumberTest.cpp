#include <gtest/gtest.h>

#include "platform/StringList.h"
#include "recode/CardNumber.h"
#include "recode/CardUpdateStatement.h"

namespace {

TEST(CardNumber, CodeAndSerialOfSignedNumbers) {
  struct Case {
    std::int32_t card_num;
    std::uint32_t code, serial;
  } cases[] = {
      {0, 0, 0},          {65541, 1, 5},         {-65536, 65535, 0},        {-65535, 65535, 1},
      {-1, 65535, 65535}, {INT32_MIN, 32768, 0}, {INT32_MAX, 32767, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card_num);
    EXPECT_EQ(CardCode(c.card_num), c.code);
    EXPECT_EQ(CardSerial(c.card_num), c.serial);
    EXPECT_EQ(ComposeCardNumber(c.code, c.serial), c.card_num);
  }
}

TEST(CardNumber, UpdateStatementText) {
  TStringList sql = {"leftover"};
  SetCardUpdateStatement(sql, ComposeCardNumber(65535, 1), ComposeCardNumber(1, 1));
  EXPECT_EQ(sql.Lines(), (std::vector<std::string>{"UPDATE CARDS", "  SET CARD_NUM = -65535",
                                                   "  WHERE CARD_NUM = 65537"}));
}

}  // namespace
