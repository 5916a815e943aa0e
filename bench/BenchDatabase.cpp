/*
 * Builds, alters and drops the card database that a benchmark runs against. CreateBenchDatabase
 * removes an earlier copy, creates the table and its rows through a TIBDatabase, then sets the
 * write mode through an attachment of its own. AddTransactionTrigger needs the database to exist
 * already.
 */
#include "bench/BenchDatabase.h"

#include <ibase.h>

#include "platform/Exception.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "testkit/StatementAlone.h"

namespace {

TIBDatabase& Configure(TIBDatabase& database, const BenchTarget& target) {
  database.DatabaseName = target.name;
  database.Params = {"lc_ctype=WIN1251", "user_name=SYSDBA"};
  database.Params.SetValue("password", target.sysdba_password);
  return database;
}

// In Firebird's terms, concurrency is snapshot isolation, and wait makes a lock conflict wait
// instead of failing at once.
void Execute(TIBDatabase& database, const std::string& sql) {
  ExecuteAlone(database, sql, {"concurrency", "wait"});
}

// Forced writes are a database setting, changed by an attachment whose
// parameter buffer carries isc_dpb_force_write.
void SetForcedWrites(const BenchTarget& target, bool on) {
  std::string dpb = SysdbaParams(target);
  // The item is followed by its length, 1, and a one-byte value.
  dpb += static_cast<char>(isc_dpb_force_write);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(on ? 1 : 0);
  AttachmentHandle attachment(ClientLibrary::Default());
  attachment.Attach(target.name, dpb);
  attachment.Detach();
}

}  // namespace

// After the version byte, each item is a code, a one-byte length and the value: WIN1251 is stored
// as its code, 7 and seven characters. A value must therefore fit in 255 bytes.
std::string SysdbaParams(const BenchTarget& target) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  const auto add = [&dpb](char item, const std::string& value) {
    dpb += item;
    dpb += static_cast<char>(value.size());
    dpb += value;
  };
  add(isc_dpb_lc_ctype, "WIN1251");
  add(isc_dpb_user_name, "SYSDBA");
  if (!target.sysdba_password.empty()) add(isc_dpb_password, target.sysdba_password);
  return dpb;
}

// CARD_NUM is code * 65536 + number, and the loop runs on the server. Row I = 60001, if past the
// matching ones, gets (10 + 1) * 65536 + 1 = 720897. Keep old_code apart from the codes counted up
// from 10, and matching within 65536, or the number of cards with the old code will differ from
// matching.
void CreateBenchDatabase(const BenchTarget& target, const BenchCards& cards, bool forced_writes) {
  DropBenchDatabase(target);
  {
    TIBDatabase database;
    Configure(database, target);
    database.CreateDatabase("PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251");
    Execute(
        database,
        "CREATE TABLE CARDS (ID INTEGER NOT NULL PRIMARY KEY, CARD_NUM INTEGER NOT NULL, "
        "HOLDER VARCHAR(60), ISSUED DATE, VALID_TO TIMESTAMP, FLAGS INTEGER, NOTE VARCHAR(100))");
    Execute(database, "CREATE UNIQUE INDEX CARDS_NUM ON CARDS (CARD_NUM)");
    Execute(database, "GRANT ALL ON CARDS TO PUBLIC");
    // K cards of the old code; the rest spread over other codes, 60000 a code.
    Execute(database,
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE N BIGINT; BEGIN "
            "WHILE (I < " +
                std::to_string(cards.cards) +
                ") DO BEGIN "
                "IF (I < " +
                std::to_string(cards.matching) + ") THEN N = " + std::to_string(cards.old_code) +
                " * 65536 + I; "
                "ELSE N = (10 + (I / 60000)) * 65536 + MOD(I, 60000); "
                "INSERT INTO CARDS VALUES (:I + 1, :N, 'Card holder ' || :I, DATE '2020-01-01' + "
                "MOD(:I, 1000), "
                "TIMESTAMP '2030-12-31 23:59:59', MOD(:I, 16), IIF(MOD(:I, 3) = 0, NULL, 'note ' "
                "|| :I)); "
                "I = I + 1; END END");
  }
  SetForcedWrites(target, forced_writes);
}

void AddTransactionTrigger(const BenchTarget& target) {
  TIBDatabase database;
  Configure(database, target);
  database.Open();
  // The body is empty, so a commit gains only the cost of firing the trigger.
  Execute(database, "CREATE TRIGGER SITE_RULE ON TRANSACTION COMMIT AS BEGIN END");
}

void DropBenchDatabase(const BenchTarget& target) {
  TIBDatabase database;
  Configure(database, target);
  try {
    database.Open();
  } catch (const Exception&) {
    return;  // nothing there yet
  }
  // Outside the try, so a failure to drop reaches the caller.
  database.DropDatabase();
}
