/*
 * Runs a table of form inputs through FirstInputError and compares the outcome with the message
 * expected for each row. A row supplies the database, the user and the two codes as text. The one
 * test walks the rows in order, and they share no state, so a row can be added anywhere.
 */
#include <gtest/gtest.h>

#include "platform/Win1251.h"
#include "recode/InputChecks.h"

namespace {

// Rows are filled by position, so the order of the fields must match the braces in kCases.
struct Case {
  const char* database;
  const char* user;
  const char* old_code;
  const char* new_code;
  const char* error;  // UTF-8; nullptr when the input passes
};

// The upper limit is tested from both sides: 65535 passes, while 65536 and its hexadecimal form
// $10000 fail.
const Case kCases[] = {
    {"localhost:/db/vm.ib", "APPL", "1", "2", nullptr},
    // The checks run in order and stop at the first failure.
    {"", "", "", "", "Не указана спецификация базы данных!"},
    {"db", "", "", "", "Не указано имя пользователя!"},
    {"db", "APPL", "", "", "Не указан старый код карт!"},
    {"db", "APPL", "1", "", "Не указан новый код карт!"},
    {"db", "APPL", "x", "y", "Неверно указан старый код карт!"},
    {"db", "APPL", "1", "y", "Неверно указан новый код карт!"},
    // Blanks are not emptiness.
    {" ", " ", "1", "2", nullptr},
    // Codes as the boxes take them.
    {"db", "APPL", "   7", "+8", nullptr},
    {"db", "APPL", "007", "-0", nullptr},
    {"db", "APPL", "$FF", "0x10", nullptr},
    {"db", "APPL", "65535", "000065534", nullptr},
    {"db", "APPL", "   ", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "1", "   ", "Неверно указан новый код карт!"},
    {"db", "APPL", "7 ", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "-1", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "65536", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "$10000", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "+$10", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "1e3", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "$FFFFFFFF", "1", "Неверно указан старый код карт!"},
    {"db", "APPL", "1", "65536", "Неверно указан новый код карт!"},
    {"db", "APPL", "1", "-1", "Неверно указан новый код карт!"},
    // The same code, whatever its spelling.
    {"db", "APPL", "5", "5", "Старый и новый код карт совпадают!"},
    {"db", "APPL", "000", "0", "Старый и новый код карт совпадают!"},
    {"db", "APPL", "$FF", "255", "Старый и новый код карт совпадают!"},
    {"db", "APPL", "-0", "0", "Старый и новый код карт совпадают!"},
};

TEST(InputChecks, FirstFailingCheckGivesItsMessage) {
  for (const auto& c : kCases) {
    // Starting from a std::string makes each + join text; two bare char pointers could not be
    // added.
    SCOPED_TRACE(std::string(c.database) + "|" + c.user + "|" + c.old_code + "|" + c.new_code);
    const auto error = FirstInputError({c.database, c.user, c.old_code, c.new_code});
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so an empty error is not
      // dereferenced here.
      EXPECT_FALSE(error.has_value()) << Win1251ToUtf8(*error);
    } else {
      // ASSERT leaves the test at once, because the next line dereferences error; later rows then
      // do not run.
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(Win1251ToUtf8(*error), c.error);
    }
  }
}

}  // namespace
