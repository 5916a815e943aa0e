/*
 * Creates throwaway Firebird databases for the tests, fills them and reads them back. A factory
 * creates the file in a scratch folder through a temporary component, closes that, then opens the
 * SYSDBA connection that Execute and the ordinary queries share. Those queries go through RowsOn
 * as text, and Number, Integers and Cards parse that text, so "<null>" must stay the one mark for
 * NULL. On destruction the database is dropped in the destructor's body, while the folder, a
 * member, is removed only afterwards.
 */
#include "tests/support/TestDatabase.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"
#include "testkit/StatementAlone.h"
#include "tests/support/RawRows.h"

namespace {

// An unset variable reads as empty, so callers test for both with empty(); building a std::string
// from a null pointer would be undefined.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<TestServer> TestServer::FromEnvironment() {
  TestServer server{Environment("CARDRECODE_TEST_SERVER"),
                    Environment("CARDRECODE_TEST_SYSDBA_PASSWORD"),
                    Environment("CARDRECODE_TEST_USER"), Environment("CARDRECODE_TEST_PASSWORD")};
  // The test user's password is not among the required settings and may be empty.
  if (server.host.empty() || server.sysdba_password.empty() || server.user.empty())
    return std::nullopt;
  return server;
}

// "localhost/3051" gives 3051 and plain "localhost" gives 3050. Text after the slash that does not
// start with a number makes std::stoi throw.
std::uint16_t TestServer::Port() const {
  const auto slash = host.find('/');
  return slash == std::string::npos ? 3050
                                    : static_cast<std::uint16_t>(std::stoi(host.substr(slash + 1)));
}

bool TestServer::Required() { return Environment("CARDRECODE_TEST_REQUIRE_SERVER") == "1"; }

ScratchDir::ScratchDir() {
  const auto base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("cardrecode-test-" + std::to_string(random()));
    // False means the folder already exists, so another random number is tried and no two fixtures
    // share a folder. Other failures throw from here.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      // The server runs as its own user and creates its files here too.
      ::chmod(path_.c_str(), 0777);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code keeps the destructor from throwing over files this user may
  // not remove.
  std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<TestDatabase> TestDatabase::Embedded(int dialect) {
  auto db = std::make_unique<TestDatabase>();
  db->dir_ = std::make_unique<ScratchDir>();
  db->path_ = db->dir_->Path() + "/cards.fdb";
  db->name_ = db->path_;
  // This component only creates the file. The connection that stays is made by NewConnection,
  // which also sets the character set, so this one is closed first.
  TIBDatabase creator;
  creator.DatabaseName = db->name_;
  creator.Params = {"user_name=SYSDBA"};
  creator.SQLDialect = dialect;
  creator.CreateDatabase("DEFAULT CHARACTER SET WIN1251");
  creator.Close();
  db->Open("SYSDBA", "");
  return db;
}

std::unique_ptr<TestDatabase> TestDatabase::On(Engine engine) {
  if (engine == Engine::Embedded) return Embedded();
  const std::optional<TestServer> server = TestServer::FromEnvironment();
  // The macro leaves its function with a bare return, which a function returning a pointer cannot
  // hold, so it runs inside a lambda. That return ends only the lambda, hence the second check of
  // the server below.
  [&] { REQUIRE_TEST_SERVER(server); }();
  return server ? OnServer(*server) : nullptr;
}

std::unique_ptr<TestDatabase> TestDatabase::OnServer(const TestServer& server) {
  auto db = std::make_unique<TestDatabase>();
  // The login handed to the program is the test user's, while the fixture itself works as SYSDBA.
  db->program_user_ = server.user;
  db->program_password_ = server.password;
  db->dir_ = std::make_unique<ScratchDir>();
  db->path_ = db->dir_->Path() + "/cards.fdb";
  db->name_ = server.host + ":" + db->path_;
  TIBDatabase creator;
  creator.DatabaseName = db->name_;
  creator.Params = {"user_name=SYSDBA", "password=" + server.sysdba_password};
  creator.CreateDatabase("DEFAULT CHARACTER SET WIN1251");
  creator.Close();
  db->Open("SYSDBA", server.sysdba_password);
  return db;
}

TestDatabase::~TestDatabase() {
  try {
    // Null when creating the database threw before Open was reached; there is nothing to drop
    // then.
    if (connection_) {
      // Closing ends what the test left open on this connection. Dropping needs an attachment, so
      // it is opened again just for that.
      connection_->Close();
      connection_->Open();
      connection_->DropDatabase();
    }
  } catch (...) {
    // The folder goes anyway; a server-owned file left behind is harmless.
  }
}

void TestDatabase::Open(const std::string& user, const std::string& password) {
  // Stored before connecting, because NewConnection reads them; RawRows and WithoutForcedWrites
  // log in with the same pair later.
  user_ = user;
  password_ = password;
  connection_ = NewConnection();
}

std::unique_ptr<TIBDatabase> TestDatabase::NewConnection() const {
  auto connection = std::make_unique<TIBDatabase>();
  connection->DatabaseName = name_;
  connection->Params = {"lc_ctype=WIN1251", "user_name=" + user_};
  if (!password_.empty()) connection->Params.Add("password=" + password_);
  connection->Open();
  return connection;
}

int TestDatabase::EngineVersion() {
  const auto version = Rows("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE");
  // std::stoi stops at the first dot, so "4.0.1" gives 4.
  return std::stoi(version.at(0).at(0));
}

void TestDatabase::Execute(std::string_view sql) { ExecuteAlone(*connection_, std::string(sql)); }

void TestDatabase::Execute(std::initializer_list<std::string_view> statements) {
  for (auto sql : statements) Execute(sql);
}

std::vector<std::vector<std::string>> RowsOn(TIBDatabase& connection, std::string_view sql) {
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&connection);
  // With these settings the query sees what others have committed. For a row another user has
  // changed but not committed it reads the last committed version, so checks work while a test
  // holds rows.
  transaction.Params = {"read", "read_committed", "rec_version", "nowait"};
  TIBQuery query;
  query.SetDatabase(&connection);
  query.SetTransaction(&transaction);
  query.SQL.Add(std::string(sql));
  transaction.StartTransaction();
  query.Open();
  std::vector<std::vector<std::string>> rows;
  for (; !query.Eof(); query.Next()) {
    auto& row = rows.emplace_back();
    for (int i = 0; i < query.FieldCount(); ++i) {
      const TField* field = query.FieldByName(query.Rows().Columns()[i].name);
      row.push_back(field->IsNull() ? "<null>" : field->AsString());
    }
  }
  query.Close();
  transaction.Commit();
  return rows;
}

std::int64_t NumberOn(TIBDatabase& connection, std::string_view sql) {
  const auto rows = RowsOn(connection, sql);
  if (rows.empty() || rows.front().empty() || rows.front().front() == "<null>") {
    // ADD_FAILURE marks the test failed but does not stop it, so a value must still be returned.
    ADD_FAILURE() << "no number from " << sql;
    return -1;
  }
  return std::stoll(rows.front().front());
}

std::vector<std::vector<std::string>> TestDatabase::Rows(std::string_view sql) {
  return RowsOn(*connection_, sql);
}

std::vector<std::vector<std::string>> TestDatabase::RawRows(std::string_view sql) {
  // The leading colons pick the free function; without them the name would find this member.
  return ::RawRows(name_, user_, password_, std::string(sql));
}

// Only the first column of each row is read, and text that is not a number makes std::stoll throw.
std::vector<std::optional<std::int64_t>> TestDatabase::Integers(std::string_view sql) {
  std::vector<std::optional<std::int64_t>> values;
  for (const auto& row : Rows(sql))
    values.push_back(row.at(0) == "<null>" ? std::nullopt
                                           : std::optional<std::int64_t>(std::stoll(row.at(0))));
  return values;
}

std::int64_t TestDatabase::Number(std::string_view sql) { return NumberOn(*connection_, sql); }

std::vector<std::int32_t> TestDatabase::Cards() {
  std::vector<std::int32_t> cards;
  for (const auto& card : Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"))
    cards.push_back(static_cast<std::int32_t>(card.value_or(0)));
  return cards;
}

std::int64_t TestDatabase::OtherAttachments() {
  // The system flag leaves out the engine's own background attachments, which would otherwise be
  // counted as users.
  return Number(
      "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
      "AND MON$SYSTEM_FLAG = 0");
}

std::unique_ptr<CardDatabase> NearestCardDatabase() {
  auto db = TestDatabase::Embedded();
  db->CreateCardTable();
  return db;
}

void TestDatabase::CreateCardTable(std::string_view extra_ddl) {
  // The extra text follows the last column and gets its comma here: "NOTE INTEGER" ends the
  // statement with "ISSUED DATE, NOTE INTEGER)".
  Execute(std::string("CREATE TABLE CARDS (ID INTEGER NOT NULL PRIMARY KEY, CARD_NUM INTEGER, "
                      "HOLDER VARCHAR(40), ISSUED DATE") +
          (extra_ddl.empty() ? "" : ", ") + std::string(extra_ddl) + ")");
  // SYSDBA owns the table, and the program logs in as another user, who could not touch it without
  // this grant.
  Execute("GRANT ALL ON CARDS TO PUBLIC");
}

void TestDatabase::WithoutForcedWrites() {
  // A setting of the database, made by an attachment whose parameters
  // carry it.
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  // Each item is a tag byte, a length byte and the value: "SYSDBA" is stored as the tag, 6 and six
  // letters. One length byte limits a value to 255 bytes.
  const auto add = [&dpb](char item, const std::string& value) {
    dpb += item;
    dpb += static_cast<char>(value.size());
    dpb += value;
  };
  add(isc_dpb_user_name, user_);
  if (!password_.empty()) add(isc_dpb_password, password_);
  // The item for forced writes, with a value one byte long, 0 for off.
  dpb += static_cast<char>(isc_dpb_force_write);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(0);
  AttachmentHandle attachment(ClientLibrary::Default());
  attachment.Attach(name_, dpb);
  attachment.Detach();
}

void TestDatabase::InsertCards(const std::vector<std::optional<std::int32_t>>& card_nums) {
  // IDs follow the rows already there; a few hundred rows a statement.
  int id = static_cast<int>(Integers("SELECT COALESCE(MAX(ID), 0) FROM CARDS").at(0).value_or(0));
  std::string block;
  int in_block = 0;
  const auto flush = [&] {
    // Nothing is sent for an empty list, or at the end when the count is an exact multiple of 200.
    if (block.empty()) return;
    Execute("EXECUTE BLOCK AS BEGIN " + block + " END");
    block.clear();
    in_block = 0;
  };
  for (const auto& card : card_nums) {
    ++id;
    block += "INSERT INTO CARDS (ID, CARD_NUM, HOLDER, ISSUED) VALUES (" + std::to_string(id) +
             ", " + (card ? std::to_string(*card) : std::string("NULL")) + ", 'Holder " +
             std::to_string(id) + "', '2020-01-01'); ";
    // A statement may name a table at most 255 times.
    if (++in_block == 200) flush();
  }
  flush();
}

// Because of nowait, a row already locked by someone else makes the constructor throw at once
// instead of waiting.
HeldRows::HeldRows(TIBDatabase& connection, const std::string& sql) {
  transaction_.SetDefaultDatabase(&connection);
  transaction_.Params = {"read_committed", "rec_version", "nowait"};
  query_.SetDatabase(&connection);
  query_.SetTransaction(&transaction_);
  query_.SQL = {sql};
  transaction_.StartTransaction();
  query_.ExecSQL();
}

HeldRows::~HeldRows() {
  try {
    // After Commit or Rollback no transaction is open and nothing is left to undo.
    if (transaction_.InTransaction()) transaction_.Rollback();
  } catch (...) {
  }
}

// A count of 3 gives serials 0, 1 and 2; a count of zero gives an empty list.
std::vector<std::optional<std::int32_t>> CardSeries(std::uint32_t code, int count) {
  std::vector<std::optional<std::int32_t>> cards;
  for (int serial = 0; serial < count; ++serial)
    cards.push_back(Card(code, static_cast<std::uint32_t>(serial)));
  return cards;
}
