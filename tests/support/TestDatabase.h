// Real Firebird databases for the tests: a file opened by the embedded
// engine, or a database on the test server over loopback TCP.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/CardDatabase.h"

// The server the tests may use, from the environment that the test script sets:
// CARDRECODE_TEST_SERVER (host), CARDRECODE_TEST_SYSDBA_PASSWORD, and the test
// login CARDRECODE_TEST_USER / CARDRECODE_TEST_PASSWORD.
struct TestServer {
  std::string host;  // as the client takes it: "localhost" or "localhost/3051"
  std::string sysdba_password;
  std::string user;
  std::string password;
  // The server's TCP port: the one in `host`, else Firebird's own.
  std::uint16_t Port() const;
  // Nothing when the environment names no server.
  static std::optional<TestServer> FromEnvironment();
  // True where the run must not go without the server (CI sets
  // CARDRECODE_TEST_REQUIRE_SERVER=1).
  static bool Required();
};

// In a test's body or SetUp: without a server the test is skipped, saying
// why, or fails where the run requires the server.
#define REQUIRE_TEST_SERVER(server)                                              \
  do {                                                                           \
    if (!(server)) {                                                             \
      if (TestServer::Required())                                                \
        FAIL() << "this run requires the test server, and the environment "      \
                  "names none";                                                  \
      GTEST_SKIP() << "no test server in the environment (run scripts/test.sh)"; \
    }                                                                            \
  } while (false)

// A fresh folder for database files, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class TestDatabase : public CardDatabase {
 public:
  // A new database file for the embedded engine, created with `dialect`.
  static std::unique_ptr<TestDatabase> Embedded(int dialect = 3);
  // A new database on the test server; the test user gets every right on CARDS.
  static std::unique_ptr<TestDatabase> OnServer(const TestServer& server);
  // A new database on `engine`: the server is the one the environment
  // names. Null when there is none (the test skipped, or failed where the
  // run requires the server); the caller's SetUp returns then.
  static std::unique_ptr<TestDatabase> On(Engine engine);
  TestDatabase() = default;
  ~TestDatabase() override;

  // What the operator types into the database box, and the file's path on
  // the machine that opens it.
  const std::string& Name() const override { return name_; }
  const std::string& Path() const { return path_; }
  // The login the program's boxes take: the test login on the server,
  // APPL and no password on the embedded engine (which takes any).
  const std::string& User() const override { return program_user_; }
  const std::string& Password() const override { return program_password_; }

  // Each statement in a transaction of its own, committed.
  void Execute(std::string_view sql) override;
  void Execute(std::initializer_list<std::string_view> statements);
  // Every row of the query, each column as text ("<null>" for NULL).
  std::vector<std::vector<std::string>> Rows(std::string_view sql);
  // The same rows read apart from the program's components, on an attachment
  // of their own (whole numbers, text and dates only).
  std::vector<std::vector<std::string>> RawRows(std::string_view sql);
  // The values of one integer column, NULL as nullopt.
  std::vector<std::optional<std::int64_t>> Integers(std::string_view sql);
  // The one number a query answers (a count, a sequence's value); a NULL
  // or no row fails the test.
  std::int64_t Number(std::string_view sql) override;
  std::vector<std::int32_t> Cards() override;
  // Attachments to the database other than the test's own connection.
  std::int64_t OtherAttachments() override;

  // The card table most tests use: CARD_NUM and a few other columns, every
  // right granted to PUBLIC.
  void CreateCardTable(std::string_view extra_ddl = {});
  void InsertCards(const std::vector<std::optional<std::int32_t>>& card_nums);

  // Commits that do not wait for the disk (forced writes off), for a test
  // that moves many thousand cards.
  void WithoutForcedWrites();

  // A connection of the test's own, for checks and for playing other users.
  TIBDatabase& Connection() { return *connection_; }
  // Another one, opened, for another user at work on another thread.
  std::unique_ptr<TIBDatabase> NewConnection() const;
  // The major version of the engine that opens the database (3, 4, ...).
  int EngineVersion();

 private:
  void Open(const std::string& user, const std::string& password);

  std::unique_ptr<ScratchDir> dir_;
  std::string name_;
  std::string path_;
  std::string user_;
  std::string password_;
  std::string program_user_ = "APPL";
  std::string program_password_;
  std::unique_ptr<TIBDatabase> connection_;
};

// Every row of the query on `connection`, each column as text ("<null>" for
// NULL), in a read-only transaction of its own; and the one number a query
// answers there. For a connection of another thread too.
std::vector<std::vector<std::string>> RowsOn(TIBDatabase& connection, std::string_view sql);
std::int64_t NumberOn(TIBDatabase& connection, std::string_view sql);

// Another user at work on `connection`: the statement run in a
// read-committed, no-wait transaction that stays open, holding the rows it
// changed, until Commit or Rollback (rolled back with the object).
class HeldRows {
 public:
  HeldRows(TIBDatabase& connection, const std::string& sql);
  ~HeldRows();
  HeldRows(const HeldRows&) = delete;
  HeldRows& operator=(const HeldRows&) = delete;
  int Count() const { return query_.RowsAffected(); }
  void Commit() { transaction_.Commit(); }
  void Rollback() { transaction_.Rollback(); }

 private:
  TIBTransaction transaction_;
  TIBQuery query_;
};

// `count` cards of `code`, serials 0 on, for InsertCards.
std::vector<std::optional<std::int32_t>> CardSeries(std::uint32_t code, int count);

// The card database of the tests that need one and no engine of their
// own: on Linux, a fresh one on the embedded engine, with its card table,
// empty.
std::unique_ptr<CardDatabase> NearestCardDatabase();

// The names of a test's runs on each engine, for INSTANTIATE_TEST_SUITE_P.
inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Server ? "Server" : "Embedded";
}

// The base of a suite that runs on both engines: each test gets a fresh
// database of its engine in db_ (without a server in the environment the
// server's runs are skipped, or fail where the run requires the server).
// Instantiate with INSTANTIATE_ON_BOTH_ENGINES(Suite).
class OnBothEngines : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override { db_ = TestDatabase::On(GetParam()); }
  std::unique_ptr<TestDatabase> db_;
};
#define INSTANTIATE_ON_BOTH_ENGINES(suite)             \
  INSTANTIATE_TEST_SUITE_P(OnEmbeddedAndServer, suite, \
                           ::testing::Values(Engine::Embedded, Engine::Server), EngineName)

// A test on a fresh card table on the test server. Without a server it is
// skipped, saying why, or fails where the run requires the server; a
// subclass's SetUp goes on only when this one did.
class OnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TestServer::FromEnvironment();
    REQUIRE_TEST_SERVER(server_);
    db_ = TestDatabase::OnServer(*server_);
    db_->CreateCardTable();
  }
  bool SetUpDone() const { return db_ != nullptr; }

  std::optional<TestServer> server_;
  std::unique_ptr<TestDatabase> db_;
};
