// The database components against the Firebird server over loopback TCP:
// logins, an unreachable server and a second attachment.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/ibx/IBError.h"
#include "tests/support/ReleaseAfter.h"
#include "tests/support/TestDatabase.h"

namespace {

class Server : public OnServerTest {
 protected:
  void SetUp() override {
    OnServerTest::SetUp();
    if (!SetUpDone()) return;
    db_->InsertCards({Card(1, 1), Card(1, 2)});
  }

  // A connection as the test user, as the program makes it.
  std::unique_ptr<TIBDatabase> Connect(const std::string& password) {
    auto database = std::make_unique<TIBDatabase>();
    database->DatabaseName = db_->Name();
    database->Params = {"lc_ctype=WIN1251", "user_name=" + server_->user};
    database->Params.SetValue("password", password);
    database->Open();
    return database;
  }

  // A connection with a write transaction and a query on it, as the program's.
  struct Writer {
    explicit Writer(std::unique_ptr<TIBDatabase> connection) : database(std::move(connection)) {
      transaction.SetDefaultDatabase(database.get());
      transaction.Params = {"read_committed", "rec_version", "nowait"};
      query.SetDatabase(database.get());
      query.SetTransaction(&transaction);
    }
    std::unique_ptr<TIBDatabase> database;
    TIBTransaction transaction;
    TIBQuery query;
  };
};

TEST_F(Server, LoginChecksThePassword) {
  EXPECT_TRUE(Connect(server_->password)->Connected());
  try {
    Connect(server_->password + "-wrong");
    FAIL() << "a wrong password was let in";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.IBErrorCode(), isc_login);
    EXPECT_EQ(e.Message().find(server_->password), std::string::npos);
  }
  EXPECT_THROW(Connect(""), EIBError) << "no password at all";
}

TEST_F(Server, UnreachableServerFailsTheAttach) {
  TIBDatabase database;
  database.Params = {"lc_ctype=WIN1251", "user_name=" + server_->user,
                     "password=" + server_->password};
  // Nothing listens on this port; the name below is reserved never to resolve.
  for (const std::string host : {"127.0.0.1/3", "no-such-host.invalid"}) {
    SCOPED_TRACE(host);
    database.DatabaseName = host + ":/nowhere/cards.fdb";
    EXPECT_THROW(database.Open(), EIBError);
    EXPECT_FALSE(database.Connected());
  }
}

// A card another user holds under an uncommitted update makes the write
// transaction fail at once instead of waiting for the other user: the
// update below returns while the lock is still held.
TEST_F(Server, LockedRowFailsAtOnceUnderNoWait) {
  Writer other(Connect(server_->password));
  other.transaction.StartTransaction();
  other.query.SQL = {"UPDATE CARDS SET HOLDER = 'busy' WHERE CARD_NUM = 65537"};
  other.query.ExecSQL();

  Writer mine(Connect(server_->password));
  TIBTransaction& write = mine.transaction;
  TIBQuery& update = mine.query;
  write.StartTransaction();
  update.SQL = {"UPDATE CARDS SET CARD_NUM = 131073 WHERE CARD_NUM = 65537"};
  {
    // Were the update to wait for the lock, the other user lets it go after
    // five seconds, and the clock below shows the wait.
    ReleaseAfter release(std::chrono::seconds(5), [&] { other.transaction.Commit(); });
    const auto start = std::chrono::steady_clock::now();
    try {
      update.ExecSQL();
      ADD_FAILURE() << "updated a row locked by another transaction";
    } catch (const EIBError& e) {
      // "update conflicts with concurrent update", reported at once.
      EXPECT_TRUE(e.IBErrorCode() == isc_deadlock || e.IBErrorCode() == isc_lock_conflict)
          << e.Message();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    release.Cancel();
    EXPECT_LT(waited, std::chrono::seconds(2)) << "the update waited for the lock";
  }
  EXPECT_TRUE(other.transaction.InTransaction()) << "the lock was still held";
  write.Rollback();

  // The unlocked card is written normally.
  write.StartTransaction();
  update.SQL = {"UPDATE CARDS SET CARD_NUM = 131074 WHERE CARD_NUM = 65538"};
  update.ExecSQL();
  EXPECT_EQ(update.RowsAffected(), 1);
  write.Commit();
}

}  // namespace
