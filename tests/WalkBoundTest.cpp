// The walk under the silent-server watch, from the window, on each engine
// and each walk: every call of the walk is one step for the watch, so that
// a server that answers every call is never cut, however many cards are
// slow or held, and one that does not answer is cut at the walk's bound.
#include <gtest/gtest.h>

#include <chrono>

#include "recode/CardNumber.h"
#include "tests/support/FormDriver.h"
#include "tests/support/WalkFixture.h"

namespace {

using Notices = std::vector<ShownNotice>;
using std::chrono::milliseconds;
using std::chrono::seconds;

class WalkBound : public OnEachEngineAndWalk {
 protected:
  // `count` cards of code 1, serials 0 on.
  void GivenCards(int count) {
    OnEachEngineAndWalk::GivenCards(CardSeries(1, count), "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  }

  // Every card's update takes `ms` of the server's time, by its clock.
  void SlowCards(int ms) {
    db_->Execute(
        "CREATE TRIGGER SLOW_CARD FOR CARDS BEFORE UPDATE AS DECLARE T0 TIMESTAMP; BEGIN "
        "T0 = CAST('NOW' AS TIMESTAMP); "
        "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < " +
        std::to_string(ms) + ") DO T0 = T0; END");
  }

  // The window's command from 1 to 2 on the test's walk, with the watch's
  // bounds for the read, a call of the walk, and a stop.
  Notices Run(const SilentServerWatch::Bounds& bounds) {
    window_.form->SetWalkOptions(options_);
    window_.form->Runner().SetBounds(bounds);
    window_.Fill(db_->Name(), db_->User(), db_->Password(), "1", "2");
    return window_.Execute();
  }

  int Moved() {
    return static_cast<int>(
        db_->Number("SELECT COUNT(*) FROM CARDS WHERE CARD_NUM >= " + std::to_string(Card(2, 0))));
  }

  FormDriver window_;
};

// A server slow for every card (a card's trigger, a tenth of a second
// here, against a walk's bound of two): the first batch is one card, and
// the next are sized by its time, so that no call comes near the bound:
// the batches move every card that the per-card walk moves.
TEST_P(WalkBound, ASlowServerGetsCallsItCanAnswer) {
  GivenCards(30);
  SlowCards(100);
  EXPECT_EQ(Run({seconds(30), seconds(2), seconds(1)}), Notices{FormDriver::Info(Summary(30))});
  EXPECT_EQ(Moved(), 30);
}

// The first call is held to the walk's bound, not the read's, even when
// the first row read is a card of the old code: a card slower than the
// bound is cut at it, and stays as it was.
TEST_P(WalkBound, TheFirstCallIsHeldToTheWalksBound) {
  GivenCards(1);
  SlowCards(5000);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({seconds(30), seconds(1), seconds(1)}),
            Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(4500))
      << "the card was not cut at the bound";
  EXPECT_EQ(Moved(), 0);
}

// Many cards held by another user, each a little slow to meet its holder
// (a card's trigger of 5 ms), against a walk's bound of half a second: the
// held cards cost the walk no call of their own on the batches, and one
// card each on the per-card walk, so that no call comes near the bound;
// the notice tells them.
TEST_P(WalkBound, HeldCardsKeepEveryCallWithinTheBound) {
  GivenCards(400);
  SlowCards(5);
  HeldRows held(db_->Connection(), "UPDATE CARDS SET HOLDER = 'Held' WHERE MOD(CARD_NUM, 2) = 1");
  const Notices notices = Run({seconds(30), milliseconds(500), seconds(1)});
  held.Rollback();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text.substr(0, Summary(200, 200).size()), Summary(200, 200));
  EXPECT_EQ(Moved(), 200);
}

INSTANTIATE_ON_EACH_ENGINE_AND_WALK(WalkBound);

}  // namespace
