// The batch walk's own parts on a real Firebird, on each engine: the two
// blocks as the server runs them (every card's answer, what a batch keeps
// for the read-back and what it does not), and the surrounding transaction
// (ended and started again, never holding the server back, and refused
// without failing a card).
#include <gtest/gtest.h>

#include "platform/ibx/IBError.h"
#include "recode/BatchBlocks.h"
#include "recode/CardNumber.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/WalkFixture.h"

namespace {

using Numbers = std::vector<std::optional<std::int64_t>>;

std::vector<CardMove> Moves(std::uint32_t old_code, std::uint32_t new_code,
                            const std::vector<std::uint32_t>& serials) {
  std::vector<CardMove> moves;
  for (const std::uint32_t serial : serials)
    moves.push_back({Card(new_code, serial), Card(old_code, serial)});
  return moves;
}

// The blocks run by hand on the test's own connection, in a transaction
// with the walk's write parameters, as the batch writer runs them.
class BatchBlocksOnTheServer : public OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    if (!db_) return;
    transaction_.SetDefaultDatabase(&db_->Connection());
    transaction_.Params = {"read_committed", "rec_version", "nowait"};
    for (TIBQuery* query : {&block_, &kept_}) {
      query->SetDatabase(&db_->Connection());
      query->SetTransaction(&transaction_);
      query->ParamCheck = false;
    }
    SetBatchBlock(block_.SQL);
    SetKeptAnswersBlock(kept_.SQL);
  }
  void TearDown() override {
    if (transaction_.InTransaction()) transaction_.Commit();
  }
  std::vector<int> Batch(int number, const std::vector<CardMove>& cards) {
    Started();
    return RunBatchBlock(block_, number, cards);
  }
  std::optional<std::vector<int>> Kept(int number, const std::vector<CardMove>& cards) {
    Started();
    return ReadKeptAnswers(kept_, number, cards);
  }
  void Started() {
    if (!transaction_.InTransaction()) transaction_.StartTransaction();
  }
  // The attachment's context as a batch left it.
  void Context(const std::string& name, const std::string& value) {
    Started();
    TIBQuery set;
    set.SetDatabase(&db_->Connection());
    set.SetTransaction(&transaction_);
    set.ParamCheck = false;
    set.SQL = {"EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = RDB$SET_CONTEXT('USER_SESSION', '" +
               name + "', " + value + "); END"};
    set.ExecSQL();
  }

  TIBTransaction transaction_;
  TIBQuery block_;
  TIBQuery kept_;
};

// Each card's answer, in the order sent: moved, gone (no row), its new
// number taken, refused by a trigger.
TEST_P(BatchBlocksOnTheServer, AnswerEveryCardInOrder) {
  db_->CreateCardTable("CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  db_->InsertCards({Card(1, 1), Card(1, 3), Card(2, 3), Card(1, 4), Card(1, 5)});
  db_->Execute({"CREATE EXCEPTION E_FROZEN 'frozen'", "GRANT USAGE ON EXCEPTION E_FROZEN TO PUBLIC",
                "CREATE TRIGGER FROZEN FOR CARDS BEFORE UPDATE AS BEGIN IF (OLD.CARD_NUM = " +
                    std::to_string(Card(1, 4)) + ") THEN EXCEPTION E_FROZEN; END"});
  EXPECT_EQ(Batch(1, Moves(1, 2, {1, 2, 3, 4, 5})),
            (std::vector<int>{1, 0, kAnswerTaken, kAnswerRefused, 1}));
  transaction_.Commit();
  EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"),
            (Numbers{Card(2, 1), Card(1, 3), Card(2, 3), Card(1, 4), Card(2, 5)}));
}

// What is read back after a failed call is the failed batch's answers or
// nothing: a batch whose block never ran tells nothing, whatever an
// earlier, longer batch kept (its answers over several parts), and one
// that ended part-way tells its own cards that ended.
TEST_P(BatchBlocksOnTheServer, KeptAnswersAreTheBatchsOwnOrNothing) {
  db_->CreateCardTable();
  std::vector<std::uint32_t> serials;
  std::vector<std::optional<std::int32_t>> cards;
  for (std::uint32_t serial = 0; serial < 120; ++serial) {
    serials.push_back(serial);
    cards.push_back(Card(1, serial));
  }
  db_->InsertCards(cards);
  const std::vector<CardMove> first = Moves(1, 2, serials);
  const std::vector<int> answers = Batch(1, first);
  EXPECT_EQ(answers, std::vector<int>(120, 1));
  EXPECT_EQ(Kept(1, first), answers) << "the parts read back whole";
  // Batch 2 ends at its third card: a serial the block cannot read ends
  // the call, as a failure of the call itself does.
  std::vector<CardMove> second = Moves(2, 3, {0, 1, 2, 3});
  block_.ParamByName("1")->SetAsInteger(2);
  block_.ParamByName("2")->SetAsInteger(Card(2, 0));
  block_.ParamByName("3")->SetAsInteger(Card(3, 0));
  block_.ParamByName("4")->SetAsString("0000000001xxxxx00003");
  EXPECT_THROW(block_.ExecRow(), EIBError);
  EXPECT_EQ(Kept(2, second), (std::vector<int>{1, 1}));
  EXPECT_EQ(Kept(1, first), std::nullopt) << "an earlier batch's answers told as its own";
  EXPECT_EQ(Kept(3, second), std::nullopt) << "a batch that never ran told cards";
}

// The card in flight when a call ended, past its update: counted, with the
// count its update had, when its commit took effect (no row of its old
// number is left), and only when it is the batch's next card.
TEST_P(BatchBlocksOnTheServer, TheCardInFlightCountsWhenItsCommitTookEffect) {
  db_->CreateCardTable();
  db_->InsertCards({Card(1, 0), Card(2, 1), Card(1, 3)});
  const std::vector<CardMove> batch = Moves(1, 2, {0, 1, 2, 3});
  // As a batch of the cards 1,0, 1,1, 1,2 and 1,3 leaves them when its
  // call ends at the third: two cards told (the first moved, the second
  // refused), the third past its update with one row.
  Context(std::string(kAnswersVariable) + "0", "'1,-1,'");
  Context(kBatchVariable, "'7'");
  const auto kept_with = [&](const std::string& in_flight) {
    Context(kInFlightVariable, in_flight);
    return Kept(7, batch);
  };
  // No row of 1,2 is left: its commit took effect.
  EXPECT_EQ(kept_with("'7,2,1'"), (std::vector<int>{1, -1, 1}));
  // Another batch's card, another card, none.
  EXPECT_EQ(kept_with("'6,2,1'"), (std::vector<int>{1, -1}));
  EXPECT_EQ(kept_with("'7,1,1'"), (std::vector<int>{1, -1}));
  EXPECT_EQ(kept_with("NULL"), (std::vector<int>{1, -1}));
  // The card is still there: its commit did not take effect.
  db_->Execute("UPDATE CARDS SET CARD_NUM = " + std::to_string(Card(1, 2)) +
               " WHERE CARD_NUM = " + std::to_string(Card(2, 1)));
  EXPECT_EQ(kept_with("'7,2,1'"), (std::vector<int>{1, -1}));
}

INSTANTIATE_ON_BOTH_ENGINES(BatchBlocksOnTheServer);

// The batch walk's surrounding transaction, through a client face that
// counts and refuses commits.
class SurroundingTransaction : public OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    options_ = OptionsFor(Walk::Batches);
  }
  void GivenCards(int count, std::string_view ddl = {}) {
    db_->CreateCardTable(ddl);
    db_->InsertCards(CardSeries(1, count));
  }
  WalkRun Move() {
    WalkComponents command(ClientLibrary::Load({CLIENT_FACE}));
    WalkRun run = command.Move(*db_, 1, 2, options_);
    EXPECT_EQ(db_->OtherAttachments(), 0);
    return run;
  }
  int Moved() {
    return static_cast<int>(
        db_->Number("SELECT COUNT(*) FROM CARDS WHERE CARD_NUM >= " + std::to_string(Card(2, 0))));
  }

  WalkOptions options_;
};

// Ended and started again at the first batch after so many cards (four
// here, batches of one card, then two): twelve cards take three
// surrounding transactions, each committed once, beside the read's.
TEST_P(SurroundingTransaction, IsEndedAndStartedAgainAfterSoManyCards) {
  GivenCards(12);
  options_.most_cards_per_batch = 2;
  options_.cards_per_surrounding_transaction = 4;
  WalkComponents command(ClientLibrary::Load({CLIENT_FACE}));
  int* commits = FaceCounter(CLIENT_FACE, "client_face_commit_calls");
  const int before = *commits;
  const WalkRun run = command.Move(*db_, 1, 2, options_);
  EXPECT_EQ(run.summary, Summary(12));
  EXPECT_EQ(run.calls, std::vector<WalkCall>(7, WalkCall::Batch));
  EXPECT_EQ(*commits - before, 1 + 3) << "the read's commit and the surrounding ones";
}

// The batches end their write transaction, which holds nothing, and start
// another every twenty thousand cards or so: the server's oldest active
// transaction never falls far behind while a walk goes on, so that the
// old versions of the cards moved are collected. The cards' updates
// record how far behind it was.
TEST_P(SurroundingTransaction, NeverHoldsTheServerBackForLong) {
  // Figures of the test's own, not the program's: more than two spans of
  // twenty thousand cards, and the widest gap a restart every twenty
  // thousand allows (the span, and the batch that carries the count past
  // it).
  constexpr int kCards = 45000;
  constexpr int kWidest = 20000 + 6400 + 100;
  db_->WithoutForcedWrites();
  GivenCards(kCards, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  db_->Execute({"CREATE TABLE BEHIND (TRANSACTIONS BIGINT)", "GRANT ALL ON BEHIND TO PUBLIC",
                // Every hundredth card: the server's monitoring is slow to ask.
                "CREATE TRIGGER HOW_FAR_BEHIND FOR CARDS AFTER UPDATE AS BEGIN "
                "IF (MOD(NEW.CARD_NUM, 100) = 0) THEN "
                "INSERT INTO BEHIND SELECT MON$NEXT_TRANSACTION - MON$OLDEST_ACTIVE "
                "FROM MON$DATABASE; END"});
  EXPECT_EQ(Move().summary, Summary(kCards));
  const auto widest = db_->Integers("SELECT MAX(TRANSACTIONS) FROM BEHIND");
  ASSERT_EQ(widest.size(), 1u);
  EXPECT_LT(widest[0].value_or(-1), kWidest) << "an open transaction held the server back";
  EXPECT_GE(widest[0].value_or(-1), 0);
}

// The surrounding transaction writes nothing, and a database that refuses
// its commit all the same (here the client, as a rule would) fails no
// card: it is rolled back, and the rest of the walk takes the per-card
// transactions, whether the refusal comes at a restart in the middle of
// the walk or at its end.
TEST_P(SurroundingTransaction, RefusedEndsTheBatchesAndFailsNoCard) {
  options_.cards_per_surrounding_transaction = 4;
  options_.most_cards_per_batch = 2;
  struct Case {
    const char* when;
    int cards;
    std::vector<WalkCall> calls;
  };
  using C = WalkCall;
  // Batches of one card, then two: the first restart comes after five
  // cards, before the fourth batch; three cards end in two batches.
  const Case cases[] = {
      {"mid-walk",
       12,
       {C::Batch, C::Batch, C::Batch, C::Batch, C::Card, C::Card, C::Card, C::Card, C::Card,
        C::Card, C::Card}},
      {"at the end", 3, {C::Batch, C::Batch}},
  };
  (void)ClientLibrary::Load({CLIENT_FACE});
  int* before_refusal = FaceCounter(CLIENT_FACE, "client_face_commits_before_refusal");
  struct Restore {
    int* setting;
    ~Restore() { *setting = -1; }
  } restore{before_refusal};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    db_ = TestDatabase::On(GetParam());
    GivenCards(c.cards);
    // The read transaction's commit goes through, the surrounding one's is
    // refused.
    *before_refusal = 1;
    const WalkRun run = Move();
    EXPECT_EQ(*before_refusal, -1) << "no commit was refused";
    EXPECT_EQ(run.summary, Summary(c.cards));
    EXPECT_EQ(run.calls, c.calls);
    EXPECT_EQ(Moved(), c.cards);
  }
}

INSTANTIATE_ON_BOTH_ENGINES(SurroundingTransaction);

}  // namespace
