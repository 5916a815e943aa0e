// A batch's call that ends without its answer, while its cards are being
// moved: a statement timeout of the server's, a cancel from another
// attachment, a server too slow for the first batch, a card another user
// changes under its update. Each card must be counted exactly once, as its
// own transaction would have ended it, so that the notice's two lines are
// true and the next command moves exactly the rest. On the embedded engine
// and on the server; every check reads the whole table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include "recode/CardNumber.h"
#include "testkit/StatementAlone.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

using Notices = std::vector<ShownNotice>;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOld = 1, kNew = 2;

Notices Summary(int changed, int refused = 0) {
  std::string text = "Изменены коды " + std::to_string(changed) + " карт.";
  if (refused > 0)
    text += "\nНе изменены коды " + std::to_string(refused) +
            " карт: они заняты или отклонены базой данных.";
  return {FormDriver::Info(text)};
}

// Runs `body` on a thread of its own while the test's command runs on the
// window's, and joins it however the test ends.
class Beside {
 public:
  explicit Beside(std::function<void()> body) : thread_(std::move(body)) {}
  ~Beside() { thread_.join(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

 private:
  std::thread thread_;
};

class InterruptedBatches : public OnBothEngines {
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
  void SlowCards(int ms, int from = 0) {
    db_->Execute(
        "CREATE TRIGGER SLOW_CARD FOR CARDS BEFORE UPDATE AS DECLARE T0 TIMESTAMP; BEGIN "
        "IF (OLD.CARD_NUM BETWEEN " +
        std::to_string(Card(kOld, static_cast<std::uint32_t>(from))) + " AND " +
        std::to_string(Card(kOld, 0xFFFF)) +
        ") THEN BEGIN T0 = CAST('NOW' AS TIMESTAMP); "
        "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < " +
        std::to_string(ms) + ") DO T0 = T0; END END");
  }

  Notices Run(FormDriver& window) {
    window.Fill(db_->Name(), db_->User(), db_->Password(), std::to_string(kOld),
                std::to_string(kNew));
    return window.Execute();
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

  int count_ = 0;
};

// Firebird 4's statement timeout (here the attachment's own, set at every
// connect) ends a batch part-way: the cards it moved are told as moved, and
// the batches go on smaller, under the limit. Every card's own statement
// fits the limit, so every card moves, and the notice says so.
TEST_P(InterruptedBatches, AStatementTimeoutIsALimitToFitUnder) {
  if (db_->EngineVersion() < 4) {
    std::cout << "Firebird " << db_->EngineVersion() << " has no statement timeout: not tried\n";
    return;
  }
  // Forty quick cards, then twelve of 0.3 s: a batch sized by the quick
  // ones meets the limit of a second in the slow ones.
  GivenCards(52);
  SlowCards(300, 40);
  db_->Execute(
      "CREATE TRIGGER A_SECOND_A_STATEMENT ON CONNECT AS BEGIN "
      "EXECUTE STATEMENT 'SET STATEMENT TIMEOUT 1 SECOND'; END");
  FormDriver window;
  EXPECT_EQ(Run(window), Summary(52));
  EXPECT_EQ(Moved(), 52);
}

// Another attachment cancels the batch's statement (a DBA deletes it from
// MON$STATEMENTS): the card in flight is refused, as its own statement
// would have been; every card is counted once, and the next command moves
// exactly the rest.
TEST_P(InterruptedBatches, ACancelFromAnotherAttachmentCountsEachCardOnce) {
  GivenCards(60);
  SlowCards(50);
  std::atomic<int> cancelled{0};
  FormDriver window;
  Notices notices;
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
        if (NumberOn(*dba, moved) >= 10) {
          TIBTransaction transaction;
          transaction.SetDefaultDatabase(dba.get());
          transaction.Params = {"read_committed", "rec_version", "nowait"};
          TIBQuery query;
          query.SetDatabase(dba.get());
          query.SetTransaction(&transaction);
          query.SQL = {
              "DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
              "AND MON$STATE = 1 AND MON$SQL_TEXT STARTING WITH 'EXECUTE BLOCK'"};
          transaction.StartTransaction();
          query.ExecSQL();
          cancelled = query.RowsAffected();
          transaction.Commit();
        }
        std::this_thread::sleep_for(milliseconds(5));
      }
    });
    notices = Run(window);
  }
  ASSERT_GT(cancelled, 0) << "no call of the walk was cancelled";
  const int moved = Moved();
  EXPECT_GT(moved, 0);
  EXPECT_EQ(notices, Summary(moved, 60 - moved)) << "the notice against the table";
  EXPECT_LE(60 - moved, 1) << "more than the card in flight was left";
  EXPECT_EQ(Run(window), Summary(60 - moved));
  EXPECT_EQ(Moved(), 60);
}

// A server slow for every card (a card's trigger, a tenth of a second
// here, against a walk's bound of two): the first batch is one card, and
// the next are sized by its time, so that no batch comes near the bound:
// the batches move every card that the per-card walk moves.
TEST_P(InterruptedBatches, ASlowServerGetsBatchesItCanAnswer) {
  GivenCards(30);
  SlowCards(100);
  FormDriver window;
  window.form->Runner().SetBounds({seconds(30), seconds(2), seconds(1)});
  EXPECT_EQ(Run(window), Summary(30));
  EXPECT_EQ(Moved(), 30);
}

// The first batch is held to the walk's bound, not the read's, even when
// the first row read is a card of the old code: a card slower than the
// bound is cut at it, and stays as it was.
TEST_P(InterruptedBatches, TheFirstBatchIsHeldToTheWalksBound) {
  GivenCards(1);
  SlowCards(5000);
  FormDriver window;
  window.form->Runner().SetBounds({seconds(30), seconds(1), seconds(1)});
  const auto started = Clock::now();
  EXPECT_EQ(Run(window), Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  EXPECT_LT(Clock::now() - started, milliseconds(4500)) << "the card was not cut at the bound";
  EXPECT_EQ(Moved(), 0);
}

// Another user changes a card, and commits, while the card's update waits
// in a trigger. On the per-card walk the client's own statement meets the
// conflict (Firebird 4 restarts it, and the card moves); on the batches
// the block's transaction meets it, and the card is tried once more in a
// transaction of its own from the client. The same scene is played on the
// per-card walk and on the batches, each on a fresh table.
TEST_P(InterruptedBatches, ACardAnotherUserChangesEndsAsWithItsOwnTransaction) {
  struct Outcome {
    Notices notices;
    int moved;
  };
  const auto play = [&](const char* face) {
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
    FormDriver window(ClientLibrary::Load({face}));
    Outcome outcome;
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
      outcome.notices = Run(window);
    }
    outcome.moved = Moved();
    // The table goes on a fresh attachment: this one has used it.
    db_->Connection().Close();
    db_->Connection().Open();
    db_->Execute({"DROP TRIGGER HOLD_CARD", "DROP SEQUENCE WAITING", "DROP SEQUENCE RELEASED",
                  "DROP TABLE CARDS"});
    return outcome;
  };
  const Outcome per_card = play(CLIENT_FACE_WITHOUT_BLOCKS);
  const Outcome batches = play(CLIENT_FACE);
  // Each notice tells its own table.
  EXPECT_EQ(per_card.notices, Summary(per_card.moved, 4 - per_card.moved));
  EXPECT_EQ(batches.notices, Summary(batches.moved, 4 - batches.moved));
  // The block's own transaction meets the conflict, and the card is tried
  // once more from the client, after the other user's commit: it moves.
  // Firebird 4 restarts the per-card walk's update, and the card moves
  // there too; Firebird 3 refuses it, and the next command moves it.
  EXPECT_EQ(batches.moved, 4);
  if (db_->EngineVersion() >= 4) {
    EXPECT_EQ(per_card.moved, 4) << "Firebird 4 restarts the update";
  } else {
    EXPECT_EQ(per_card.moved, 3) << "Firebird 3 refuses the update";
  }
}

INSTANTIATE_ON_BOTH_ENGINES(InterruptedBatches);

}  // namespace
