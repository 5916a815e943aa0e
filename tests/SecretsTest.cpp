// The password never shows: not in a notice, not in the failure display, not
// in an exception, not on the program's output, whatever fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Exception.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

const std::string kPassword = "Easy2Find-Password";

// What the process writes to its standard error while `work` runs.
std::string StandardErrorOf(const std::function<void()>& work) {
  std::fflush(stderr);
  char path[] = "/tmp/cardrecode-stderr-XXXXXX";
  const int capture = ::mkstemp(path);
  const int saved = ::dup(2);
  ::dup2(capture, 2);
  work();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(capture);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  ::unlink(path);
  return text.str();
}

class Secrets : public ::testing::Test {
 protected:
  // Runs the command with the easy password and checks everything it showed.
  void ExpectHidden(const std::string& database, const std::string& password) {
    const std::string output = StandardErrorOf([&] {
      driver_.Fill(database, "APPL", password, "1", "2");
      driver_.Execute();
    });
    ASSERT_FALSE(driver_.notices.empty());
    for (const auto& notice : driver_.notices) {
      EXPECT_EQ(notice.text.find("Easy2Find"), std::string::npos) << notice.text;
      EXPECT_EQ(notice.title.find("Easy2Find"), std::string::npos);
    }
    EXPECT_EQ(output.find("Easy2Find"), std::string::npos) << output;
  }

  FormDriver driver_;
};

TEST_F(Secrets, NoFailureShowsThePassword) {
  auto db = TestDatabase::Embedded();
  ExpectHidden(db->Name() + ".missing", kPassword);             // no such file
  ExpectHidden("127.0.0.1/1:/nowhere/cards.fdb", kPassword);    // no server there
  ExpectHidden(db->Name(), kPassword + std::string(300, 'x'));  // too long to send
  ExpectHidden(db->Name(), kPassword + "日本");                 // not WIN1251
  ExpectHidden(db->Name(), kPassword);                          // no CARDS table

  // A failure that reaches the failure display, with the server's own text.
  db->CreateCardTable();
  db->InsertCards({Card(1, 1)});
  db->Execute({"CREATE EXCEPTION E_HELD 'held'", "GRANT USAGE ON EXCEPTION E_HELD TO PUBLIC",
               "CREATE TRIGGER HOLD ON TRANSACTION COMMIT AS BEGIN "
               "IF (CURRENT_USER = 'APPL' AND RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY') = 'TRUE') "
               "THEN EXCEPTION E_HELD; END"});
  ExpectHidden(db->Name(), kPassword);
}

TEST_F(Secrets, ServerLoginFailuresDoNotEchoThePassword) {
  const auto server = TestServer::FromEnvironment();
  REQUIRE_TEST_SERVER(server);
  auto db = TestDatabase::OnServer(*server);
  db->CreateCardTable();
  ExpectHidden(db->Name(), kPassword);  // a wrong password
  FaultProxy proxy;
  proxy.RefuseNew(true);
  ExpectHidden(proxy.DatabaseName(db->Path()), kPassword);

  TIBDatabase database;
  database.DatabaseName = db->Name();
  database.Params = {"lc_ctype=WIN1251", "user_name=" + server->user, "password=" + kPassword};
  try {
    database.Open();
    FAIL() << "a wrong password was let in";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().find("Easy2Find"), std::string::npos) << e.Message();
  }
}

}  // namespace
