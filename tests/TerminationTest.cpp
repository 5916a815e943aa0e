// The program told to end by the system: SIGTERM, SIGINT or SIGHUP (a
// shutdown, Ctrl+C in a terminal, a logout).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "app/QtApplication.h"
#include "app/Termination.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

// True once the process catches SIGTERM, SIGINT and SIGHUP (its handlers are
// installed first thing at start-up), as the system tells: before that, a
// signal would end it the default way. False if it ends or takes too long.
bool CatchesTheEndingSignals(pid_t pid) {
  const unsigned long wanted =
      (1ul << (SIGTERM - 1)) | (1ul << (SIGINT - 1)) | (1ul << (SIGHUP - 1));
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigCgt:", 0) == 0 &&
          (std::stoul(line.substr(7), nullptr, 16) & wanted) == wanted)
        return true;
    ::usleep(10000);
  }
  return false;
}

// The handler leaves errno as the interrupted code had it, even when its own
// write fails (the pipe that wakes the message loop is full). In a process
// of its own: the request to end stays for the life of the process.
TEST(Termination, HandlerKeepsErrno) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminationHandlers();
        for (int i = 0; i < 100000; ++i) ::raise(SIGHUP);  // nothing drains the pipe here
        errno = EDOM;
        ::raise(SIGTERM);
        const bool kept = errno == EDOM;
        std::fprintf(stderr, "errno %s, requested %s\n", kept ? "kept" : "changed",
                     TerminationRequested() ? "yes" : "no");
        std::_Exit(kept && TerminationRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "errno kept, requested yes");
}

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
    ASSERT_TRUE(CatchesTheEndingSignals(static_cast<pid_t>(program.processId())))
        << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(5000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

// During a command the program stops at once: in the walk after the card in
// flight, in the read of the card table before any card. It ends its read,
// detaches and ends with 0, with no notice. Every card keeps its old or its
// new number, none is written after the signal, and the database is left as
// the next start needs it: nothing of the program open, the engine not shut
// down under anyone else. On the embedded engine and on the server.
class EndedDuringACommand : public OnBothEngines {
 protected:
  void GivenCards(int count, std::string_view ddl = {}) {
    db_->CreateCardTable(ddl);
    for (int serial = 0; serial < count; ++serial)
      cards_.push_back(Card(1, static_cast<std::uint32_t>(serial)));
    db_->InsertCards(cards_);
  }

  // Runs the program, in a process of its own, with the command 1 -> 2 in
  // its window; it sends itself SIGTERM, as the system would, once its bar
  // shows the read under way ("read") or the walk some way in ("walk"). The
  // exit code. The embedded engine opens a file for one process at a time:
  // the test's own attachment waits.
  std::optional<int> RunSignalledAt(const std::string& when) {
    if (GetParam() == Engine::Embedded) db_->Connection().Close();
    ChildProgram program({db_->Name(), db_->User(), db_->Password(), "1", "2"}, when);
    EXPECT_TRUE(program.Finished(std::chrono::seconds(60))) << "the program did not end";
    if (GetParam() == Engine::Embedded) db_->Connection().Open();
    notices_ = program.Notices();
    signalled_at_ = program.SignalledAt();
    return program.ExitCode();
  }

  // How many cards carry their new number; every other keeps its old one.
  std::int64_t Recoded() {
    const auto rows = db_->RawRows("SELECT CARD_NUM FROM CARDS ORDER BY ID");
    EXPECT_EQ(rows.size(), cards_.size());
    std::int64_t recoded = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool moved = rows[i][0] == std::to_string(Card(2, static_cast<std::uint32_t>(i)));
      EXPECT_TRUE(moved || rows[i][0] == std::to_string(*cards_[i])) << rows[i][0];
      recoded += moved ? 1 : 0;
    }
    return recoded;
  }

  void ExpectNothingOfTheProgramLeft() {
    EXPECT_TRUE(signalled_at_) << "the moment for the signal never came";
    EXPECT_TRUE(notices_.empty()) << "a notice for a program that is ending";
    EXPECT_EQ(db_->OtherAttachments(), 0);
  }

  std::vector<std::optional<std::int32_t>> cards_;
  std::optional<int> signalled_at_;
  std::vector<std::string> notices_;
};

// Some hundreds of cards into the walk: every card visited before the signal
// was rewritten, and no other.
TEST_P(EndedDuringACommand, InTheWalkStopsAfterTheCardInFlight) {
  GivenCards(3000);
  EXPECT_EQ(RunSignalledAt("walk"), 0);
  ExpectNothingOfTheProgramLeft();
  EXPECT_EQ(Recoded(), signalled_at_.value_or(-1));
}

// While the card table is still read (a table whose read takes seconds: the
// cards are a view whose condition costs the server some work for each row,
// counted in ROWS_READ), nothing is changed and the read goes no further.
TEST_P(EndedDuringACommand, InTheReadChangesNothing) {
  constexpr int kCards = 20000;
  db_->Execute({"CREATE SEQUENCE ROWS_READ", "GRANT USAGE ON SEQUENCE ROWS_READ TO PUBLIC",
                "CREATE FUNCTION SLOW_ROW RETURNS INTEGER AS DECLARE I INTEGER = 0; BEGIN "
                "WHILE (I < 5000) DO I = I + 1; RETURN GEN_ID(ROWS_READ, 1); END",
                "GRANT EXECUTE ON FUNCTION SLOW_ROW TO PUBLIC",
                // The index walks the rows in CARD_NUM order, so each is
                // worked out as it is fetched, not all of them before the first.
                "CREATE TABLE CARD_ROWS (ID INTEGER NOT NULL PRIMARY KEY, CARD_NUM INTEGER, "
                "HOLDER VARCHAR(40), ISSUED DATE, CONSTRAINT UQ_CARD UNIQUE (CARD_NUM))",
                "CREATE VIEW CARDS AS SELECT ID, CARD_NUM, HOLDER, ISSUED FROM CARD_ROWS "
                "WHERE SLOW_ROW() > 0",
                "GRANT ALL ON CARDS TO PUBLIC"});
  std::string block;
  for (int serial = 0; serial < kCards; ++serial) {
    block += "INSERT INTO CARD_ROWS VALUES (" + std::to_string(serial + 1) + ", " +
             std::to_string(Card(1, static_cast<std::uint32_t>(serial))) + ", 'Holder', NULL); ";
    if ((serial + 1) % 200 == 0) {
      db_->Execute("EXECUTE BLOCK AS BEGIN " + block + " END");
      block.clear();
    }
  }
  const std::int64_t before = db_->Number("SELECT GEN_ID(ROWS_READ, 0) FROM RDB$DATABASE");
  EXPECT_EQ(RunSignalledAt("read"), 0);
  ExpectNothingOfTheProgramLeft();
  EXPECT_EQ(db_->Number("SELECT COUNT(*) FROM CARD_ROWS WHERE CARD_NUM >= 131072"), 0)
      << "a card was changed";
  const std::int64_t read = db_->Number("SELECT GEN_ID(ROWS_READ, 0) FROM RDB$DATABASE") - before;
  // The server works out rows a batch ahead of the fetch (up to a thousand).
  EXPECT_GT(read, 0) << "the read was not under way";
  EXPECT_LT(read, kCards / 4) << "the read went on";
}

INSTANTIATE_ON_BOTH_ENGINES(EndedDuringACommand);

}  // namespace
