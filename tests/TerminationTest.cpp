// The program told to end by the system: SIGTERM, SIGINT or SIGHUP (a
// shutdown, Ctrl+C in a terminal, a logout).
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>

#include "app/Application.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

// Idle, each of the three ends the program at once, with exit code 0.
TEST(Termination, EndsTheIdleProgram) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(CARDRECODE_EXE, {});
    ASSERT_TRUE(program.waitForStarted());
    // Time to load the client library and show the window.
    EXPECT_FALSE(program.waitForFinished(1500)) << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(5000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

// During a command the program stops after the card in flight, ends its
// read, detaches and ends with 0. Every card keeps its old or its new number,
// none is written after the signal, and the database is left as the next
// start needs it: nothing of the program open, the engine not shut down
// under anyone else.
class EndedDuringACommand : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      server_ = TestServer::FromEnvironment();
      REQUIRE_TEST_SERVER(server_);
      db_ = TestDatabase::OnServer(*server_);
    } else {
      db_ = TestDatabase::Embedded();
    }
    db_->CreateCardTable();
    for (std::uint32_t serial = 0; serial < 3000; ++serial) cards_.push_back(Card(1, serial));
    db_->InsertCards(cards_);
  }

  std::optional<TestServer> server_;
  std::unique_ptr<TestDatabase> db_;
  std::vector<std::optional<std::int32_t>> cards_;
};

TEST_P(EndedDuringACommand, StopsAfterTheCardInFlight) {
  std::int64_t visited = -1;
  std::vector<ShownNotice> notices;
  QTimer::singleShot(0, [&] {
    TForm1* form = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* candidate = qobject_cast<TForm1*>(widget)) form = candidate;
    ASSERT_NE(form, nullptr);
    FormDriver driver(*form);
    driver.Fill(db_->Name(), server_ ? server_->user : "APPL", server_ ? server_->password : "",
                "1", "2");
    // Once the walk has begun, the signal, as the system sends it.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (visited >= 0 || form->barProgress->maximum() == 0 || form->barProgress->value() < 1)
        return;
      visited = form->barProgress->value();
      ::raise(SIGTERM);
    });
    tick.start(0);
    notices = driver.Execute();
  });
  EXPECT_EQ(RunApplication(ClientLibrary::DefaultNames()), 0);
  EXPECT_TRUE(notices.empty()) << "a notice for a program that is ending";
  ASSERT_GT(visited, 0) << "the walk was not seen";

  // Every card read before the signal was rewritten, and no other.
  const auto rows = db_->RawRows("SELECT CARD_NUM FROM CARDS ORDER BY ID");
  ASSERT_EQ(rows.size(), cards_.size());
  std::int64_t recoded = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool moved = rows[i][0] == std::to_string(Card(2, static_cast<std::uint32_t>(i)));
    EXPECT_TRUE(moved || rows[i][0] == std::to_string(*cards_[i])) << rows[i][0];
    recoded += moved ? 1 : 0;
  }
  EXPECT_EQ(recoded, visited);
  EXPECT_EQ(db_->Integers("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                          "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"),
            (std::vector<std::optional<std::int64_t>>{0}));
}

INSTANTIATE_TEST_SUITE_P(OnEmbeddedAndServer, EndedDuringACommand, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

}  // namespace
