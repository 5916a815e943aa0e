#include <gtest/gtest.h>

#include "platform/StringList.h"

namespace {

using Lines = std::vector<std::string>;

TEST(StringList, SetValueReplacesInPlaceAppendsOrDeletes) {
  TStringList params = {"lc_ctype=WIN1251", "user_name=APPL"};

  params.SetValue("password", "secret");  // appended at the end
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=APPL", "password=secret"}));

  params.SetValue("USER_NAME", "OPER");  // replaced in place, keeping the line's own name
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=OPER", "password=secret"}));

  params.SetValue("Password", "");  // an empty value deletes the line
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=OPER"}));

  params.SetValue("password", "");  // and appends nothing when there is none
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=OPER"}));

  params.SetValue("password", "a=b");  // a value may hold "="
  EXPECT_EQ(params.Values("PASSWORD"), "a=b");
  EXPECT_EQ(params.Values("missing"), "");
}

TEST(StringList, TextJoinsLines) {
  TStringList sql = {"UPDATE CARDS", "  SET CARD_NUM = 1"};
#ifdef _WIN32
  EXPECT_EQ(sql.Text(), "UPDATE CARDS\r\n  SET CARD_NUM = 1");  // the platform's line break
#else
  EXPECT_EQ(sql.Text(), "UPDATE CARDS\n  SET CARD_NUM = 1");
#endif
  sql.Clear();
  EXPECT_EQ(sql.Text(), "");
}

}  // namespace
