// The card walk on a real card table, on each engine and each walk: which
// cards move, in which order, what is counted, and which cards are refused
// and why. Each check reads the whole table after the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <tuple>

#include "recode/CardNumber.h"
#include "tests/support/ReleaseAfter.h"
#include "tests/support/WalkFixture.h"

namespace {

using Numbers = std::vector<std::optional<std::int64_t>>;

// The card tests walk in batches of two cards (where the batches are
// taken), so that a batch ends inside the cards of every test, and each
// refused card shares its batch with another card.
class Moves : public OnEachEngineAndWalk {
 protected:
  void SetUp() override {
    OnEachEngineAndWalk::SetUp();
    options_.most_cards_per_batch = 2;
  }

  // The whole table must read as these card numbers, by ID, with every
  // other column untouched, read through the program's components and
  // apart from them.
  void ExpectCards(const std::vector<std::optional<std::int32_t>>& cards) {
    std::vector<std::vector<std::string>> expected;
    for (std::size_t i = 0; i < cards.size(); ++i)
      expected.push_back({std::to_string(i + 1),
                          cards[i] ? std::to_string(*cards[i]) : std::string("<null>"),
                          "Holder " + std::to_string(i + 1), "2020-01-01"});
    const char sql[] = "SELECT ID, CARD_NUM, HOLDER, ISSUED FROM CARDS ORDER BY ID";
    EXPECT_EQ(db_->Rows(sql), expected);
    EXPECT_EQ(db_->RawRows(sql), expected) << "read apart from the program's components";
  }
};

TEST_P(Moves, EveryCardOfTheOldCodeKeepingItsSerial) {
  GivenCards({Card(1, 5), Card(2, 5), Card(1, 7), Card(3, 1), Card(1, 65535)});
  const WalkRun run = Move(1, 4);
  EXPECT_EQ(run.summary, Summary(3));
  EXPECT_EQ(run.result.end, CardRewriteResult::End::Done);
  ExpectCards({Card(4, 5), Card(2, 5), Card(4, 7), Card(3, 1), Card(4, 65535)});
}

TEST_P(Moves, NothingToMoveCountsZeroAndMakesNoCall) {
  GivenCards({});
  EXPECT_EQ(Move(1, 2).summary, Summary(0));
  db_->InsertCards({Card(3, 1), Card(2, 1)});
  const WalkRun run = Move(1, 2);
  EXPECT_EQ(run.summary, Summary(0));
  EXPECT_TRUE(run.calls.empty());
  ExpectCards({Card(3, 1), Card(2, 1)});
}

// Codes 32768..65535 live in negative card numbers.
TEST_P(Moves, HighCodesLiveInNegativeNumbers) {
  GivenCards({-65536, -65535, Card(1, 1), Card(32768, 9), -1});
  EXPECT_EQ(Move(65535, 2).summary, Summary(3));
  ExpectCards({Card(2, 0), Card(2, 1), Card(1, 1), Card(32768, 9), Card(2, 65535)});
  EXPECT_EQ(Move(1, 0xFFFF).summary, Summary(1));
  ExpectCards({Card(2, 0), Card(2, 1), -65535, Card(32768, 9), Card(2, 65535)});
  EXPECT_EQ(Move(32768, 0x7FFF).summary, Summary(1));
  ExpectCards({Card(2, 0), Card(2, 1), -65535, Card(32767, 9), Card(2, 65535)});
}

// Only the old code's cards are read, one range of card numbers, and they
// move in ascending order of their numbers: the codes at both ends of each
// half (the upper half's numbers are negative), with serials 0 and 65535,
// beside the last card of the code below and the first of the code above.
// With and without an index on CARD_NUM. The updates record their order.
TEST_P(Moves, ExactlyTheOldCodesCardsInOrder) {
  const std::uint32_t codes[] = {0, 32767, 32768, 65535};
  for (const std::string_view index : {"", "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)"}) {
    SCOPED_TRACE(index.empty() ? "no index" : "an index");
    std::vector<std::optional<std::int32_t>> cards;
    const auto add = [&](std::int32_t card) {
      if (std::find(cards.begin(), cards.end(), card) == cards.end()) cards.push_back(card);
    };
    for (const std::uint32_t code : codes) {
      if (code > 0) add(Card(code - 1, 0xFFFF));
      // Not in the order of their numbers.
      add(Card(code, 0xFFFF));
      add(Card(code, 0));
      add(Card(code, 1));
      if (code < 0xFFFF) add(Card(code + 1, 0));
    }
    GivenCards(cards, index);
    db_->Execute({"CREATE SEQUENCE MOVED_AT", "GRANT USAGE ON SEQUENCE MOVED_AT TO PUBLIC",
                  "CREATE TABLE MOVES (MOVED BIGINT, CARD_NUM INTEGER)",
                  "GRANT ALL ON MOVES TO PUBLIC",
                  "CREATE TRIGGER RECORD_MOVES FOR CARDS AFTER UPDATE AS BEGIN "
                  "INSERT INTO MOVES VALUES (GEN_ID(MOVED_AT, 1), OLD.CARD_NUM); END"});
    std::uint32_t new_code = 40000;
    for (const std::uint32_t code : codes) {
      SCOPED_TRACE(code);
      EXPECT_EQ(Move(code, new_code).summary, Summary(3));
      for (auto& card : cards)
        if (CardCode(*card) == code) card = Card(new_code, CardSerial(*card));
      ExpectCards(cards);
      EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM MOVES ORDER BY MOVED"),
                (Numbers{Card(code, 0), Card(code, 1), Card(code, 0xFFFF)}));
      db_->Execute("DELETE FROM MOVES");
      ++new_code;
    }
    // The tables go on a fresh attachment: this one has used them.
    db_->Connection().Close();
    db_->Connection().Open();
    db_->Execute({"DROP TABLE CARDS", "DROP TABLE MOVES", "DROP SEQUENCE MOVED_AT"});
  }
}

// The card number may be of any numeric type a site chose: the range
// compares as numbers with each, and a number of another code that 32 bits
// cannot hold is not read. A column of text is read whole, and its first
// row with a value stops the read, as it always has: text is no card
// number.
TEST_P(Moves, ACardNumberOfEveryTypeIsReadByItsRange) {
  struct Type {
    const char* ddl;
    bool read;
  };
  for (const Type type : {Type{"INTEGER", true}, Type{"BIGINT", true}, Type{"NUMERIC(9)", true},
                          Type{"NUMERIC(18)", true}, Type{"NUMERIC(18,2)", true},
                          Type{"DOUBLE PRECISION", true}, Type{"VARCHAR(12)", false}}) {
    SCOPED_TRACE(type.ddl);
    db_->Execute({std::string("CREATE TABLE CARDS (ID INTEGER NOT NULL PRIMARY KEY, CARD_NUM ") +
                      type.ddl + ", HOLDER VARCHAR(40), ISSUED DATE)",
                  "GRANT ALL ON CARDS TO PUBLIC"});
    db_->InsertCards({Card(1, 5), Card(0, 0xFFFF), Card(1, 7), Card(2, 0)});
    if (std::string_view(type.ddl) == "BIGINT")
      db_->Execute("INSERT INTO CARDS VALUES (5, 9000000000, 'Holder 5', '2020-01-01')");
    const WalkRun run = Move(1, 3);
    const Numbers before{Card(1, 5), Card(0, 0xFFFF), Card(1, 7), Card(2, 0)};
    const Numbers after{Card(3, 5), Card(0, 0xFFFF), Card(3, 7), Card(2, 0)};
    EXPECT_EQ(run.summary, type.read ? Summary(2) : "Не могу открыть таблицу карт!");
    EXPECT_EQ(db_->Integers("SELECT CAST(CARD_NUM AS BIGINT) FROM CARDS WHERE ID < 5 ORDER BY ID"),
              type.read ? after : before);
    db_->Connection().Close();
    db_->Connection().Open();
    db_->Execute("DROP TABLE CARDS");
  }
}

// Every card is read before the first update: a card moved onto a number
// further up the walk is not met again.
TEST_P(Moves, RewrittenCardsAreNotVisitedAgain) {
  GivenCards({Card(1, 1), Card(2, 1), Card(1, 2)});
  EXPECT_EQ(Move(1, 3).summary, Summary(2));
  ExpectCards({Card(3, 1), Card(2, 1), Card(3, 2)});
}

// Two rows with one number: the first update moves both, the second finds
// none, and the count is of rows changed.
TEST_P(Moves, DuplicateNumbersCountEveryRowChanged) {
  GivenCards({Card(1, 9), Card(1, 9), Card(1, 8)});
  EXPECT_EQ(Move(1, 2).summary, Summary(3));
  ExpectCards({Card(2, 9), Card(2, 9), Card(2, 8)});
}

// A card gone by its turn (here the first card's trigger removes the
// third, in the first card's own transaction) changes nothing and counts
// nothing: the count is of rows changed, not of cards visited.
TEST_P(Moves, ACardGoneByItsTurnCountsNothing) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  db_->Execute(
      "CREATE TRIGGER TAKE_THE_THIRD FOR CARDS AFTER UPDATE AS BEGIN "
      "IF (NEW.CARD_NUM = " +
      std::to_string(Card(2, 1)) +
      ") THEN DELETE FROM CARDS WHERE CARD_NUM = " + std::to_string(Card(1, 3)) + "; END");
  const WalkRun run = Move(1, 2);
  EXPECT_EQ(run.summary, Summary(2));
  EXPECT_TRUE(run.result.refused.empty());
  EXPECT_EQ(CardsById(), (Numbers{Card(2, 1), Card(2, 2)}));
}

// A row without a number is not a card: no update is made for it, so card
// 0 is neither touched nor counted on its behalf.
TEST_P(Moves, ARowWithoutANumberIsNotACard) {
  GivenCards({std::nullopt, Card(0, 3), Card(1, 1)});
  EXPECT_EQ(Move(0, 5).summary, Summary(1));
  ExpectCards({std::nullopt, Card(5, 3), Card(1, 1)});
}

INSTANTIATE_ON_EACH_ENGINE_AND_WALK(Moves);

// A card the database refuses keeps its number, is told with its reason,
// and the others move: a reason for each kind of refusal, with the refused
// card first, in the middle and last of its batch (batches of three), so
// that it is refused alone wherever it stands.
class RefusedCards : public Moves {};

TEST_P(RefusedCards, EachAloneWithItsReason) {
  struct Case {
    const char* what;
    std::vector<std::string> ddl;
    Refusal reason;
  };
  const std::string in_the_way = "(0, 4, 8)";
  const Case cases[] = {
      {"a unique key",
       {"ALTER TABLE CARDS ADD CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)"},
       Refusal::Taken},
      {"a unique index", {"CREATE UNIQUE INDEX UX_CARD ON CARDS (CARD_NUM)"}, Refusal::Taken},
      {"a check",
       {"ALTER TABLE CARDS ADD CONSTRAINT NOT_THESE CHECK (MOD(CARD_NUM, 65536) NOT IN " +
        in_the_way + " OR CARD_NUM < 131072)"},
       Refusal::Refused},
      {"a trigger's exception",
       {"CREATE EXCEPTION E_CARD_FROZEN 'card is frozen'",
        "GRANT USAGE ON EXCEPTION E_CARD_FROZEN TO PUBLIC",
        "CREATE TRIGGER CARDS_FROZEN FOR CARDS BEFORE UPDATE AS BEGIN "
        "IF (MOD(OLD.CARD_NUM, 65536) IN " +
            in_the_way + ") THEN EXCEPTION E_CARD_FROZEN; END"},
       Refusal::Refused},
  };
  options_.most_cards_per_batch = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_ = TestDatabase::On(std::get<0>(GetParam()));
    std::vector<std::optional<std::int32_t>> cards;
    Numbers moved;
    std::vector<RefusedCard> refused;
    for (std::uint32_t serial = 0; serial < 9; ++serial) {
      const bool stays = serial == 0 || serial == 4 || serial == 8;
      cards.push_back(Card(1, serial));
      moved.push_back(Card(stays ? 1 : 2, serial));
      if (stays) refused.push_back({Card(1, serial), c.reason});
    }
    // The numbers the refused cards would take.
    for (const std::uint32_t serial : {0u, 4u, 8u}) {
      cards.push_back(Card(2, serial));
      moved.push_back(Card(2, serial));
    }
    GivenCards(cards);
    for (const std::string& sql : c.ddl) db_->Execute(sql);
    const WalkRun run = Move(1, 2);
    EXPECT_EQ(run.summary, Summary(6, 3));
    EXPECT_EQ(run.result.refused, refused);
    EXPECT_EQ(CardsById(), moved);
    if (OnBatches()) {
      EXPECT_EQ(run.Calls(WalkCall::Batch), 4) << "a batch of one card, then batches of three";
      EXPECT_EQ(run.calls.size(), 4u) << "a call beside the batches";
    } else {
      EXPECT_EQ(run.calls, std::vector<WalkCall>(9, WalkCall::Card));
    }
  }
}

// A database rule that refuses a transaction's commit refuses the card's:
// told as refused, and the others move.
TEST_P(RefusedCards, AtItsCommit) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  db_->Execute({"CREATE EXCEPTION E_NO_COMMIT 'card 2.2 may not be committed'",
                "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                "IF (EXISTS (SELECT 1 FROM CARDS WHERE CARD_NUM = 131074)) THEN "
                "EXCEPTION E_NO_COMMIT; END"});
  const WalkRun run = Move(1, 2);
  EXPECT_EQ(run.summary, Summary(2, 1));
  EXPECT_EQ(run.result.refused, (std::vector<RefusedCard>{{Card(1, 2), Refusal::Refused}}));
  EXPECT_EQ(CardsById(), (Numbers{Card(2, 1), Card(1, 2), Card(2, 3)}));
}

// A login that may read the cards but not change them: every card is
// refused, and none moves.
TEST_P(RefusedCards, WithoutTheRightToUpdate) {
  GivenCards({Card(1, 1), Card(2, 1), Card(1, 2), Card(1, 3)});
  db_->Execute("REVOKE UPDATE ON CARDS FROM PUBLIC");
  const WalkRun run = Move(1, 2);
  EXPECT_EQ(run.summary, Summary(0, 3));
  EXPECT_EQ(CardsById(), (Numbers{Card(1, 1), Card(2, 1), Card(1, 2), Card(1, 3)}));
}

// A card another user's transaction holds is refused at once, as held; the
// rest move.
TEST_P(RefusedCards, HeldByAnotherUserAtOnce) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  HeldRows other(db_->Connection(), "UPDATE CARDS SET HOLDER = HOLDER WHERE ID = 2");
  // Were the walk to wait for the lock, the other user lets it go after
  // five seconds, and the clock shows the wait.
  ReleaseAfter release(std::chrono::seconds(5), [&] { other.Commit(); });
  const auto start = std::chrono::steady_clock::now();
  const WalkRun run = Move(1, 2);
  const auto took = std::chrono::steady_clock::now() - start;
  release.Cancel();
  EXPECT_LT(took, std::chrono::seconds(3)) << "the walk waited for the held card";
  if (!release.Fired()) other.Commit();
  EXPECT_EQ(run.summary, Summary(2, 1));
  EXPECT_EQ(run.result.refused, (std::vector<RefusedCard>{{Card(1, 2), Refusal::Held}}));
  EXPECT_EQ(CardsById(), (Numbers{Card(2, 1), Card(1, 2), Card(2, 3)}));
}

INSTANTIATE_ON_EACH_ENGINE_AND_WALK(RefusedCards);

// A database's own rules about transactions (triggers on a transaction's
// start, commit or rollback) see each card as a write transaction of its
// own, whichever walk the command takes: every card ends as it would with
// a transaction of its own from the client, and the counts are the same.
// Such a database gets the per-card transactions, one without them the
// batches. The fixture is a first card and ten batches of cards, with one
// card refused by a key.
struct TransactionRule {
  const char* name;
  std::vector<std::string_view> ddl;
  bool batches;  // the batch walk, where it is the test's walk
};

const TransactionRule kTransactionRules[] = {
    {"None", {}, true},
    // A trigger the database keeps but does not run is no rule.
    {"InactiveTrigger",
     {"CREATE EXCEPTION E_NEVER 'an inactive trigger ran'",
      "CREATE TRIGGER NEVER_RUNS INACTIVE ON TRANSACTION START AS BEGIN "
      "EXCEPTION E_NEVER; END"},
     true},
    // A row per user, written by every write transaction at its start.
    {"UserRowAtStart",
     {"CREATE TABLE USER_ACTIVITY (USER_NAME VARCHAR(63) NOT NULL PRIMARY KEY, SEEN TIMESTAMP)",
      "GRANT ALL ON USER_ACTIVITY TO PUBLIC",
      "CREATE TRIGGER USER_SEEN ON TRANSACTION START AS BEGIN "
      "IF (EXISTS (SELECT 1 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION "
      "AND MON$READ_ONLY = 0)) THEN UPDATE OR INSERT INTO USER_ACTIVITY (USER_NAME, SEEN) "
      "VALUES (CURRENT_USER, CURRENT_TIMESTAMP) MATCHING (USER_NAME); END"},
     false},
    // The operators' write transactions must change a card.
    {"NoWriteWithoutACard",
     {"CREATE EXCEPTION E_NO_CARD 'a write transaction that changed no card'",
      "GRANT USAGE ON EXCEPTION E_NO_CARD TO PUBLIC",
      "CREATE TRIGGER CARD_CHANGED FOR CARDS AFTER UPDATE AS DECLARE X INTEGER; BEGIN "
      "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARD_CHANGED', 1); END",
      "CREATE TRIGGER NO_WRITE_WITHOUT_A_CARD ON TRANSACTION COMMIT AS BEGIN "
      "IF (CURRENT_USER <> 'SYSDBA' "
      "AND RDB$GET_CONTEXT('USER_TRANSACTION', 'CARD_CHANGED') IS NULL "
      "AND EXISTS (SELECT 1 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION "
      "AND MON$READ_ONLY = 0)) THEN EXCEPTION E_NO_CARD; END"},
     false},
    // Every rolled-back write transaction is counted, as an audit would:
    // one, the refused card's.
    {"RollbacksCounted",
     {"CREATE SEQUENCE ROLLBACKS", "GRANT USAGE ON SEQUENCE ROLLBACKS TO PUBLIC",
      "CREATE TRIGGER COUNT_ROLLBACKS ON TRANSACTION ROLLBACK AS DECLARE X BIGINT; BEGIN "
      "IF (CURRENT_USER <> 'SYSDBA') THEN X = GEN_ID(ROLLBACKS, 1); END"},
     false},
};

void PrintTo(const TransactionRule& rule, std::ostream* out) { *out << rule.name; }

class TransactionRules
    : public ::testing::TestWithParam<std::tuple<TransactionRule, Engine, Walk>> {
 protected:
  void SetUp() override { db_ = TestDatabase::On(std::get<1>(GetParam())); }
  std::unique_ptr<TestDatabase> db_;
};

TEST_P(TransactionRules, EachCardAsWithATransactionOfItsOwn) {
  const auto& [rule, engine, walk] = GetParam();
  std::vector<std::optional<std::int32_t>> cards;
  Numbers moved;
  for (std::uint32_t serial = 0; serial < 250; ++serial) {
    cards.push_back(Card(1, serial));
    moved.push_back(serial == 7 ? Card(1, serial) : Card(2, serial));
  }
  cards.push_back(Card(2, 7));
  moved.push_back(Card(2, 7));
  db_->CreateCardTable("CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  db_->InsertCards(cards);
  for (const std::string_view sql : rule.ddl) db_->Execute(sql);
  // A first batch of one card, then batches of 25: the refused card in the
  // middle of the first of those.
  WalkOptions options = OptionsFor(walk);
  options.most_cards_per_batch = 25;
  WalkComponents command;
  const WalkRun run = command.Move(*db_, 1, 2, options);
  EXPECT_EQ(run.summary, Summary(249, 1));
  if (rule.batches && walk == Walk::Batches) {
    EXPECT_EQ(run.calls, std::vector<WalkCall>(11, WalkCall::Batch));
  } else {
    EXPECT_EQ(run.calls, std::vector<WalkCall>(250, WalkCall::Card));
  }
  EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"), moved);
  if (std::string_view(rule.name) == "RollbacksCounted") {
    EXPECT_EQ(db_->Number("SELECT GEN_ID(ROLLBACKS, 0) FROM RDB$DATABASE"), 1);
  }
  EXPECT_EQ(db_->OtherAttachments(), 0);
}

std::string RuleName(
    const ::testing::TestParamInfo<std::tuple<TransactionRule, Engine, Walk>>& info) {
  const ::testing::TestParamInfo<std::tuple<Engine, Walk>> engine_and_walk(
      {std::get<1>(info.param), std::get<2>(info.param)}, info.index);
  return EngineAndWalkName(engine_and_walk) + "_" + std::get<0>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(OnEachEngineAndWalk, TransactionRules,
                         ::testing::Combine(::testing::ValuesIn(kTransactionRules),
                                            ::testing::Values(Engine::Embedded, Engine::Server),
                                            ::testing::Values(Walk::Batches, Walk::PerCard)),
                         RuleName);

}  // namespace
