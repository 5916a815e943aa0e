/*
 * Creates a fresh database with a CARDS table on the server that the environment names, and drops
 * it when the object is destroyed. ServerLogin supplies the names and passwords, and
 * NearestCardDatabase returns null when they are incomplete. One SYSDBA connection serves the
 * set-up, the inserts and the reads. Hold leaves a statement uncommitted in a transaction of its
 * own until Release rolls it back, while Integers reads in a separate short transaction.
 */
#include "tests/windows/ServerDatabase.h"

#include <windows.h>

#include <cstdlib>

#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "testkit/StatementAlone.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// The client under its Firebird face, from the folder the test script names.
std::shared_ptr<ClientLibrary> TestClient() {
  // Loaded at the first call and shared from then on, so a later change of the variable has no
  // effect.
  static const auto library =
      ClientLibrary::Load({Environment("CARDRECODE_CLIENT_DIR") + "\\fbclient.dll"});
  return library;
}

std::unique_ptr<CardDatabase> NearestCardDatabase() {
  const std::unique_ptr<ServerLogin> login = ServerLogin::FromEnvironment();
  if (!login) return nullptr;
  return std::make_unique<ServerDatabase>(*login);
}

std::unique_ptr<ServerLogin> ServerLogin::FromEnvironment() {
  auto login = std::make_unique<ServerLogin>(ServerLogin{
      Environment("CARDRECODE_TEST_SERVER"), Environment("CARDRECODE_TEST_SYSDBA_PASSWORD"),
      Environment("CARDRECODE_TEST_USER"), Environment("CARDRECODE_TEST_PASSWORD"),
      Environment("CARDRECODE_TEST_SCRATCH")});
  // Only the host, the SYSDBA password and the scratch folder are required; the ordinary user's
  // name and password may be empty.
  if (login->host.empty() || login->sysdba_password.empty() || login->scratch.empty())
    return nullptr;
  return login;
}

// Host srv, folder /tmp/t, a 64-bit build, process 312 and tick count 90500 give
// srv:/tmp/t/cards-64-312-90500.fdb. The tick count tells apart databases made by the same
// process.
ServerDatabase::ServerDatabase(const ServerLogin& login, const std::string& extra_ddl)
    : user_(login.user), password_(login.password) {
  // Both widths' tests may run at once, each under a Wine of its own whose
  // process ids may meet: the width is part of the name.
  name_ = login.host + ":" + login.scratch + "/cards-" + std::to_string(sizeof(void*) * 8) + "-" +
          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + ".fdb";
  connection_ = std::make_unique<TIBDatabase>(TestClient());
  connection_->DatabaseName = name_;
  connection_->Params = {"lc_ctype=WIN1251", "user_name=SYSDBA",
                         "password=" + login.sysdba_password};
  connection_->CreateDatabase("DEFAULT CHARACTER SET WIN1251");
  Execute(
      "CREATE TABLE CARDS (ID INTEGER NOT NULL PRIMARY KEY, CARD_NUM INTEGER, "
      "HOLDER VARCHAR(40)" +
      (extra_ddl.empty() ? std::string() : ", " + extra_ddl) + ")");
  // SYSDBA owns the table, so other users reach it only through this grant.
  Execute("GRANT ALL ON CARDS TO PUBLIC");
}

// The held transaction ends first, so that it does not stand in the way of the drop. Errors are
// swallowed because an exception leaving a destructor would end the test program.
ServerDatabase::~ServerDatabase() {
  try {
    Release();
    connection_->DropDatabase();
  } catch (...) {
  }
}

// The transaction stays open on return, so what the statement changed remains uncommitted. With
// "nowait" a lock conflict fails at once instead of waiting.
void ServerDatabase::Hold(const std::string& sql) {
  holder_ = std::make_unique<TIBTransaction>(TestClient());
  holder_->SetDefaultDatabase(connection_.get());
  holder_->Params = {"read_committed", "rec_version", "nowait"};
  held_ = std::make_unique<TIBQuery>();
  held_->SetDatabase(connection_.get());
  held_->SetTransaction(holder_.get());
  held_->SQL = {sql};
  holder_->StartTransaction();
  held_->ExecSQL();
}

void ServerDatabase::Release() {
  if (holder_ && holder_->InTransaction()) holder_->Rollback();
  // The query refers to the transaction and so goes before it. Calling this with nothing held does
  // nothing.
  held_.reset();
  holder_.reset();
}

void ServerDatabase::Execute(std::string_view sql) { ExecuteAlone(*connection_, std::string(sql)); }

// IDs count from 1 in the order given: {500, 700} becomes (1, 500, 'Holder 1') and (2, 700,
// 'Holder 2'). Cards sorts by ID and so returns the same order.
void ServerDatabase::InsertCards(const std::vector<std::int32_t>& cards) {
  int id = 0;
  for (const std::int32_t card : cards) {
    const std::string number = std::to_string(++id);
    Execute("INSERT INTO CARDS VALUES (" + number + ", " + std::to_string(card) + ", 'Holder " +
            number + "')");
  }
}

// The loop runs on the server, as one statement for all rows. The code fills the upper 16 bits:
// code 2 and count 3 give 131072, 131073 and 131074 with IDs 1 to 3. Those IDs must be free, and a
// code above 32767 does not fit the signed column.
void ServerDatabase::InsertSeries(std::uint32_t code, int count) {
  Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(count) +
          ") DO BEGIN INSERT INTO CARDS VALUES (:I + 1, " + std::to_string(code * 65536) +
          " + :I, NULL); I = I + 1; END END");
}

// Returns the first column of each row. The transaction is read-only and sees committed data, so
// changes under Hold do not show. The query is declared after the transaction and is therefore
// destroyed before it.
std::vector<std::int64_t> ServerDatabase::Integers(const std::string& sql) {
  TIBTransaction transaction(TestClient());
  transaction.SetDefaultDatabase(connection_.get());
  transaction.Params = {"read", "read_committed", "rec_version", "nowait"};
  TIBQuery query;
  query.SetDatabase(connection_.get());
  query.SetTransaction(&transaction);
  query.SQL = {sql};
  transaction.StartTransaction();
  query.Open();
  std::vector<std::int64_t> values;
  const std::string column = query.Rows().Columns().at(0).name;
  for (; !query.Eof(); query.Next()) values.push_back(query.FieldByName(column)->AsInt64());
  query.Close();
  transaction.Commit();
  return values;
}

// Leaves out this connection and the server's own system attachments. Monitoring tables keep their
// picture for a whole transaction, so the new one that Integers starts is what makes repeated
// calls see changes.
std::int64_t ServerDatabase::OtherAttachments() {
  return Number(
      "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
      "AND MON$SYSTEM_FLAG = 0");
}

std::vector<std::int32_t> ServerDatabase::Cards() {
  std::vector<std::int32_t> cards;
  for (const std::int64_t card : Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"))
    cards.push_back(static_cast<std::int32_t>(card));
  return cards;
}
