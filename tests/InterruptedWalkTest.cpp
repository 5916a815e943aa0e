// Calls of the walk that end early or meet another user, on each engine and
// each walk: a statement timeout of the server's, a DBA's cancel while a
// call runs or while the walk sits between two calls, a call that fails
// for another reason, cards another user holds. Each card must be counted
// exactly once, as its own transaction would have ended it, so that the
// notice's two lines are the table's and the next command moves exactly
// the rest. Every check reads the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include "recode/CardNumber.h"
#include "testkit/StatementAlone.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/WalkFixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOld = 1, kNew = 2;

// Runs `body` on a thread of its own while the test's walk runs, and joins
// it however the test ends.
class Beside {
 public:
  explicit Beside(std::function<void()> body) : thread_(std::move(body)) {}
  ~Beside() { thread_.join(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

 private:
  std::thread thread_;
};

// What a DBA runs on an attachment of their own.
int RowsChangedOn(TIBDatabase& connection, const std::string& sql) {
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&connection);
  transaction.Params = {"read_committed", "rec_version", "nowait"};
  TIBQuery query;
  query.SetDatabase(&connection);
  query.SetTransaction(&transaction);
  query.SQL = {sql};
  transaction.StartTransaction();
  query.ExecSQL();
  const int changed = query.RowsAffected();
  transaction.Commit();
  return changed;
}

class InterruptedWalk : public OnEachEngineAndWalk {
 protected:
  // `count` cards of the old code (serials 0 on), between cards of the codes
  // either side of it, which must never move.
  void GivenCards(int count) {
    count_ = count;
    db_->CreateCardTable("CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
    std::vector<std::optional<std::int32_t>> cards{Card(kOld - 1, 0xFFFF)};
    for (int serial = 0; serial < count; ++serial)
      cards.push_back(Card(kOld, static_cast<std::uint32_t>(serial)));
    cards.push_back(Card(kNew + 1, 0));
    db_->InsertCards(cards);
  }

  // The update of every card of the old code from serial `from` on takes
  // `ms` of the server's time, by its clock.
  void SlowCards(int ms, int from = 0, int to = 0xFFFF) {
    db_->Execute(
        "CREATE TRIGGER SLOW_CARD FOR CARDS BEFORE UPDATE AS DECLARE T0 TIMESTAMP; BEGIN "
        "IF (OLD.CARD_NUM BETWEEN " +
        std::to_string(Card(kOld, static_cast<std::uint32_t>(from))) + " AND " +
        std::to_string(Card(kOld, static_cast<std::uint32_t>(to))) +
        ") THEN BEGIN T0 = CAST('NOW' AS TIMESTAMP); "
        "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < " +
        std::to_string(ms) + ") DO T0 = T0; END END");
  }

  // The server's statement timeout for every attachment of the program's
  // login (Firebird 4), set at its connect.
  void StatementTimeout(const std::string& timeout) {
    db_->Execute(
        "CREATE TRIGGER STATEMENT_TIMEOUT ON CONNECT AS BEGIN "
        "IF (CURRENT_USER <> 'SYSDBA') THEN "
        "EXECUTE STATEMENT 'SET STATEMENT TIMEOUT " +
        timeout + "'; END");
  }

  // The cards of the old code that now carry the new one, checking that
  // each card has its old number or its new one, and that the cards either
  // side never moved.
  int Moved() {
    const auto numbers = db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID");
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(count_ + 2)) << "a card lost or doubled";
    if (numbers.size() != static_cast<std::size_t>(count_ + 2)) return -1;
    EXPECT_EQ(numbers.front(), Card(kOld - 1, 0xFFFF));
    EXPECT_EQ(numbers.back(), Card(kNew + 1, 0));
    int moved = 0;
    for (int serial = 0; serial < count_; ++serial) {
      const auto number = numbers[static_cast<std::size_t>(serial) + 1];
      const auto s = static_cast<std::uint32_t>(serial);
      EXPECT_TRUE(number == Card(kOld, s) || number == Card(kNew, s))
          << "card " << serial << " is now " << number.value_or(-1);
      if (number == Card(kNew, s)) ++moved;
    }
    return moved;
  }

  // The notice must tell the table: the cards moved, and the rest refused.
  void ExpectTheNoticeTellsTheTable(const WalkRun& run) {
    const int moved = Moved();
    EXPECT_EQ(run.summary, Summary(moved, count_ - moved)) << "the notice against the table";
  }

  bool OnFirebird4() {
    if (db_->EngineVersion() >= 4) return true;
    std::cout << "Firebird " << db_->EngineVersion() << " has no statement timeout: not tried\n";
    return false;
  }

  int count_ = 0;
};

// Firebird 4's statement timeout (the attachment's own, set at its connect:
// a fifth of a second) ends a batch part-way: the cards it moved are told
// as moved, and the batches go on under the limit, from one card again
// and sized to half the time that ran out, so that no other call meets it.
// Every card's own statement fits the limit: every card moves.
TEST_P(InterruptedWalk, AStatementTimeoutIsALimitToFitUnder) {
  if (!OnFirebird4()) return;
  // Thirty quick cards, then thirty of 20 ms: a batch sized by the quick
  // ones meets the limit in the slow ones.
  GivenCards(60);
  SlowCards(20, 30);
  StatementTimeout("200 MILLISECOND");
  const WalkRun run = Move(kOld, kNew);
  EXPECT_EQ(run.summary, Summary(60));
  EXPECT_EQ(Moved(), 60);
  if (OnBatches()) {
    EXPECT_EQ(run.Calls(WalkCall::KeptAnswers), 1) << "calls that met the timeout";
    EXPECT_EQ(run.Calls(WalkCall::Card), 0);
  }
}

// A card that alone takes longer than the timeout is refused, as its own
// statement is; the others move.
TEST_P(InterruptedWalk, ACardSlowerThanTheTimeoutIsRefused) {
  if (!OnFirebird4()) return;
  GivenCards(11);
  SlowCards(600, 5, 5);
  StatementTimeout("200 MILLISECOND");
  const WalkRun run = Move(kOld, kNew);
  EXPECT_EQ(run.summary, Summary(10, 1));
  EXPECT_EQ(run.result.refused, (std::vector<RefusedCard>{{Card(kOld, 5), Refusal::Refused}}));
  EXPECT_EQ(Moved(), 10);
  if (OnBatches()) {
    EXPECT_EQ(run.Calls(WalkCall::KeptAnswers), 2)
        << "the batch that met the slow card, then the slow card alone";
  }
}

// Another attachment cancels the walk's statement while it runs (a DBA
// deletes it from MON$STATEMENTS): the card in flight is refused, as its
// own statement would have been, and the walk goes on as it was, in
// batches on the batch walk. Every card is counted once, and the next
// command moves exactly the rest.
TEST_P(InterruptedWalk, ACancelWhileACallRunsRefusesTheCardInFlightAlone) {
  GivenCards(60);
  SlowCards(50);
  std::atomic<int> cancelled{0};
  WalkRun run;
  {
    const std::unique_ptr<TIBDatabase> dba = db_->NewConnection();
    Beside cancel([&] {
      const auto deadline = Clock::now() + seconds(60);
      const std::string moved = "SELECT COUNT(*) FROM CARDS WHERE CARD_NUM BETWEEN " +
                                std::to_string(Card(kNew, 0)) + " AND " +
                                std::to_string(Card(kNew, 0xFFFF));
      // Some way into the walk, while a call runs, its statement is
      // cancelled (asked again until one was running).
      while (cancelled == 0 && Clock::now() < deadline) {
        if (NumberOn(*dba, moved) >= 10)
          cancelled = RowsChangedOn(
              *dba,
              "DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
              "AND MON$STATE = 1 AND (MON$SQL_TEXT STARTING WITH 'EXECUTE BLOCK' "
              "OR MON$SQL_TEXT STARTING WITH 'UPDATE CARDS')");
        std::this_thread::sleep_for(milliseconds(5));
      }
    });
    run = Move(kOld, kNew);
  }
  ASSERT_GT(cancelled, 0) << "no call of the walk was cancelled";
  ExpectTheNoticeTellsTheTable(run);
  EXPECT_EQ(Moved(), 59) << "exactly the card in flight is left";
  const auto cancel = std::find(run.calls.begin(), run.calls.end(), WalkCall::KeptAnswers);
  if (OnBatches()) {
    ASSERT_NE(cancel, run.calls.end()) << "no call was told as cancelled";
    EXPECT_EQ(std::count(cancel, run.calls.end(), WalkCall::Card), 0)
        << "the walk went on card by card";
    EXPECT_GT(std::count(cancel, run.calls.end(), WalkCall::Batch), 0);
  } else {
    EXPECT_EQ(cancel, run.calls.end());
  }
  EXPECT_EQ(Move(kOld, kNew).summary, Summary(1));
  EXPECT_EQ(Moved(), 60);
}

// A DBA cancels everything the walk's attachment runs while it sits
// between two calls (the attachment-wide form): the next call fails before
// it runs. On the batches it tells no card, and every card of its batch is
// sent again; on the per-card walk the card whose call it was is refused.
// Either way the notice is the table's.
TEST_P(InterruptedWalk, ACancelBetweenTwoCallsTellsNoCard) {
  GivenCards(40);
  options_.most_cards_per_batch = 8;
  const std::unique_ptr<TIBDatabase> dba = db_->NewConnection();
  const std::string cancel_all =
      "DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = (SELECT MON$ATTACHMENT_ID "
      "FROM MON$ATTACHMENTS WHERE MON$USER = '" +
      db_->User() + "')";
  int cancels = 0;
  std::int64_t cancelled_at = -1;
  // From the walk's own thread, between its calls: once the first two
  // batches' cards are settled, and again after two more batches.
  const WalkRun run = Move(kOld, kNew, [&](const RewriteProgress& step) {
    if (step.call != WalkCall::None && step.done != cancelled_at &&
        (step.done == 1 + 8 || step.done == 1 + 3 * 8)) {
      cancelled_at = step.done;
      cancels += RowsChangedOn(*dba, cancel_all) > 0 ? 1 : 0;
    }
    return true;
  });
  EXPECT_EQ(cancels, 2) << "the walk's attachment had no statement to cancel";
  ExpectTheNoticeTellsTheTable(run);
  if (OnBatches()) {
    EXPECT_EQ(run.Calls(WalkCall::KeptAnswers), 2) << "the calls after the cancels did not fail";
    EXPECT_EQ(Moved(), 40);
    EXPECT_EQ(run.Calls(WalkCall::Card), 0);
  } else {
    EXPECT_GE(Moved(), 38);
  }
}

// A batch's call that fails for another reason on a live connection (here
// the client, as a call fails that never reached the server): the rest of
// the walk takes the per-card transactions, and every card moves once.
TEST_P(InterruptedWalk, AFailedCallGoesOnCardByCard) {
  GivenCards(30);
  client_ = ClientLibrary::Load({CLIENT_FACE});
  int* before_failure = FaceCounter(CLIENT_FACE, "client_face_execute2_before_failure");
  struct Restore {
    int* setting;
    ~Restore() { *setting = -1; }
  } restore{before_failure};
  // The look for transaction triggers and the first batch, then the second
  // batch fails.
  *before_failure = 2;
  const WalkRun run = Move(kOld, kNew);
  EXPECT_EQ(run.summary, Summary(30));
  EXPECT_EQ(Moved(), 30);
  if (OnBatches()) {
    EXPECT_EQ(*before_failure, -1) << "no call failed";
    std::vector<WalkCall> calls{WalkCall::Batch, WalkCall::Batch, WalkCall::KeptAnswers};
    calls.resize(3 + 29, WalkCall::Card);
    EXPECT_EQ(run.calls, calls);
  } else {
    EXPECT_EQ(run.calls, std::vector<WalkCall>(30, WalkCall::Card));
  }
}

// Half the cards held by another user's transaction that stays open: each
// is refused once, as held, at once: on the batches within their calls,
// with no call of its own.
TEST_P(InterruptedWalk, CardsAnotherUserHoldsAreRefusedOnceAndAtOnce) {
  GivenCards(600);
  HeldRows holder(
      db_->Connection(),
      "UPDATE CARDS SET HOLDER = 'Held' WHERE MOD(CARD_NUM, 2) = 1 AND CARD_NUM BETWEEN " +
          std::to_string(Card(kOld, 0)) + " AND " + std::to_string(Card(kOld, 0xFFFF)));
  ASSERT_EQ(holder.Count(), 300);
  const WalkRun run = Move(kOld, kNew);
  holder.Rollback();
  std::vector<RefusedCard> held;
  for (std::uint32_t serial = 1; serial < 600; serial += 2)
    held.push_back({Card(kOld, serial), Refusal::Held});
  EXPECT_EQ(run.result.refused, held);
  ExpectTheNoticeTellsTheTable(run);
  EXPECT_EQ(Moved(), 300);
  if (OnBatches()) {
    EXPECT_EQ(run.Calls(WalkCall::Batch), static_cast<int>(run.calls.size()))
        << "a call beside the batches";
  } else {
    EXPECT_EQ(run.calls.size(), 600u);
  }
}

// Another user changes a card, and commits, while the card's update waits
// in a trigger. The per-card walk's statement meets the conflict (Firebird
// 4 restarts it, and the card moves; Firebird 3 refuses it); on the
// batches the card's transaction on the server meets it, and the block
// tries the card once more at once, in a new transaction: it moves. Either
// way it is counted once.
TEST_P(InterruptedWalk, ACardAnotherUserChangesWhileItWaitsIsCountedOnce) {
  GivenCards(4);
  db_->Execute({"CREATE SEQUENCE WAITING", "CREATE SEQUENCE RELEASED",
                "GRANT USAGE ON SEQUENCE WAITING TO PUBLIC",
                "GRANT USAGE ON SEQUENCE RELEASED TO PUBLIC",
                // The move of card 1,2 waits (a minute at most) until the
                // other user has changed the card's holder.
                "CREATE TRIGGER HOLD_CARD FOR CARDS BEFORE UPDATE AS "
                "DECLARE T0 TIMESTAMP; DECLARE X BIGINT; BEGIN "
                "IF (OLD.CARD_NUM = " +
                    std::to_string(Card(kOld, 2)) +
                    " AND NEW.CARD_NUM <> OLD.CARD_NUM) THEN BEGIN X = GEN_ID(WAITING, 1); T0 = "
                    "CAST('NOW' AS TIMESTAMP); "
                    "WHILE (GEN_ID(RELEASED, 0) = 0 AND "
                    "DATEDIFF(SECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 60) DO X = X; END "
                    "END"});
  WalkRun run;
  {
    const std::unique_ptr<TIBDatabase> other = db_->NewConnection();
    Beside change([&] {
      const auto deadline = Clock::now() + seconds(60);
      while (NumberOn(*other, "SELECT GEN_ID(WAITING, 0) FROM RDB$DATABASE") == 0 &&
             Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
      try {
        ExecuteAlone(*other, "UPDATE CARDS SET HOLDER = 'Changed' WHERE CARD_NUM = " +
                                 std::to_string(Card(kOld, 2)));
      } catch (const std::exception& error) {
        ADD_FAILURE() << "the other user could not change the card: " << error.what();
      }
      NumberOn(*other, "SELECT GEN_ID(RELEASED, 1) FROM RDB$DATABASE");
    });
    run = Move(kOld, kNew);
  }
  ExpectTheNoticeTellsTheTable(run);
  if (OnBatches() || db_->EngineVersion() >= 4) {
    EXPECT_EQ(Moved(), 4);
  } else {
    EXPECT_EQ(Moved(), 3) << "Firebird 3 refuses the update";
  }
}

INSTANTIATE_ON_EACH_ENGINE_AND_WALK(InterruptedWalk);

}  // namespace
