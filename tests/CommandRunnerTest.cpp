// The Execute command as a window runs it, without a window: the runner's
// rules (the window locked while a command runs, the progress painted at the
// start, when the walk begins, at its end and at most five times a second
// between, a stop after the batch or card in flight, a call cut by the
// silent-server watch) on a real card database. Built
// for Linux (the embedded engine) and for Windows (the loopback server
// through the client's Windows face, under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command/FormCommand.h"
#include "platform/Exception.h"
#include "platform/Notice.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/Walks.h"

// The nearest card database and the tests' client: the embedded engine
// on Linux, the test server through the client's Windows face on Windows.
#ifdef _WIN32
#include "tests/windows/ServerDatabase.h"
#else
#include "tests/support/TestClient.h"
#include "tests/support/TestDatabase.h"
#endif

namespace {

// A card table of `count` cards of code 1, serials 0..count-1.
class CardTable {
 public:
  // Nothing where no database can be made here (Windows without the server).
  static std::unique_ptr<CardTable> Make(int count) {
    std::unique_ptr<CardDatabase> db = NearestCardDatabase();
    if (!db) return nullptr;
    db->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                std::to_string(count) +
                ") DO BEGIN INSERT INTO CARDS (ID, CARD_NUM) VALUES (:I + 1, " +
                std::to_string(Card(1, 0)) + " + :I); I = I + 1; END END");
    auto table = std::make_unique<CardTable>();
    table->name = db->Name();
    table->user = db->User();
    table->password = db->Password();
    table->db_ = std::move(db);
    table->count_ = count;
    return table;
  }

  // How many cards carry code 2 now; every other must still carry code 1.
  int Recoded() {
    int recoded = 0;
    const std::vector<std::int32_t> cards = db_->Cards();
    EXPECT_EQ(static_cast<int>(cards.size()), count_);
    for (std::size_t serial = 0; serial < cards.size(); ++serial) {
      const auto s = static_cast<std::uint32_t>(serial);
      EXPECT_TRUE(cards[serial] == Card(1, s) || cards[serial] == Card(2, s)) << cards[serial];
      recoded += cards[serial] == Card(2, s) ? 1 : 0;
    }
    return recoded;
  }

  // From here on the cards are read through a view that counts each row
  // the server works out for a reader. The index on CARD_NUM walks the rows
  // in the read's order, so each is worked out as it is fetched.
  void CountReads() {
    for (const char* sql :
         {"CREATE SEQUENCE ROWS_READ", "GRANT USAGE ON SEQUENCE ROWS_READ TO PUBLIC",
          "CREATE TABLE CARD_ROWS (ID INTEGER NOT NULL PRIMARY KEY, CARD_NUM INTEGER, "
          "HOLDER VARCHAR(40), CONSTRAINT UQ_CARD UNIQUE (CARD_NUM))",
          "INSERT INTO CARD_ROWS SELECT ID, CARD_NUM, HOLDER FROM CARDS", "DROP TABLE CARDS",
          "CREATE VIEW CARDS AS SELECT ID, CARD_NUM, HOLDER FROM CARD_ROWS "
          "WHERE GEN_ID(ROWS_READ, 1) > 0",
          "GRANT ALL ON CARDS TO PUBLIC", "GRANT ALL ON CARD_ROWS TO PUBLIC"})
      db_->Execute(sql);
  }
  std::int64_t RowsRead() { return db_->Number("SELECT GEN_ID(ROWS_READ, 0) FROM RDB$DATABASE"); }

  // Cards of code 2 now, counted by the server.
  int RecodedSoFar() {
    return static_cast<int>(db_->Number("SELECT COUNT(*) FROM CARDS WHERE CARD_NUM >= 131072"));
  }

  std::int64_t OtherAttachments() { return db_->OtherAttachments(); }
  void Execute(const std::string& sql) { db_->Execute(sql); }

  std::string name, user, password;

 private:
  std::unique_ptr<CardDatabase> db_;
  int count_ = 0;
};

// The command's members with boxes of text and a record of what a window
// would paint; `events` stands for the window's events at each paint.
class WindowlessForm : public FormCommand {
 public:
  WindowlessForm() : FormCommand(TestClient()) {}

  std::string database, user, password, old_code, new_code;
  struct Paint {
    std::int64_t done, total;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Paint> paints;
  std::vector<bool> running_shown;
  std::function<void()> events;

 private:
  Win1251Text TextOf(Box box) const override {
    switch (box) {
      case Box::User:
        return {user, true};
      case Box::Password:
        return {password, true};
      case Box::OldCode:
        return {old_code, true};
      case Box::NewCode:
        return {new_code, true};
    }
    return {};
  }
  System::FileName DatabaseText() const override { return {database, true}; }
  std::string CaptionText() const override { return "cardrecode"; }
  void ShowRunning(bool running) override { running_shown.push_back(running); }
  void PaintProgress(std::int64_t done, std::int64_t total) override {
    paints.push_back({done, total, std::chrono::steady_clock::now()});
  }
  void ProcessEvents() override {
    if (events) events();
  }
};

// Each test on each walk.
class RunningACommand : public ::testing::TestWithParam<Walk> {
 protected:
  void Given(int cards) {
    table_ = CardTable::Make(cards);
    if (!table_) {
      if (std::getenv("CARDRECODE_TEST_REQUIRE_SERVER") != nullptr)
        FAIL() << "this run requires the test server, and the environment names none";
      GTEST_SKIP() << "no test server in the environment";
    }
    form_ = std::make_unique<WindowlessForm>();
    form_->SetWalkOptions(OptionsFor(GetParam()));
    form_->database = table_->name;
    form_->user = table_->user;
    form_->password = table_->password;
    form_->old_code = "1";
    form_->new_code = "2";
    previous_ = SetNoticeSink([this](const Notice& notice) { notices_.push_back(notice.text); });
  }
  void TearDown() override {
    if (form_) SetNoticeSink(std::move(previous_));
  }

  std::unique_ptr<CardTable> table_;
  std::unique_ptr<WindowlessForm> form_;
  std::vector<std::string> notices_;
  NoticeSink previous_;
};

// While a command runs the window is locked, and a second command (a click
// that reached it) does not start; the window is given back at the end.
TEST_P(RunningACommand, LocksTheWindowForOneCommandAtATime) {
  Given(50);
  if (!form_) return;
  int refused = 0;
  form_->events = [&] {
    EXPECT_TRUE(form_->Running());
    if (!form_->Runner().Run([] { ADD_FAILURE() << "a second command ran"; })) ++refused;
  };
  form_->RunCommand();
  EXPECT_GT(refused, 0) << "no event came during the run";
  EXPECT_EQ(form_->running_shown, (std::vector<bool>{true, false}));
  EXPECT_FALSE(form_->Running());
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_EQ(table_->Recoded(), 50);
}

// The first row read, the walk's first card and its last are painted; in
// between, no two paints come closer than the interval.
TEST_P(RunningACommand, PaintsTheStartTheWalkAndTheEndAndRarelyBetween) {
  Given(2000);
  if (!form_) return;
  form_->RunCommand();
  const auto& paints = form_->paints;
  ASSERT_GE(paints.size(), 3u);
  EXPECT_EQ(paints.front().total, -1) << "the read was not shown";
  EXPECT_EQ(paints.back().done, 2000);
  EXPECT_EQ(paints.back().total, 2000);
  for (std::size_t i = 1; i < paints.size(); ++i) {
    const bool walk_starts = paints[i].total >= 0 && paints[i - 1].total < 0;
    const bool walk_ends = paints[i].done == paints[i].total;
    if (walk_starts || walk_ends) continue;
    EXPECT_GE(paints[i].at - paints[i - 1].at, CommandRunner::kPaintInterval)
        << "paint " << i << " at " << paints[i].done << " of " << paints[i].total;
  }
  EXPECT_EQ(table_->Recoded(), 2000);
}

// Told to stop some way into the walk: every card visited was rewritten,
// and no other; no notice; nothing left attached.
TEST_P(RunningACommand, StopInTheWalkEndsAfterTheCardInFlight) {
  Given(2000);
  if (!form_) return;
  std::int64_t visited = -1;
  form_->events = [&] {
    const auto& last = form_->paints.back();
    if (visited < 0 && last.total > 0 && last.done >= 100 && last.done < last.total) {
      visited = last.done;
      form_->Runner().RequestStop();
    }
  };
  form_->RunCommand();
  ASSERT_GT(visited, 0) << "the walk was not seen far enough";
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(table_->Recoded(), visited);
  EXPECT_EQ(table_->OtherAttachments(), 0);
}

// Told to stop while a batch of cards is in flight (from another thread,
// as a signal or a logoff asks): the walk ends once that batch is done,
// within a second, with no notice; every card keeps its old or its new
// number, and the next command moves exactly the rest.
TEST_P(RunningACommand, StopDuringABatchEndsWithinASecond) {
  constexpr int kCards = 4000;
  Given(kCards);
  if (!form_) return;
  std::atomic<bool> ended{false};
  std::chrono::steady_clock::time_point asked{};
  std::thread stopper([&] {
    while (!ended) {
      if (table_->RecodedSoFar() >= 300) {
        asked = std::chrono::steady_clock::now();
        form_->Runner().RequestStop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  form_->RunCommand();
  const auto stopped = std::chrono::steady_clock::now();
  ended = true;
  stopper.join();
  ASSERT_NE(asked, std::chrono::steady_clock::time_point{}) << "the walk was not seen under way";
  EXPECT_LT(stopped - asked, std::chrono::seconds(1)) << "the batch in flight took too long";
  EXPECT_TRUE(notices_.empty());
  const int moved = table_->Recoded();
  EXPECT_GE(moved, 300);
  EXPECT_LT(moved, kCards) << "the walk went on to its end";
  form_->RunCommand();
  EXPECT_EQ(notices_, (std::vector<std::string>{W1251("Изменены коды ") +
                                                std::to_string(kCards - moved) + W1251(" карт.")}));
  EXPECT_EQ(table_->Recoded(), kCards);
}

// A call that runs past the walk's bound on a live database (here a card's
// trigger of ten seconds) is cut by the watch with a raise: the call
// returns long before an abort would come, the card in flight is rolled
// back, the command ends as on a lost connection and lets go of its
// attachment, and the next command moves every card.
TEST_P(RunningACommand, ACallPastTheWalksBoundIsCutWithARaise) {
  Given(3);
  if (!form_) return;
  for (const char* sql :
       {"CREATE TABLE SLOW_CARDS (X INTEGER)", "INSERT INTO SLOW_CARDS VALUES (1)",
        "GRANT SELECT ON SLOW_CARDS TO PUBLIC",
        "CREATE TRIGGER SLOW_CARD FOR CARDS BEFORE UPDATE AS DECLARE T0 TIMESTAMP; BEGIN "
        "IF (EXISTS (SELECT 1 FROM SLOW_CARDS)) THEN BEGIN T0 = CAST('NOW' AS TIMESTAMP); "
        "WHILE (DATEDIFF(SECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 10) DO T0 = T0; END "
        "END"})
    table_->Execute(sql);
  const SilentServerWatch::Bounds bounds{std::chrono::seconds(30), std::chrono::seconds(1),
                                         std::chrono::seconds(1), std::chrono::seconds(5)};
  form_->Runner().SetBounds(bounds);
  const auto started = std::chrono::steady_clock::now();
  form_->RunCommand();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(notices_, (std::vector<std::string>{W1251("Не могу открыть таблицу карт!")}));
  EXPECT_GE(took, bounds.walk);
  EXPECT_LT(took, bounds.walk + bounds.abort) << "the raise did not end the call";
  EXPECT_FALSE(form_->IBDatabase1.Connected());
  EXPECT_EQ(table_->Recoded(), 0) << "the card in flight was not rolled back";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (table_->OtherAttachments() != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the attachment was kept";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  table_->Execute("DELETE FROM SLOW_CARDS");
  notices_.clear();
  form_->RunCommand();
  EXPECT_EQ(notices_, (std::vector<std::string>{W1251("Изменены коды 3 карт.")}));
  EXPECT_EQ(table_->Recoded(), 3);
}

// A stop request belongs to the run it was made in: one made during a run
// (a logoff that was then cancelled) or while its summary is open leaves
// the next run whole, with its summary.
TEST_P(RunningACommand, AStopRequestBelongsToItsRun) {
  Given(300);
  if (!form_) return;
  // Stopped at the first paint, which is of the read: nothing changed.
  form_->events = [&] {
    if (form_->paints.back().total < 0) form_->Runner().RequestStop();
  };
  form_->RunCommand();
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(table_->Recoded(), 0);

  form_->events = nullptr;
  SetNoticeSink([this](const Notice& notice) {
    notices_.push_back(notice.text);
    form_->Runner().RequestStop();  // while the summary is open
  });
  form_->RunCommand();
  EXPECT_EQ(notices_, (std::vector<std::string>{W1251("Изменены коды 300 карт.")}));
  EXPECT_EQ(table_->Recoded(), 300);

  form_->old_code = "2";
  form_->new_code = "1";
  form_->RunCommand();
  EXPECT_EQ(notices_.size(), 2u) << "the run after a request made under a summary told nothing";
  EXPECT_EQ(table_->Recoded(), 0);
}

// While a notice waits for the operator, the database's silence is not
// counted: however long the summary stays open, the watch leaves the
// connection alone, and the command ends with its disconnect as usual.
TEST_P(RunningACommand, AnOpenNoticeWaitsForTheOperatorNotTheDatabase) {
  Given(20);
  if (!form_) return;
  constexpr std::chrono::milliseconds kBound{300};
  form_->Runner().SetBounds({kBound, kBound, kBound});
  // Whether the command's connection still serves a transaction.
  TIBDatabase& connection = form_->IBDatabase1;
  const auto answers = [&connection] {
    try {
      TIBTransaction probe(connection.Library());
      probe.SetDefaultDatabase(&connection);
      probe.Params = {"read", "read_committed", "rec_version", "nowait"};
      probe.StartTransaction();
      probe.Commit();
      return true;
    } catch (const Exception&) {
      return false;
    }
  };
  bool answered = false;
  SetNoticeSink([&](const Notice& notice) {
    notices_.push_back(notice.text);
    // Open for many times the bounds, unless the watch cuts before.
    const auto until = std::chrono::steady_clock::now() + 8 * kBound;
    while ((answered = answers()) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  form_->RunCommand();
  EXPECT_TRUE(answered) << "the connection was cut under the open notice";
  EXPECT_EQ(notices_, (std::vector<std::string>{W1251("Изменены коды 20 карт.")}));
  EXPECT_FALSE(form_->IBDatabase1.Connected());
  EXPECT_EQ(table_->OtherAttachments(), 0);
  EXPECT_EQ(table_->Recoded(), 20);
}

// Told to stop while the card table is read: the read goes no further, and
// nothing is changed.
TEST_P(RunningACommand, StopInTheReadChangesNothing) {
  constexpr int kCards = 20000;
  Given(kCards);
  if (!form_) return;
  table_->CountReads();
  form_->events = [&] {
    if (form_->paints.back().total < 0) form_->Runner().RequestStop();
  };
  form_->RunCommand();
  const std::int64_t read = table_->RowsRead();
  EXPECT_TRUE(notices_.empty());
  // The server works out rows a batch ahead of the fetch (up to a thousand).
  EXPECT_GT(read, 0) << "the read was not under way";
  EXPECT_LT(read, kCards / 4) << "the read went on";
  EXPECT_EQ(table_->Recoded(), 0);
  EXPECT_EQ(table_->OtherAttachments(), 0);
}

INSTANTIATE_ON_EACH_WALK(RunningACommand);

}  // namespace
