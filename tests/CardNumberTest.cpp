#include <gtest/gtest.h>

#include "platform/ibx/SqlParams.h"
#include "recode/CardNumber.h"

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

// The parameters of a statement text: each ":NAME" outside literals, quoted
// names and comments, sent as '?'.
TEST(SqlParams, NamesOutsideLiteralsAndComments) {
  struct Case {
    const char *sql, *text;
    std::vector<std::string> names;
  } cases[] = {
      {"UPDATE CARDS\n  SET CARD_NUM = :NEW_CARD_NUM\n  WHERE CARD_NUM = :OLD_CARD_NUM",
       "UPDATE CARDS\n  SET CARD_NUM = ?\n  WHERE CARD_NUM = ?",
       {"NEW_CARD_NUM", "OLD_CARD_NUM"}},
      {"SELECT ':A', \":B\", 'it'':s' FROM T WHERE X = :x1$",
       "SELECT ':A', \":B\", 'it'':s' FROM T WHERE X = ?",
       {"x1$"}},
      {"X = :A -- :B\nAND Y = :A /* :C */", "X = ? -- :B\nAND Y = ? /* :C */", {"A", "A"}},
      {"X = :1 OR :", "X = :1 OR :", {}},
      {"'unclosed :A", "'unclosed :A", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const SqlWithParams parsed = ParseSqlParams(c.sql);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.names, c.names);
  }
}

// A text that goes as written (PSQL) keeps its colons; its parameters are
// its question marks outside literals and comments, named by their place.
TEST(SqlParams, MarkersOfATextSentAsWritten) {
  const SqlWithParams parsed = ParseSqlMarkers(
      "EXECUTE BLOCK (A INTEGER = ?, B INTEGER = ?) AS BEGIN\n"
      "  UPDATE T SET X = :A WHERE Y = :B AND Z <> '?'; -- ?\n"
      "  /* ? */ END");
  EXPECT_EQ(parsed.text,
            "EXECUTE BLOCK (A INTEGER = ?, B INTEGER = ?) AS BEGIN\n"
            "  UPDATE T SET X = :A WHERE Y = :B AND Z <> '?'; -- ?\n"
            "  /* ? */ END");
  EXPECT_EQ(parsed.names, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
