// A card table may carry any other columns a site added: none of them may
// stop the command, whatever its type, its character set or the client's
// age. The same command runs on a table with one more column of each type
// the engine under test has, on the embedded engine and on the server.
#include <gtest/gtest.h>

#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

struct ExtraColumn {
  const char* ddl;    // the column as CREATE TABLE takes it
  const char* value;  // what the rows hold in it; nullptr for none
  int since = 3;      // the first Firebird version that has the type
};

// Text WIN1251 cannot hold: a Kazakh letter, a Chinese name, an emoji.
#define OUTSIDE_WIN1251 "_UTF8 x'D398E69D8EF09F9880'"

const ExtraColumn kColumns[] = {
    {"X SMALLINT", "7"},
    {"X BIGINT", "9000000000"},
    {"X FLOAT", "1.5"},
    {"X DOUBLE PRECISION", "2.5"},
    {"X NUMERIC(18,4)", "12345.6789"},
    {"X DECIMAL(9,2)", "12.34"},
    {"X DATE", "DATE '2020-01-02'"},
    {"X TIME", "TIME '10:11:12'"},
    {"X TIMESTAMP", "TIMESTAMP '2020-01-02 10:11:12'"},
    {"X BOOLEAN", "TRUE"},
    {"X CHAR(10)", "_UTF8 'Иванов'"},
    {"X VARCHAR(20) CHARACTER SET UTF8", OUTSIDE_WIN1251},
    {"X CHAR(4) CHARACTER SET OCTETS", "x'00FF00FF'"},
    {"X BLOB SUB_TYPE TEXT CHARACTER SET UTF8", OUTSIDE_WIN1251},
    {"X BLOB SUB_TYPE BINARY", "x'00FF'"},
    {"X INTEGER[3]", nullptr},
    {"X COMPUTED BY (CARD_NUM * 2)", nullptr},
    {"X COMPUTED BY (HOLDER || " OUTSIDE_WIN1251 ")", nullptr},
    // On Firebird 4 these two come out as TIMESTAMP WITH TIME ZONE and INT128.
    {"X COMPUTED BY (CURRENT_TIMESTAMP)", nullptr},
    {"X COMPUTED BY (CAST(CARD_NUM AS BIGINT) * CAST(CARD_NUM AS BIGINT))", nullptr},
    {"X TIMESTAMP WITH TIME ZONE", "TIMESTAMP '2020-01-02 10:11:12 Europe/Moscow'", 4},
    {"X TIME WITH TIME ZONE", "TIME '10:11:12 +03:00'", 4},
    {"X INT128", "170141183460469231731687303715884105727", 4},
    {"X DECFLOAT(16)", "1.5", 4},
    {"X DECFLOAT(34)", "1.5", 4},
    {"X NUMERIC(38,2)", "123456789012345678901234567890123456.78", 4},
    {"X VARBINARY(8)", "x'0102'", 4},
};

class ColumnTypes : public OnBothEngines {};

TEST_P(ColumnTypes, NoOtherColumnStopsTheCommand) {
  const int version = db_->EngineVersion();
  RecordProperty("engine_version", version);
  FormDriver driver;
  for (const ExtraColumn& column : kColumns) {
    if (column.since > version) continue;
    SCOPED_TRACE(column.ddl);
    db_->CreateCardTable(column.ddl);
    db_->InsertCards({Card(1, 1), Card(3, 1), Card(1, 2)});
    if (column.value) db_->Execute(std::string("UPDATE CARDS SET X = ") + column.value);

    driver.Fill(db_->Name(), db_->User(), db_->Password(), "1", "2");
    EXPECT_EQ(driver.Execute(),
              std::vector<ShownNotice>{FormDriver::Info("Изменены коды 2 карт.")});
    EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"),
              (std::vector<std::optional<std::int64_t>>{Card(2, 1), Card(3, 1), Card(2, 2)}));
    // The table goes on a fresh attachment: this one has used it.
    db_->Connection().Close();
    db_->Connection().Open();
    db_->Execute("DROP TABLE CARDS");
  }
}

INSTANTIATE_ON_BOTH_ENGINES(ColumnTypes);

}  // namespace
