// Faults on the way to the server and other users at work on the same cards.
// After every fault the whole card table is checked through a connection of
// the test's own: each card holds its original number or its recoded one, no
// card is lost or doubled, the other columns are untouched, and a summary
// never counts a card whose change did not commit.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <thread>

#include "tests/support/ChildProgram.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

using Notices = std::vector<ShownNotice>;

constexpr std::uint32_t kOld = 7, kNew = 9;

class Faults : public OnServerTest {
 protected:
  // `matching` cards of the old code, mixed with as many of other codes.
  void GivenCards(int matching) {
    for (int i = 0; i < matching; ++i) {
      original_.push_back(Card(kOld, static_cast<std::uint32_t>(i)));
      original_.push_back(
          Card(kOld + 100 + static_cast<std::uint32_t>(i % 3), static_cast<std::uint32_t>(i)));
    }
    db_->InsertCards({original_.begin(), original_.end()});
  }

  Notices Run(const std::string& old_code = std::to_string(kOld)) {
    driver_.Fill(proxy_.DatabaseName(db_->Path()), server_->user, server_->password, old_code,
                 std::to_string(kNew));
    return driver_.Execute();
  }

  // The invariant; returns how many cards now carry their recoded number.
  int CheckTable() {
    const char sql[] = "SELECT ID, CARD_NUM, HOLDER, ISSUED FROM CARDS ORDER BY ID";
    const auto rows = db_->Rows(sql);
    EXPECT_EQ(db_->RawRows(sql), rows) << "read apart from the program's components";
    EXPECT_EQ(rows.size(), original_.size()) << "a card was lost or doubled";
    int recoded = 0;
    for (std::size_t i = 0; i < std::min(rows.size(), original_.size()); ++i) {
      const std::int32_t before = original_[i];
      const std::int32_t after = std::stoi(rows[i][1]);
      const bool matches = static_cast<std::uint32_t>(before) >> 16 == kOld;
      const std::int32_t recoded_number = Card(kNew, static_cast<std::uint32_t>(before) & 0xFFFF);
      EXPECT_TRUE(after == before || (matches && after == recoded_number))
          << "card " << i + 1 << " went from " << before << " to " << after;
      if (after != before) ++recoded;
      EXPECT_EQ(rows[i][0], std::to_string(i + 1));
      EXPECT_EQ(rows[i][2], "Holder " + std::to_string(i + 1));
      EXPECT_EQ(rows[i][3], "2020-01-01");
    }
    return recoded;
  }

  // Once no attachment but the test's own is left on the server: one whose
  // client has gone is ended by the server when its socket closes.
  void WaitForTheServerToLetGo() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (db_->OtherAttachments() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server kept the attachment";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The link goes silent once `now` says so (asked at every turn of the
  // window's event loop); the command's notices, and how long after the
  // silence they came.
  // `then`, if given, runs as soon as the link is silent.
  Notices RunSilencedWhen(const std::function<bool(const QProgressBar&)>& now,
                          std::chrono::milliseconds& after_silence,
                          const std::function<void()>& then = {}) {
    std::chrono::steady_clock::time_point silenced{};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (silenced != std::chrono::steady_clock::time_point{} || !now(*driver_.form->barProgress))
        return;
      silenced = std::chrono::steady_clock::now();
      proxy_.Silence(true);
      if (then) then();
    });
    tick.start(0);
    const Notices notices = Run();
    tick.stop();
    EXPECT_NE(silenced, std::chrono::steady_clock::time_point{}) << "the link never went silent";
    after_silence = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - silenced);
    proxy_.Silence(false);
    return notices;
  }

  // The phase under test gets the short bound, the other a long one: a cut
  // at the other phase's bound comes too late.
  static constexpr SilentServerWatch::Bounds kShortWalk{
      std::chrono::seconds(20), std::chrono::seconds(2), std::chrono::seconds(1),
      std::chrono::seconds(1)};
  static constexpr SilentServerWatch::Bounds kShortRead{
      std::chrono::seconds(3), std::chrono::seconds(20), std::chrono::seconds(1),
      std::chrono::seconds(1)};
  // The cut came at `bound` after the last answer, which was just before
  // the silence: a raise, which the silent link holds, then the abort at
  // the abort's bound after it; and its notice soon after.
  static void ExpectCutAtItsBound(std::chrono::milliseconds after_silence,
                                  const SilentServerWatch::Bounds& bounds,
                                  std::chrono::milliseconds bound) {
    EXPECT_GE(after_silence, bound + bounds.abort - std::chrono::milliseconds(500));
    EXPECT_LT(after_silence, bound + bounds.abort + std::chrono::seconds(5));
  }

  // Cards that carry the new code now, read past the proxy.
  int CountNew() {
    return static_cast<int>(db_->Number("SELECT COUNT(*) FROM CARDS WHERE CARD_NUM BETWEEN " +
                                        std::to_string(Card(kNew, 0)) + " AND " +
                                        std::to_string(Card(kNew, 0xFFFF))));
  }

  static ShownNotice Summary(int changed) {
    return FormDriver::Info("Изменены коды " + std::to_string(changed) + " карт.");
  }

  FaultProxy proxy_;
  FormDriver driver_;
  std::vector<std::int32_t> original_;
};

TEST_F(Faults, ServerUnreachableBeforeTheAttach) {
  GivenCards(20);
  proxy_.RefuseNew(true);
  EXPECT_EQ(Run(), Notices{FormDriver::Error("Не могу подключиться к базе данных!")});
  EXPECT_EQ(CheckTable(), 0);
  proxy_.RefuseNew(false);
  EXPECT_EQ(Run(), Notices{Summary(20)});
  EXPECT_EQ(CheckTable(), 20);
}

TEST_F(Faults, ConnectionCutDuringTheRead) {
  GivenCards(3000);
  // How much the server sends for a command that reads nothing, and for
  // one that reads the 3,000 cards of the old code and is stopped as its
  // walk begins.
  EXPECT_EQ(Run("1"), Notices{Summary(0)});
  const std::int64_t without_read = proxy_.ServerBytes();
  QTimer stop;
  QObject::connect(&stop, &QTimer::timeout, [&] {
    const QProgressBar* bar = driver_.form->barProgress;
    if (!bar->isHidden() && bar->maximum() > 0) driver_.form->Runner().RequestStop();
  });
  stop.start(0);
  EXPECT_EQ(Run(), Notices{}) << "stopped as the walk began";
  stop.stop();
  ASSERT_EQ(CheckTable(), 0) << "a card moved before the stop";
  const std::int64_t read = proxy_.ServerBytes() - 2 * without_read;
  ASSERT_GT(read, 3000) << "the read sent less than a byte a card";
  for (const double fraction : {0.1, 0.5, 0.9}) {
    SCOPED_TRACE(fraction);
    proxy_.CutAtServerBytes(proxy_.ServerBytes() + without_read / 2 +
                            static_cast<std::int64_t>(read * fraction));
    EXPECT_EQ(Run(), Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
    EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
    EXPECT_EQ(CheckTable(), 0);
  }
  EXPECT_EQ(proxy_.Cuts(), 3);
}

// Cut while the cards are being rewritten: what was done stays done, the
// operator is told the walk failed, and the next command finishes the job on
// a fresh attachment.
TEST_F(Faults, ConnectionCutInTheMiddleOfTheWalk) {
  GivenCards(3000);
  int recoded = 0;
  for (const int after_ms : {100, 400}) {
    SCOPED_TRACE(after_ms);
    const int cuts = proxy_.Cuts();
    // The clock starts when the walk does (the bar leaves its busy state
    // once the card table has been read), whatever the read took.
    QElapsedTimer walking;
    QTimer cut;
    QObject::connect(&cut, &QTimer::timeout, [&] {
      const QProgressBar* bar = driver_.form->barProgress;
      if (!walking.isValid() && !bar->isHidden() && bar->maximum() > 0) walking.start();
      if (walking.isValid() && walking.elapsed() >= after_ms && proxy_.Cuts() == cuts)
        proxy_.CutAll();
    });
    cut.start(0);
    const Notices notices = Run();
    cut.stop();
    ASSERT_EQ(proxy_.Cuts(), cuts + 1) << "the walk ended before the cut";
    EXPECT_EQ(notices, Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
    EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
    const int now = CheckTable();
    EXPECT_GT(now, recoded) << "the cards done before the cut stay done";
    EXPECT_LT(now, 3000);
    recoded = now;
  }
  EXPECT_EQ(Run(), Notices{Summary(3000 - recoded)});
  EXPECT_EQ(CheckTable(), 3000);
}

// The link goes silent in the middle of the walk (a dead route): the
// command notices within its bound, cuts the connection and ends as it does
// when the server dies; nothing is lost, and the next command in the same
// window moves exactly the rest.
TEST_F(Faults, SilentLinkInTheWalkIsNoticedAndCut) {
  GivenCards(3000);
  driver_.form->Runner().SetBounds(kShortWalk);
  std::chrono::milliseconds after_silence{};
  const Notices notices = RunSilencedWhen(
      [](const QProgressBar& bar) {
        return !bar.isHidden() && bar.maximum() > 0 && bar.value() >= 300;
      },
      after_silence);
  EXPECT_EQ(notices, Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  ExpectCutAtItsBound(after_silence, kShortWalk, kShortWalk.walk);
  EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
  WaitForTheServerToLetGo();
  const int recoded = CheckTable();
  EXPECT_GE(recoded, 100);
  EXPECT_LT(recoded, 3000);
  EXPECT_EQ(Run(), Notices{Summary(3000 - recoded)});
  EXPECT_EQ(CheckTable(), 3000);
}

// Silent while the card table is read: the read's bound, and no card changed.
TEST_F(Faults, SilentLinkInTheReadIsNoticedAndCut) {
  GivenCards(10000);
  driver_.form->Runner().SetBounds(kShortRead);
  std::chrono::milliseconds after_silence{};
  const Notices notices = RunSilencedWhen(
      [](const QProgressBar& bar) { return !bar.isHidden() && bar.maximum() == 0; }, after_silence);
  EXPECT_EQ(notices, Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  ExpectCutAtItsBound(after_silence, kShortRead, kShortRead.read);
  WaitForTheServerToLetGo();
  EXPECT_EQ(CheckTable(), 0);
  EXPECT_EQ(Run("1"), Notices{Summary(0)}) << "the next command reads the table";
}

// What the server writes to its log (the file CARDRECODE_TEST_SERVER_LOG
// names: scripts/test.sh sets it for the server it uses, and
// scripts/debian13.sh for the other version's): each message line from a
// mark on, the mark first set where the object is made. A run that
// requires the server (CI) requires its log too: without it, a cut that
// should have been a raise cannot be told from an abort.
class ServerLog {
 public:
  ServerLog() {
    const char* path = std::getenv("CARDRECODE_TEST_SERVER_LOG");
    if (path == nullptr || *path == '\0') {
      if (TestServer::Required())
        ADD_FAILURE() << "this run requires the server's log, and CARDRECODE_TEST_SERVER_LOG "
                         "names none";
      return;
    }
    path_ = path;
    Mark();
  }
  bool Known() const { return !path_.empty(); }
  // From here on.
  void Mark() {
    if (!Known()) return;
    std::ifstream log(path_, std::ios::binary | std::ios::ate);
    mark_ = log ? static_cast<std::streamoff>(log.tellg()) : 0;
  }

  // Every message line since the mark.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    if (!Known()) return lines;
    std::ifstream log(path_, std::ios::binary);
    log.seekg(mark_);
    std::string line;
    while (std::getline(log, line)) {
      // An entry is a line of host and time, then its message lines, each
      // after a tab.
      if (line.empty() || line[0] != '\t') continue;
      line.erase(0, line.find_first_not_of(" \t"));
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  // The lines since the mark but those a connection closed under the
  // server leaves: a connection reset or broken, and the detach of the
  // attachment it carried.
  std::vector<std::string> Unexpected() const {
    static const std::regex kCut(
        "INET/inet_error: (read|send) errno = (104|32)\\b.*|"
        "REMOTE INTERFACE/gds__detach: Unsuccessful detach from database\\.|"
        "Uncommitted work may have been lost\\.|"
        "Error (writing|reading) data (to|from) the connection\\.");
    std::vector<std::string> unexpected;
    for (const std::string& line : Lines())
      if (!std::regex_match(line, kCut)) unexpected.push_back(line);
    return unexpected;
  }

 private:
  std::string path_;
  std::streamoff mark_ = 0;
};

// While SLOW_CARDS holds a row, each card's update takes five seconds of
// the server's time, and counts itself in IN_SLOW_CARD as it starts: a
// stop can then come while a statement runs on a live server.
void AddSlowCards(TestDatabase& db) {
  db.Execute({"CREATE TABLE SLOW_CARDS (X INTEGER)", "GRANT SELECT ON SLOW_CARDS TO PUBLIC",
              "CREATE SEQUENCE IN_SLOW_CARD", "GRANT USAGE ON SEQUENCE IN_SLOW_CARD TO PUBLIC",
              "CREATE TRIGGER SLOW_CARD FOR CARDS BEFORE UPDATE AS DECLARE T0 TIMESTAMP; "
              "DECLARE X BIGINT; BEGIN IF (EXISTS (SELECT 1 FROM SLOW_CARDS)) THEN BEGIN "
              "X = GEN_ID(IN_SLOW_CARD, 1); T0 = CAST('NOW' AS TIMESTAMP); "
              "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 5000) "
              "DO T0 = T0; END END"});
}

// Calls `then` once a card's slow update has started on the server, asking
// from a connection of its own on a thread of its own; joined with the
// object.
class OnceASlowCardRuns {
 public:
  OnceASlowCardRuns(TestDatabase& db, std::function<void()> then)
      : connection_(db.NewConnection()),
        before_(db.Number("SELECT GEN_ID(IN_SLOW_CARD, 0) FROM RDB$DATABASE")),
        thread_([this, then = std::move(then)] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!done_ && std::chrono::steady_clock::now() < deadline) {
            if (NumberOn(*connection_, "SELECT GEN_ID(IN_SLOW_CARD, 0) FROM RDB$DATABASE") >
                before_) {
              then();
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~OnceASlowCardRuns() {
    done_ = true;
    thread_.join();
  }
  OnceASlowCardRuns(const OnceASlowCardRuns&) = delete;
  OnceASlowCardRuns& operator=(const OnceASlowCardRuns&) = delete;

 private:
  std::unique_ptr<TIBDatabase> connection_;
  const std::int64_t before_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Walk after walk cut under a call leave the server well: it answers a new
// attachment within a second, no card is lost or doubled, and the next
// command moves exactly the rest. Half the walks are cut by the
// silent-server watch on a silent link: the raise cannot pass the link,
// the abort closes the connection, and the server's log tells of nothing
// but the connection closed under it. Half are stopped while a card's
// statement runs on a live server: the raise ends the call, the
// attachment is rolled back and detached, and the log has no line at all.
// (Run alone, so that the log is this test's.)
TEST_F(Faults, ManyCutWalksLeaveTheServerWell) {
  GivenCards(300);
  AddSlowCards(*db_);
  ServerLog log;
  constexpr SilentServerWatch::Bounds kBounds{
      std::chrono::seconds(20), std::chrono::milliseconds(400), std::chrono::milliseconds(300),
      std::chrono::seconds(1)};
  // A stop's cycle: a walk bound past the slow card, so that the stop cuts.
  constexpr SilentServerWatch::Bounds kStopBounds{
      std::chrono::seconds(20), std::chrono::seconds(20), kBounds.stop, kBounds.abort};
  int lines_of_aborts = 0;
  for (int cycle = 0; cycle < 16; ++cycle) {
    const bool by_stop = cycle % 2 == 1;
    SCOPED_TRACE(std::to_string(cycle) + (by_stop ? ", by a stop" : ", by the watch"));
    if (by_stop) {
      driver_.form->Runner().SetBounds(kStopBounds);
      db_->Execute("INSERT INTO SLOW_CARDS VALUES (1)");
      std::atomic<std::int64_t> stopped_at{0};
      Notices notices;
      {
        const OnceASlowCardRuns stop(*db_, [&] {
          stopped_at = std::chrono::steady_clock::now().time_since_epoch().count();
          driver_.form->Runner().RequestStop();
        });
        notices = Run();
      }
      const auto ended = std::chrono::steady_clock::now();
      db_->Execute("DELETE FROM SLOW_CARDS");
      ASSERT_NE(stopped_at, 0) << "no slow card ran";
      EXPECT_EQ(notices, Notices{});
      EXPECT_LT(ended - std::chrono::steady_clock::time_point(
                            std::chrono::steady_clock::duration(stopped_at.load())),
                kStopBounds.stop + kStopBounds.abort)
          << "the raise did not end the call";
      EXPECT_EQ(log.Lines(), std::vector<std::string>{}) << "a raise that was enough";
    } else {
      driver_.form->Runner().SetBounds(kBounds);
      std::chrono::milliseconds after_silence{};
      const Notices notices = RunSilencedWhen(
          [](const QProgressBar& bar) { return !bar.isHidden() && bar.maximum() > 0; },
          after_silence);
      EXPECT_EQ(notices, Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
      EXPECT_LT(after_silence, kBounds.walk + kBounds.abort + std::chrono::seconds(5));
      WaitForTheServerToLetGo();
      EXPECT_EQ(log.Unexpected(), std::vector<std::string>{});
      lines_of_aborts += static_cast<int>(log.Lines().size());
    }
    EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
    WaitForTheServerToLetGo();
    log.Mark();
    CheckTable();
    if (HasFailure()) return;
  }
  if (log.Known()) {
    std::cout << "the server's log: " << lines_of_aborts
              << " lines for the 8 aborts, none for the 8 raises\n";
  } else {
    std::cout << "the server's log is not known here (CARDRECODE_TEST_SERVER_LOG): not read\n";
  }

  const auto attaching = std::chrono::steady_clock::now();
  TIBDatabase fresh;
  fresh.DatabaseName = db_->Name();
  fresh.Params = {"lc_ctype=WIN1251", "user_name=" + server_->user,
                  "password=" + server_->password};
  fresh.Open();
  fresh.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - attaching, std::chrono::seconds(1))
      << "the server was slow to take a new attachment";

  const int recoded = CheckTable();
  EXPECT_EQ(Run(), Notices{Summary(300 - recoded)});
  EXPECT_EQ(CheckTable(), 300);
}

// The link goes silent in the walk and the program is then told to end
// (SIGTERM, to the program in a process of its own): it cuts the call that
// hangs and ends by itself within 10 s, with 0 and no notice. Nothing is
// lost; the next command moves the rest.
TEST_F(Faults, SilentLinkThenSigtermEndsTheProgram) {
  GivenCards(3000);
  ChildProgram program({proxy_.DatabaseName(db_->Path()), server_->user, server_->password,
                        std::to_string(kOld), std::to_string(kNew)});

  // Some way into the walk, the link goes silent under a call.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CountNew() < 100) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the walk was not seen far enough";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  proxy_.Silence(true);
  while (!proxy_.Holding()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no call waited on the link";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.Finished(std::chrono::seconds(10))) << "the program did not end within 10 s";
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_TRUE(program.Notices().empty()) << "a notice for a program that is ending";

  proxy_.Silence(false);
  WaitForTheServerToLetGo();
  const int recoded = CheckTable();
  EXPECT_GE(recoded, 100);
  EXPECT_EQ(Run(), Notices{Summary(3000 - recoded)});
  EXPECT_EQ(CheckTable(), 3000);
}

// Told to end (SIGTERM, to the program in a process of its own) while a
// card's statement runs long on a live server: the stop waits its bound,
// then the raise ends the statement, the card's transaction is rolled back
// and the attachment detached, and the program ends with 0, well before an
// abort would have come; the server's log has not a line of it. The next
// command moves exactly the rest. (Run alone, so that the log is this
// test's.)
TEST_F(Faults, SigtermDuringALongStatementEndsTheProgramWithARaise) {
  GivenCards(20);
  AddSlowCards(*db_);
  db_->Execute("INSERT INTO SLOW_CARDS VALUES (1)");
  const ServerLog log;
  std::atomic<bool> slow_card_runs{false};
  std::optional<OnceASlowCardRuns> watch;
  watch.emplace(*db_, [&] { slow_card_runs = true; });
  ChildProgram program({proxy_.DatabaseName(db_->Path()), server_->user, server_->password,
                        std::to_string(kOld), std::to_string(kNew)});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!slow_card_runs) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no slow card ran";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto signalled = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  watch.reset();
  EXPECT_TRUE(program.Finished(std::chrono::seconds(10))) << "the program did not end within 10 s";
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_TRUE(program.Notices().empty()) << "a notice for a program that is ending";
  const SilentServerWatch::Bounds bounds = SilentServerWatch::kBounds;
  EXPECT_LT(ended - signalled, bounds.stop + bounds.abort) << "the raise did not end the statement";
  WaitForTheServerToLetGo();
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  db_->Execute("DELETE FROM SLOW_CARDS");
  const int recoded = CheckTable();
  EXPECT_EQ(Run(), Notices{Summary(20 - recoded)});
  EXPECT_EQ(CheckTable(), 20);
}

// The link is silent from the start, so the attach itself waits on the
// server and there is no connection yet to cut; told to end, the program
// still ends within 10 s, with 0 and no notice, and no card is changed.
TEST_F(Faults, SilentAttachThenSigtermEndsTheProgram) {
  GivenCards(10);
  proxy_.Silence(true);
  ChildProgram program({proxy_.DatabaseName(db_->Path()), server_->user, server_->password,
                        std::to_string(kOld), std::to_string(kNew)});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!proxy_.Holding()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the attach never reached the link";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.Finished(std::chrono::seconds(10))) << "the program did not end within 10 s";
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_TRUE(program.Notices().empty()) << "a notice for a program that is ending";
  proxy_.Silence(false);
  EXPECT_EQ(CountNew(), 0);
}

// A server restart between commands, when a command left its attachment
// open: the read transaction's commit was refused after the walk, so the
// failure went to the failure display and the disconnect was skipped. Every
// connection is then cut, as a restart does; the next command must close
// what was left without a word and work on a fresh attachment.
TEST_F(Faults, ServerRestartBetweenCommands) {
  GivenCards(10);
  db_->Execute({"CREATE TABLE HOLD_COMMITS (X INTEGER)", "INSERT INTO HOLD_COMMITS VALUES (1)",
                "GRANT SELECT ON HOLD_COMMITS TO PUBLIC",
                "CREATE EXCEPTION E_HELD 'reading commits are held'",
                "GRANT USAGE ON EXCEPTION E_HELD TO PUBLIC",
                "CREATE TRIGGER HOLD ON TRANSACTION COMMIT AS BEGIN "
                "IF (CURRENT_USER = '" +
                    server_->user +
                    "' AND RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY') = 'TRUE' "
                    "AND EXISTS (SELECT * FROM HOLD_COMMITS)) THEN EXCEPTION E_HELD; END"});
  const Notices failed = Run("1");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].text.find("reading commits are held"), std::string::npos) << failed[0].text;
  ASSERT_TRUE(driver_.form->IBDatabase1.Connected()) << "the failed command left its attachment";
  db_->Execute("DELETE FROM HOLD_COMMITS");

  proxy_.CutAll();
  EXPECT_EQ(Run(), Notices{Summary(10)});
  EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
  EXPECT_EQ(CheckTable(), 10);
}

// Other users delete and renumber cards after the table was read: the
// program's updates for them find nothing and are not counted.
TEST_F(Faults, CardsDeletedOrRenumberedDuringTheRunAreNotCounted) {
  GivenCards(2000);
  QTimer::singleShot(0, [this] {
    db_->Execute("DELETE FROM CARDS WHERE ID IN (3, 5)");  // two cards of the old code
    db_->Execute("UPDATE CARDS SET CARD_NUM = CARD_NUM + 50000 WHERE ID IN (3999)");
  });
  const Notices notices = Run();
  const auto rows = db_->Rows("SELECT ID, CARD_NUM FROM CARDS ORDER BY ID");
  ASSERT_EQ(rows.size(), original_.size() - 2);
  int recoded = 0, untouched_old = 0;
  for (const auto& row : rows) {
    const auto card = static_cast<std::uint32_t>(std::stoi(row[1]));
    if (card >> 16 == kNew) ++recoded;
    if (card >> 16 == kOld) ++untouched_old;
  }
  EXPECT_EQ(untouched_old, 1) << "the renumbered card";
  EXPECT_EQ(notices, Notices{Summary(recoded)});
  EXPECT_EQ(recoded, 2000 - 3);
}

}  // namespace
