// The Execute command end to end: a click on the window's button against a
// real database, checked by the notices and by the whole card table after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <tuple>

#include "platform/ibx/IBError.h"
#include "recode/CardNumber.h"
#include "recode/CardRewrite.h"
#include "recode/CardUpdateStatement.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/FormDriver.h"
#include "tests/support/ReleaseAfter.h"
#include "tests/support/TestDatabase.h"

namespace {

using Notices = std::vector<ShownNotice>;

// At most `cards` cards a call on the batch walk, while it lives.
struct BatchLimit {
  explicit BatchLimit(int cards) : before(CardsPerBatchLimit()) { SetCardsPerBatchLimit(cards); }
  ~BatchLimit() { SetCardsPerBatchLimit(before); }
  const int before;
  BatchLimit(const BatchLimit&) = delete;
  BatchLimit& operator=(const BatchLimit&) = delete;
};

// A card row as the fixture wrote it: ID, CARD_NUM, and the other columns.
std::vector<std::string> CardRow(int id, std::optional<std::int32_t> card_num) {
  return {std::to_string(id), card_num ? std::to_string(*card_num) : "<null>",
          "Holder " + std::to_string(id), "2020-01-01"};
}

// The card tests walk in batches of two cards (where the block is taken),
// so that a batch ends inside the cards of every test, and each refused
// card shares its batch with another card; a test of the batches' own
// sizes sets its own.
class ExecuteCommand : public ::testing::Test {
 protected:
  void SetUp() override { db_ = TestDatabase::Embedded(); }

  const BatchLimit batch_limit_{2};

  // Cards inserted with IDs 1, 2, ... in this order.
  void GivenCards(const std::vector<std::optional<std::int32_t>>& cards,
                  std::string_view ddl = {}) {
    db_->CreateCardTable(ddl);
    db_->InsertCards(cards);
  }

  Notices Run(const std::string& old_code, const std::string& new_code) {
    driver_.Fill(db_->Name(), "APPL", "", old_code, new_code);
    return driver_.Execute();
  }

  // The whole table must read as these card numbers, by ID, with every other
  // column untouched.
  void ExpectCards(const std::vector<std::optional<std::int32_t>>& cards) {
    std::vector<std::vector<std::string>> expected;
    for (std::size_t i = 0; i < cards.size(); ++i)
      expected.push_back(CardRow(static_cast<int>(i + 1), cards[i]));
    const char sql[] = "SELECT ID, CARD_NUM, HOLDER, ISSUED FROM CARDS ORDER BY ID";
    EXPECT_EQ(db_->Rows(sql), expected);
    EXPECT_EQ(db_->RawRows(sql), expected) << "read apart from the program's components";
  }

  // Nothing of the command is left open, here or at the server.
  void ExpectNothingLeftOpen() { ExpectNothingLeftOpen(*driver_.form); }
  void ExpectNothingLeftOpen(const TForm1& form) {
    EXPECT_FALSE(form.IBDatabase1.Connected());
    EXPECT_FALSE(form.tranRead.InTransaction());
    EXPECT_FALSE(form.tranWrite.InTransaction());
    EXPECT_FALSE(form.qryRead.Active());
    EXPECT_EQ(db_->OtherAttachments(), 0);
  }

  std::unique_ptr<TestDatabase> db_;
  FormDriver driver_;
};

TEST_F(ExecuteCommand, RewritesEveryCardOfTheOldCodeKeepingItsSerial) {
  GivenCards({Card(1, 5), Card(2, 5), Card(1, 7), Card(3, 1), Card(1, 65535)});
  EXPECT_EQ(Run("1", "4"), Notices{FormDriver::Info("Изменены коды 3 карт.")});
  ExpectCards({Card(4, 5), Card(2, 5), Card(4, 7), Card(3, 1), Card(4, 65535)});
  ExpectNothingLeftOpen();
}

TEST_F(ExecuteCommand, NothingToRewriteReportsZero) {
  GivenCards({});
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Info("Изменены коды 0 карт.")});
  db_->InsertCards({Card(3, 1), Card(2, 1)});
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Info("Изменены коды 0 карт.")});
  ExpectCards({Card(3, 1), Card(2, 1)});
}

// Codes 32768..65535 live in negative card numbers.
TEST_F(ExecuteCommand, HighCodesLiveInNegativeNumbers) {
  GivenCards({-65536, -65535, Card(1, 1), Card(32768, 9), -1});
  EXPECT_EQ(Run("65535", "2"), Notices{FormDriver::Info("Изменены коды 3 карт.")});
  ExpectCards({Card(2, 0), Card(2, 1), Card(1, 1), Card(32768, 9), Card(2, 65535)});

  EXPECT_EQ(Run("1", "$FFFF"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectCards({Card(2, 0), Card(2, 1), -65535, Card(32768, 9), Card(2, 65535)});

  EXPECT_EQ(Run("32768", "0x7FFF"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectCards({Card(2, 0), Card(2, 1), -65535, Card(32767, 9), Card(2, 65535)});
}

// Only the old code's cards are read, one range of card numbers, and they
// move in ascending order of their numbers: the codes at both ends of each
// half (the upper half's numbers are negative), with serials 0 and 65535,
// beside the last card of the code below and the first of the code above.
// With and without an index on CARD_NUM. The updates record their order.
TEST_F(ExecuteCommand, ReadsExactlyTheOldCodesCardsInOrder) {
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
      EXPECT_EQ(Run(std::to_string(code), std::to_string(new_code)),
                Notices{FormDriver::Info("Изменены коды 3 карт.")});
      for (auto& card : cards)
        if (CardCode(*card) == code) card = Card(new_code, CardSerial(*card));
      ExpectCards(cards);
      EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM MOVES ORDER BY MOVED"),
                (std::vector<std::optional<std::int64_t>>{Card(code, 0), Card(code, 1),
                                                          Card(code, 0xFFFF)}));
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
// row stops the read, as it always has.
TEST_F(ExecuteCommand, ACardNumberOfEveryTypeIsReadByItsRange) {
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
    if (type.read) {
      EXPECT_EQ(Run("1", "3"), Notices{FormDriver::Info("Изменены коды 2 карт.")});
      EXPECT_EQ(
          db_->Integers("SELECT CAST(CARD_NUM AS BIGINT) FROM CARDS WHERE ID < 5 ORDER BY ID"),
          (std::vector<std::optional<std::int64_t>>{Card(3, 5), Card(0, 0xFFFF), Card(3, 7),
                                                    Card(2, 0)}));
    } else {
      EXPECT_EQ(Run("1", "3"), Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
      EXPECT_EQ(db_->Integers("SELECT CAST(CARD_NUM AS BIGINT) FROM CARDS ORDER BY ID"),
                (std::vector<std::optional<std::int64_t>>{Card(1, 5), Card(0, 0xFFFF), Card(1, 7),
                                                          Card(2, 0)}));
    }
    ExpectNothingLeftOpen();
    db_->Connection().Close();
    db_->Connection().Open();
    db_->Execute("DROP TABLE CARDS");
  }
}

// Every card is read before the first update: a card moved onto a number
// further up the walk is not met again.
TEST_F(ExecuteCommand, RewrittenCardsAreNotVisitedAgain) {
  GivenCards({Card(1, 1), Card(2, 1), Card(1, 2)});
  EXPECT_EQ(Run("1", "3"), Notices{FormDriver::Info("Изменены коды 2 карт.")});
  ExpectCards({Card(3, 1), Card(2, 1), Card(3, 2)});
}

// Two rows with one number: the first update moves both, the second finds
// none, and the count is of rows changed.
TEST_F(ExecuteCommand, DuplicateNumbersCountEveryRowChanged) {
  GivenCards({Card(1, 9), Card(1, 9), Card(1, 8)});
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Info("Изменены коды 3 карт.")});
  ExpectCards({Card(2, 9), Card(2, 9), Card(2, 8)});
}

// A card gone by its turn (here the first card's trigger removes the
// third, in the first card's own transaction) changes nothing and counts
// nothing: the count is of rows changed, not of cards visited.
TEST_F(ExecuteCommand, ACardGoneByItsTurnCountsNothing) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  db_->Execute(
      "CREATE TRIGGER TAKE_THE_THIRD FOR CARDS AFTER UPDATE AS BEGIN "
      "IF (NEW.CARD_NUM = " +
      std::to_string(Card(2, 1)) +
      ") THEN DELETE FROM CARDS WHERE CARD_NUM = " + std::to_string(Card(1, 3)) + "; END");
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Info("Изменены коды 2 карт.")});
  EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"),
            (std::vector<std::optional<std::int64_t>>{Card(2, 1), Card(2, 2)}));
}

// What a batch's cards were told, read back after its call ended without
// an answer: the answers the block kept card by card, and the card that
// was in flight once its commit is known to have taken effect (no row of
// its old number left), with the count it had before its commit.
TEST_F(ExecuteCommand, TheToldBlockCountsTheCardInFlightByItsNumber) {
  GivenCards({Card(1, 0), Card(2, 1), Card(1, 3)});
  TIBDatabase& connection = db_->Connection();
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&connection);
  transaction.Params = {"read_committed", "rec_version", "nowait"};
  TIBQuery told;
  told.SetDatabase(&connection);
  told.SetTransaction(&transaction);
  told.ParamCheck = false;
  SetBatchToldStatement(told.SQL);
  // As a batch of the cards 1,0, 1,1, 1,2 and 1,3 leaves them when its call
  // ends at the third: two cards told (the first moved, the second
  // refused), the third past its update with one row.
  const auto told_after = [&](const std::string& pending) {
    db_->Execute(
        "EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
        "X = RDB$SET_CONTEXT('USER_SESSION', 'CARDRECODE_TOLD_0', '1,-1,'); "
        "X = RDB$SET_CONTEXT('USER_SESSION', 'CARDRECODE_PENDING', " +
        pending + "); END");
    transaction.StartTransaction();
    told.ParamByName(kToldOldBasePlace)->SetAsInteger(Card(1, 0));
    told.ParamByName(kToldSerialsPlace)->SetAsString("00000000010000200003");
    EXPECT_TRUE(told.ExecRow());
    const std::string answer = told.FieldByName(kBatchChangedField)->AsString();
    transaction.Commit();
    return answer;
  };
  // No row of 1,2 is left: its commit took effect.
  EXPECT_EQ(told_after("'2,1'"), "1,-1,1,");
  // Not past its update, or another card's count: not told.
  EXPECT_EQ(told_after("NULL"), "1,-1,");
  EXPECT_EQ(told_after("'1,1'"), "1,-1,");
  // The card is still there: its commit did not take effect.
  db_->Execute("UPDATE CARDS SET CARD_NUM = " + std::to_string(Card(1, 2)) +
               " WHERE CARD_NUM = " + std::to_string(Card(2, 1)));
  EXPECT_EQ(told_after("'2,1'"), "1,-1,");
}

TEST_F(ExecuteCommand, CardRefusedByAUniqueKeyIsSkippedAndNotCounted) {
  GivenCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3)},
             "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  EXPECT_EQ(Run("1", "2"),
            Notices{FormDriver::Info("Изменены коды 2 карт.\nНе изменены коды 1 "
                                     "карт: они заняты или отклонены базой данных.")});
  ExpectCards({Card(2, 1), Card(1, 2), Card(2, 2), Card(2, 3)});
  ExpectNothingLeftOpen();
}

TEST_F(ExecuteCommand, CardRefusedByATriggerIsSkippedAndNotCounted) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  db_->Execute({"CREATE EXCEPTION E_CARD_FROZEN 'card is frozen'",
                "GRANT USAGE ON EXCEPTION E_CARD_FROZEN TO PUBLIC",
                "CREATE TRIGGER CARDS_FROZEN FOR CARDS BEFORE UPDATE AS BEGIN "
                "IF (OLD.CARD_NUM = 65538) THEN EXCEPTION E_CARD_FROZEN; END"});
  EXPECT_EQ(Run("1", "2"),
            Notices{FormDriver::Info("Изменены коды 2 карт.\nНе изменены коды 1 "
                                     "карт: они заняты или отклонены базой данных.")});
  ExpectCards({Card(2, 1), Card(1, 2), Card(2, 3)});
}

// A row without a number is not a card: no update is made for it, so card 0
// is neither touched nor counted on its behalf.
TEST_F(ExecuteCommand, RowWithoutANumberIsNotACard) {
  GivenCards({std::nullopt, Card(0, 3), Card(1, 1)});
  EXPECT_EQ(Run("0", "5"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectCards({std::nullopt, Card(5, 3), Card(1, 1)});

  db_->Execute("DELETE FROM CARDS WHERE ID = 2");
  db_->Execute(
      "INSERT INTO CARDS (ID, CARD_NUM, HOLDER, ISSUED) VALUES (2, 0, 'Holder 2', DATE "
      "'2020-01-01')");
  EXPECT_EQ(Run("0", "5"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectCards({std::nullopt, Card(5, 0), Card(1, 1)});
}

// A client with only what every client of the family exports, as an
// InterBase client: the same command, the same outcome, a refused card
// included.
TEST_F(ExecuteCommand, RewritesThroughAClientOfTheOlderFamily) {
  GivenCards({Card(1, 5), Card(2, 5), Card(1, 7)}, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver older(ClientLibrary::Load({CLIENT_FACE}));
  older.Fill(db_->Name(), "APPL", "", "1", "2");
  EXPECT_EQ(older.Execute(), Notices{FormDriver::Info("Изменены коды 1 карт.\nНе изменены коды 1 "
                                                      "карт: они заняты или отклонены базой "
                                                      "данных.")});
  ExpectCards({Card(1, 5), Card(2, 5), Card(2, 7)});
  older.Fill(db_->Name() + ".missing", "APPL", "", "2", "3");
  EXPECT_EQ(older.Execute(), Notices{FormDriver::Error("Не могу подключиться к базе данных!")});
}

// The statement that renumbers a card is prepared once a command, however
// many cards it renumbers or fails to (counted by the client face).
TEST_F(ExecuteCommand, PreparesTheCardStatementOncePerCommand) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3), Card(3, 2), Card(1, 4)},
             "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver older(ClientLibrary::Load({CLIENT_FACE}));
  int* prepares = FaceCounter(CLIENT_FACE, "client_face_prepare_calls");
  int before = *prepares;
  older.Fill(db_->Name(), "APPL", "", "1", "3");
  EXPECT_EQ(older.Execute(), Notices{FormDriver::Info("Изменены коды 3 карт.\nНе изменены коды 1 "
                                                      "карт: они заняты или отклонены базой "
                                                      "данных.")});
  EXPECT_EQ(*prepares - before, 3)
      << "the read, the look for transaction triggers, and the card statement once";
  ExpectCards({Card(3, 1), Card(1, 2), Card(3, 3), Card(3, 2), Card(3, 4)});
  before = *prepares;
  older.Fill(db_->Name(), "APPL", "", "3", "5");
  EXPECT_EQ(older.Execute(), Notices{FormDriver::Info("Изменены коды 4 карт.")});
  EXPECT_EQ(*prepares - before, 3) << "a command prepares on its own attachment";
  ExpectNothingLeftOpen(*older.form);
}

// On a server without the block, a preparation the server refuses fails
// its card alone; the next card prepares the statement again, and the rest
// move.
TEST_F(ExecuteCommand, RefusedPreparationIsTriedAgainAtTheNextCard) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  FormDriver older(ClientLibrary::Load({CLIENT_FACE}));
  int* refused = FaceCounter(CLIENT_FACE, "client_face_refused_prepares");
  *refused = 1;
  int* refuses_blocks = FaceCounter(CLIENT_FACE, "client_face_refuses_blocks");
  *refuses_blocks = 1;
  struct Restore {
    int* setting;
    ~Restore() { *setting = 0; }
  } restore{refuses_blocks};
  older.Fill(db_->Name(), "APPL", "", "1", "2");
  EXPECT_EQ(older.Execute(), Notices{FormDriver::Info("Изменены коды 2 карт.\nНе изменены коды 1 "
                                                      "карт: они заняты или отклонены базой "
                                                      "данных.")});
  EXPECT_EQ(*refused, 0);
  ExpectCards({Card(1, 1), Card(2, 2), Card(2, 3)});
  ExpectNothingLeftOpen(*older.form);
}

// On a Firebird server many cards go in one call to the server: the block,
// which moves each card in a transaction of its own and answers with each
// card's count. A server that refuses the block (as InterBase and Firebird
// before 2.5 do) gets the per-card transactions, with the same outcome.
TEST_F(ExecuteCommand, ManyCardsPerCallWhereTheServerRunsTheBlock) {
  const BatchLimit limit(kMostCardsPerBatch);
  GivenCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3)},
             "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver face(ClientLibrary::Load({CLIENT_FACE}));
  int* calls = FaceCounter(CLIENT_FACE, "client_face_execute2_calls");
  int* refuses_blocks = FaceCounter(CLIENT_FACE, "client_face_refuses_blocks");
  struct Restore {
    int* setting;
    ~Restore() { *setting = 0; }
  } restore{refuses_blocks};
  const Notices refused_one{FormDriver::Info(
      "Изменены коды 2 карт.\nНе изменены коды 1 карт: они заняты или отклонены базой данных.")};
  for (const bool block : {true, false}) {
    SCOPED_TRACE(block ? "the block" : "the block refused");
    *refuses_blocks = block ? 0 : 1;
    const int before = *calls;
    face.Fill(db_->Name(), "APPL", "", block ? "1" : "2", block ? "2" : "1");
    EXPECT_EQ(face.Execute(), refused_one);
    // One for the look for transaction triggers, then the batches: the
    // first of one card, the next of the three left.
    EXPECT_EQ(*calls - before, block ? 3 : 1) << "calls that moved cards and told their counts";
    ExpectNothingLeftOpen(*face.form);
  }
  // Back and forth, the one card that was in the way each time kept still.
  ExpectCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3)});
}

// Fewer cards a call than the walk has: the batches end inside the cards,
// and a card refused first, in the middle of and last in its batch is
// refused alone; the rest of its batch, and the batches after it, move.
TEST_F(ExecuteCommand, ARefusedCardAnywhereInABatchIsRefusedAlone) {
  const BatchLimit limit(3);
  std::vector<std::optional<std::int32_t>> cards, moved;
  for (std::uint32_t serial = 0; serial < 9; ++serial) {
    cards.push_back(Card(1, serial));
    const bool in_the_way = serial == 0 || serial == 4 || serial == 8;
    moved.push_back(Card(in_the_way ? 1 : 2, serial));
  }
  for (const std::uint32_t serial : {0u, 4u, 8u}) {
    cards.push_back(Card(2, serial));
    moved.push_back(Card(2, serial));
  }
  GivenCards(cards, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver window(ClientLibrary::Load({TestClientFace()}));
  int* calls = FaceCounter(TestClientFace(), "client_face_execute2_calls");
  const int before = *calls;
  window.Fill(db_->Name(), "APPL", "", "1", "2");
  EXPECT_EQ(window.Execute(),
            Notices{FormDriver::Info("Изменены коды 6 карт.\nНе изменены коды 3 карт: они заняты "
                                     "или отклонены базой данных.")});
  EXPECT_EQ(*calls - before, 1 + (TestsTakeThePerCardWalk() ? 0 : 4))
      << "the look for transaction triggers, a batch of one card, then batches of three";
  ExpectCards(moved);
  ExpectNothingLeftOpen(*window.form);
}

// A database trigger that refuses a transaction's commit refuses the
// card's: counted as not changed, and the others move.
TEST_F(ExecuteCommand, CardRefusedAtItsCommitIsSkippedAndNotCounted) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  db_->Execute({"CREATE EXCEPTION E_NO_COMMIT 'card 2.2 may not be committed'",
                "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                "IF (EXISTS (SELECT 1 FROM CARDS WHERE CARD_NUM = 131074)) THEN "
                "EXCEPTION E_NO_COMMIT; END"});
  EXPECT_EQ(Run("1", "2"),
            Notices{FormDriver::Info("Изменены коды 2 карт.\nНе изменены коды 1 "
                                     "карт: они заняты или отклонены базой данных.")});
  ExpectCards({Card(2, 1), Card(1, 2), Card(2, 3)});
  ExpectNothingLeftOpen();
}

// The batch walk ends its write transaction, which holds nothing, and
// starts another every twenty thousand cards or so: the server's oldest
// active transaction never falls far behind while a walk goes on, so that
// the old versions of the cards moved are collected. The cards' updates
// record how far behind it was.
TEST_F(ExecuteCommand, NoTransactionOfTheWalkHoldsTheServerBackForLong) {
  // Figures of the test's own, not the program's: more than two spans of
  // twenty thousand cards, and the widest gap a restart every twenty
  // thousand allows (the span, and the batch that carries the count past
  // it).
  constexpr int kCards = 45000;
  constexpr int kWidest = 20000 + 6400 + 100;
  const BatchLimit limit(kMostCardsPerBatch);
  std::vector<std::optional<std::int32_t>> cards;
  for (std::uint32_t serial = 0; serial < kCards; ++serial) cards.push_back(Card(1, serial));
  db_->WithoutForcedWrites();
  GivenCards(cards, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  db_->Execute({"CREATE TABLE BEHIND (TRANSACTIONS BIGINT)", "GRANT ALL ON BEHIND TO PUBLIC",
                // Every hundredth card: the server's monitoring is slow to ask.
                "CREATE TRIGGER HOW_FAR_BEHIND FOR CARDS AFTER UPDATE AS BEGIN "
                "IF (MOD(NEW.CARD_NUM, 100) = 0) THEN "
                "INSERT INTO BEHIND SELECT MON$NEXT_TRANSACTION - MON$OLDEST_ACTIVE "
                "FROM MON$DATABASE; END"});
  EXPECT_EQ(Run("1", "2"),
            Notices{FormDriver::Info("Изменены коды " + std::to_string(kCards) + " карт.")});
  const auto widest = db_->Integers("SELECT MAX(TRANSACTIONS) FROM BEHIND");
  ASSERT_EQ(widest.size(), 1u);
  EXPECT_LT(widest[0].value_or(-1), kWidest) << "an open transaction held the server back";
  EXPECT_GE(widest[0].value_or(-1), 0);
}

// The batches' surrounding transaction writes nothing, and a database that
// refuses its commit all the same (here the client, as a rule would) fails
// no card: it is rolled back, and the rest of the walk takes the per-card
// transactions, whether the refusal comes at a restart in the middle of
// the walk or at its end.
TEST_F(ExecuteCommand, ARefusedSurroundingCommitEndsTheBatchesAndFailsNoCard) {
  struct SurroundingSpan {
    SurroundingSpan() { SetCardsPerSurroundingTransaction(4); }
    ~SurroundingSpan() { SetCardsPerSurroundingTransaction(kCardsPerSurroundingTransaction); }
  } span;
  FormDriver face(ClientLibrary::Load({CLIENT_FACE}));
  int* before_refusal = FaceCounter(CLIENT_FACE, "client_face_commits_before_refusal");
  struct Restore {
    int* setting;
    ~Restore() { *setting = -1; }
  } restore{before_refusal};
  int* calls = FaceCounter(CLIENT_FACE, "client_face_execute2_calls");
  struct Case {
    const char* when;
    int cards;
    int blocks;  // the look for transaction triggers, then the batches
  };
  // Batches of one card, then two: the first restart comes after five
  // cards, before the fourth batch; three cards end in two batches.
  for (const Case& c : {Case{"mid-walk", 12, 1 + 3}, Case{"at the end", 3, 1 + 2}}) {
    SCOPED_TRACE(c.when);
    std::vector<std::optional<std::int32_t>> cards, moved;
    for (int serial = 0; serial < c.cards; ++serial) {
      cards.push_back(Card(1, static_cast<std::uint32_t>(serial)));
      moved.push_back(Card(2, static_cast<std::uint32_t>(serial)));
    }
    GivenCards(cards);
    // The read transaction's commit goes through, the surrounding one's is
    // refused.
    *before_refusal = 1;
    const int before = *calls;
    face.Fill(db_->Name(), "APPL", "", "1", "2");
    EXPECT_EQ(face.Execute(),
              Notices{FormDriver::Info("Изменены коды " + std::to_string(c.cards) + " карт.")});
    EXPECT_EQ(*before_refusal, -1) << "no commit was refused";
    EXPECT_EQ(*calls - before, c.blocks) << "block calls after the refused commit";
    ExpectCards(moved);
    ExpectNothingLeftOpen(*face.form);
    // The table goes on a fresh attachment: this one has used it.
    db_->Connection().Close();
    db_->Connection().Open();
    db_->Execute("DROP TABLE CARDS");
  }
}

// A database's own rules about transactions (triggers on a transaction's
// start, commit or rollback) see each card as a write transaction of its
// own, whichever walk the command takes: every card ends as it would with
// a transaction of its own from the client, and the notice tells the same
// counts. Such a database gets the per-card walk, one without them the
// batches. On the embedded engine and on the server; the fixture is a
// first card and ten batches of cards, with one card refused by a key.
struct TransactionRule {
  const char* name;
  std::vector<std::string_view> ddl;
  bool block;  // the block's walk, where the client runs it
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
};

void PrintTo(const TransactionRule& rule, std::ostream* out) { *out << rule.name; }

class TransactionRules : public ExecuteCommand,
                         public ::testing::WithParamInterface<std::tuple<TransactionRule, Engine>> {
 protected:
  void SetUp() override { db_ = TestDatabase::On(std::get<1>(GetParam())); }
};

TEST_P(TransactionRules, EachCardAsWithATransactionOfItsOwn) {
  const TransactionRule& rule = std::get<0>(GetParam());
  std::vector<std::optional<std::int32_t>> cards, moved;
  for (std::uint32_t serial = 0; serial < 250; ++serial) {
    cards.push_back(Card(1, serial));
    moved.push_back(serial == 7 ? Card(1, serial) : Card(2, serial));
  }
  cards.push_back(Card(2, 7));
  moved.push_back(Card(2, 7));
  GivenCards(cards, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  for (const std::string_view sql : rule.ddl) db_->Execute(sql);

  // A first batch of one card, then batches of 25: the refused card in the
  // middle of the first of those.
  const BatchLimit limit(25);
  FormDriver window(ClientLibrary::Load({TestClientFace()}));
  int* blocks = FaceCounter(TestClientFace(), "client_face_execute2_calls");
  const int before = *blocks;
  window.Fill(db_->Name(), db_->User(), db_->Password(), "1", "2");
  EXPECT_EQ(window.Execute(),
            Notices{FormDriver::Info("Изменены коды 249 карт.\nНе изменены коды 1 карт: они "
                                     "заняты или отклонены базой данных.")});
  EXPECT_EQ(*blocks - before, 1 + (rule.block && !TestsTakeThePerCardWalk() ? 11 : 0))
      << "the look for transaction triggers, and the batches moved by the block";
  ExpectCards(moved);
  ExpectNothingLeftOpen(*window.form);
}

INSTANTIATE_TEST_SUITE_P(
    ExecuteCommand, TransactionRules,
    ::testing::Combine(::testing::ValuesIn(kTransactionRules),
                       ::testing::Values(Engine::Embedded, Engine::Server)),
    [](const auto& info) {
      return EngineName({std::get<1>(info.param), info.index}) + "_" + std::get<0>(info.param).name;
    });

// Memory running out while the card table is read is a read failure like
// any other: its notice, then the disconnect, nothing left held.
TEST_F(ExecuteCommand, RunningOutOfMemoryInTheReadIsAReadFailure) {
  std::vector<std::optional<std::int32_t>> cards;
  for (std::uint32_t serial = 0; serial < 3000; ++serial) cards.push_back(Card(1, serial));
  GivenCards(cards);
  // Room for about one and a half chunks of the read's rows: the read fails
  // in its middle, after the first chunk.
  std::size_t record_size = 0;
  {
    TIBTransaction read;
    read.SetDefaultDatabase(&db_->Connection());
    TIBQuery probe;
    probe.SetDatabase(&db_->Connection());
    probe.SetTransaction(&read);
    probe.SQL = driver_.form->qryRead.SQL;
    read.StartTransaction();
    probe.Open();
    record_size = probe.Rows().RecordSize();
  }
  ASSERT_GT(record_size, 0u);
  const int chunk = driver_.form->qryRead.BufferChunks;
  // The rows the read held when it failed, told at its notice (before the
  // disconnect frees them).
  int rows_read = -1;
  NoticeSink recorded = SetNoticeSink([&](const Notice& notice) {
    rows_read = driver_.form->qryRead.RecordCount();
    recorded(notice);
  });
  Notices notices;
  {
    struct Limit {
      explicit Limit(std::size_t bytes) { RowBuffer::SetAllocationLimit(bytes); }
      ~Limit() { RowBuffer::SetAllocationLimit(static_cast<std::size_t>(-1)); }
    } limit(record_size * static_cast<std::size_t>(chunk) * 3 / 2);
    notices = Run("1", "2");
  }
  SetNoticeSink(std::move(recorded));
  EXPECT_EQ(notices, Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  EXPECT_GE(rows_read, chunk) << "failed before the first chunk was full";
  EXPECT_LT(rows_read, 3000) << "the whole table was read";
  EXPECT_EQ(driver_.form->qryRead.Rows().AllocatedBytes(), 0u) << "the rows read were kept";
  ExpectNothingLeftOpen();
  ExpectCards(cards);
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Info("Изменены коды 3000 карт.")});
}

// A card whose commit is refused must be rolled back; when the client
// refuses that too, the walk ends as a read failure, and the card's
// transaction must neither be committed by the disconnect nor stay open on
// the server, holding the card. The next command in the same window finishes
// the job. On the embedded engine and on the server.
class RefusedRollback : public ExecuteCommand, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::On(GetParam());
    if (!db_) return;
    GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
    // The commit of the transaction that renumbers card 1,2 is refused once.
    db_->Execute({"CREATE SEQUENCE REFUSALS", "GRANT USAGE ON SEQUENCE REFUSALS TO PUBLIC",
                  "CREATE EXCEPTION E_REFUSED 'commit refused'",
                  "GRANT USAGE ON EXCEPTION E_REFUSED TO PUBLIC",
                  "CREATE TRIGGER MARK FOR CARDS AFTER UPDATE AS DECLARE X INTEGER; BEGIN "
                  "IF (NEW.CARD_NUM = 131074) THEN "
                  "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'MARKED', 1); END",
                  "CREATE TRIGGER REFUSE ON TRANSACTION COMMIT AS BEGIN "
                  "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'MARKED') = '1') THEN "
                  "IF (GEN_ID(REFUSALS, 1) = 1) THEN EXCEPTION E_REFUSED; END"});
  }
  void TearDown() override {
    if (refused_) *refused_ = 0;
    if (refuses_blocks_) *refuses_blocks_ = 0;
  }

  // One window on the client under `face`, for every command of the test.
  // The face refuses the block too: a rollback the client can refuse is
  // that of the card's transaction from the client, on the per-card walk
  // (on the block's, the server rolls the card back itself).
  void Through(const char* face) {
    window_ = std::make_unique<FormDriver>(ClientLibrary::Load({face}));
    refused_ = FaceCounter(face, "client_face_refused_rollbacks");
    refuses_blocks_ = FaceCounter(face, "client_face_refuses_blocks");
    *refuses_blocks_ = 1;
  }

  Notices RunRefusing(int rollbacks) {
    *refused_ = rollbacks;
    window_->Fill(db_->Name(), db_->User(), db_->Password(), "1", "2");
    Notices notices = window_->Execute();
    *refused_ = 0;
    return notices;
  }

  // Card 1,2 keeps its number and is free: another user changes it at once.
  void ExpectTheCardUntouchedAndFree() {
    ExpectCards({Card(2, 1), Card(1, 2), Card(1, 3)});
    ExpectNothingLeftOpen(*window_->form);
    db_->Execute("UPDATE CARDS SET HOLDER = HOLDER WHERE ID = 2");
  }

  // The next command in the same window moves the two cards left.
  void ExpectTheNextCommandFinishes() {
    EXPECT_EQ(RunRefusing(0), Notices{FormDriver::Info("Изменены коды 2 карт.")});
    ExpectCards({Card(2, 1), Card(2, 2), Card(2, 3)});
    ExpectNothingLeftOpen(*window_->form);
  }

  std::unique_ptr<FormDriver> window_;
  int* refused_ = nullptr;
  int* refuses_blocks_ = nullptr;
};

// Refused once: the disconnect rolls the card back, as it was asked to be.
TEST_P(RefusedRollback, OnceIsRolledBackAtTheDisconnect) {
  Through(CLIENT_FACE_REFUSING_ROLLBACKS);
  EXPECT_EQ(RunRefusing(1), Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  ExpectTheCardUntouchedAndFree();
  ExpectTheNextCommandFinishes();
}

// Refused every time: the server will not let the attachment go, so the
// connection is cut and the server rolls back; the disconnect's failure is
// shown by the failure display. Nothing of the cut attachment stays in the
// window's components.
TEST_P(RefusedRollback, AlwaysIsEndedByCuttingTheConnection) {
  Through(CLIENT_FACE_REFUSING_ROLLBACKS);
  const Notices notices = RunRefusing(-1);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], FormDriver::Error("Не могу открыть таблицу карт!"));
  EXPECT_EQ(notices[1].icon, NoticeIcon::Error);
  EXPECT_NE(notices[1].text.find("refused the rollback"), std::string::npos) << notices[1].text;
  ExpectTheCardUntouchedAndFree();
  ExpectTheNextCommandFinishes();
}

// A client that cannot cut a connection (InterBase's): the attachment holding
// the card is not forgotten, and the next command first tries again to end
// it. Firebird lets go of it then (it shut the attachment down when it
// refused to detach it), so that command finishes the job, though the old
// transaction's rollback is still refused.
TEST_P(RefusedRollback, ThroughAClientThatCannotCutTheAttachmentIsKept) {
  Through(CLIENT_FACE_INTERBASE_REFUSING_ROLLBACKS);
  const Notices notices = RunRefusing(-1);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], FormDriver::Error("Не могу открыть таблицу карт!"));
  EXPECT_NE(notices[1].text.find("refused the rollback"), std::string::npos) << notices[1].text;
  EXPECT_TRUE(window_->form->IBDatabase1.Connected());
  EXPECT_TRUE(window_->form->tranWrite.InTransaction());
  EXPECT_THROW(db_->Execute("UPDATE CARDS SET HOLDER = HOLDER WHERE ID = 2"), EIBError)
      << "the card is not held";
  ExpectCards({Card(2, 1), Card(1, 2), Card(1, 3)});

  EXPECT_EQ(RunRefusing(-1), Notices{FormDriver::Info("Изменены коды 2 карт.")});
  ExpectCards({Card(2, 1), Card(2, 2), Card(2, 3)});
  ExpectNothingLeftOpen(*window_->form);
}

INSTANTIATE_ON_BOTH_ENGINES(RefusedRollback);

// A client whose handles are as wide as a pointer (InterBase's, in a 64-bit
// program) is served as Firebird's is: a refused card, the summary, nothing
// left open.
TEST_F(ExecuteCommand, RewritesThroughAClientWithPointerWideHandles) {
  GivenCards({Card(1, 5), Card(2, 5), Card(1, 7)}, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver wide(ClientLibrary::Load({CLIENT_FACE_WIDE_HANDLES}));
  wide.Fill(db_->Name(), "APPL", "", "1", "2");
  EXPECT_EQ(wide.Execute(), Notices{FormDriver::Info("Изменены коды 1 карт.\nНе изменены коды 1 "
                                                     "карт: они заняты или отклонены базой "
                                                     "данных.")});
  ExpectCards({Card(1, 5), Card(2, 5), Card(2, 7)});
  ExpectNothingLeftOpen(*wide.form);
}

TEST_F(ExecuteCommand, SameCodeSpelledTwoWaysIsRefused) {
  GivenCards({Card(0, 1), Card(0, 2)});
  EXPECT_EQ(Run("000", "0"), Notices{FormDriver::Error("Старый и новый код карт совпадают!")});
  ExpectCards({Card(0, 1), Card(0, 2)});
}

TEST_F(ExecuteCommand, UnreadableCardTableGivesTheReadNotice) {
  // No CARDS table at all.
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  ExpectNothingLeftOpen();
  // A CARDS table without CARD_NUM.
  db_->Execute({"CREATE TABLE CARDS (ID INTEGER, NUM INTEGER)", "GRANT ALL ON CARDS TO PUBLIC",
                "INSERT INTO CARDS VALUES (1, 65537)"});
  EXPECT_EQ(Run("1", "2"), Notices{FormDriver::Error("Не могу открыть таблицу карт!")});
  ExpectNothingLeftOpen();
}

TEST_F(ExecuteCommand, UnreachableDatabaseGivesTheConnectNotice) {
  driver_.Fill(db_->Name() + ".missing", "APPL", "", "1", "2");
  EXPECT_EQ(driver_.Execute(), Notices{FormDriver::Error("Не могу подключиться к базе данных!")});
  EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
  // The database text goes as typed: blanks are not trimmed away here (what
  // the server makes of them is its own affair).
  driver_.Fill(" " + db_->Name() + " ", "APPL", "", "1", "2");
  driver_.Execute();
  EXPECT_EQ(driver_.form->IBDatabase1.DatabaseName, " " + db_->Name() + " ");
}

TEST_F(ExecuteCommand, DialectOneDatabase) {
  db_ = TestDatabase::Embedded(1);
  GivenCards({Card(7, 1), Card(8, 1)});
  EXPECT_EQ(Run("7", "9"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"),
            (std::vector<std::optional<std::int64_t>>{Card(9, 1), Card(8, 1)}));
}

TEST_F(ExecuteCommand, TwoRunsInARowEachOnAFreshAttachment) {
  GivenCards({Card(1, 1), Card(2, 2)});
  EXPECT_EQ(Run("1", "3"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectNothingLeftOpen();
  EXPECT_EQ(Run("2", "1"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectNothingLeftOpen();
  ExpectCards({Card(3, 1), Card(1, 2)});
}

// Bad input shows one notice and never reaches the database.
TEST_F(ExecuteCommand, BadInputStopsBeforeTheDatabase) {
  driver_.Fill("/no/such/dir/cards.fdb", "APPL", "", "", "");
  EXPECT_EQ(driver_.Execute(), Notices{FormDriver::Error("Не указан старый код карт!")});
  driver_.Fill("", "", "", "1", "2");
  EXPECT_EQ(driver_.Execute(), Notices{FormDriver::Error("Не указана спецификация базы данных!")});
  driver_.Fill("/no/such/dir/cards.fdb", "APPL", "", "7 ", "2");
  EXPECT_EQ(driver_.Execute(), Notices{FormDriver::Error("Неверно указан старый код карт!")});
  EXPECT_FALSE(driver_.form->IBDatabase1.Connected());
}

// The credentials lines of the connection follow the boxes before every
// connect; an empty password box sends no password at all.
TEST_F(ExecuteCommand, ConnectWritesTheCredentialsLines) {
  GivenCards({});
  using Lines = std::vector<std::string>;
  const auto& params = driver_.form->IBDatabase1.Params;
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=APPL"}));

  driver_.Fill(db_->Name(), "OPERATOR", "secret", "1", "2");
  driver_.Execute();
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=OPERATOR", "password=secret"}));

  driver_.Fill(db_->Name(), "Оператор", "", "1", "2");
  driver_.Execute();
  EXPECT_EQ(params.Lines(), (Lines{"lc_ctype=WIN1251", "user_name=" + W1251("Оператор")}));
}

// A user name with a character that WIN1251 lacks is not sent with a
// substitute: the connect is refused.
TEST_F(ExecuteCommand, CredentialsOutsideWin1251RefuseTheConnect) {
  GivenCards({Card(1, 1)});
  driver_.Fill(db_->Name(), "APPL日", "", "1", "2");
  EXPECT_EQ(driver_.Execute(), Notices{FormDriver::Error("Не могу подключиться к базе данных!")});
  driver_.Fill(db_->Name(), "APPL", "pass日", "1", "2");
  EXPECT_EQ(driver_.Execute(), Notices{FormDriver::Error("Не могу подключиться к базе данных!")});
  ExpectCards({Card(1, 1)});
}

// Logins and other users need the server.
class ExecuteCommandOnServer : public ExecuteCommand {
 protected:
  void SetUp() override { db_ = TestDatabase::On(Engine::Server); }

  Notices RunAs(const std::string& password, const std::string& old_code,
                const std::string& new_code) {
    driver_.Fill(db_->Name(), db_->User(), password, old_code, new_code);
    return driver_.Execute();
  }
};

TEST_F(ExecuteCommandOnServer, WrongPasswordTouchesNothing) {
  GivenCards({Card(1, 1)});
  EXPECT_EQ(RunAs(db_->Password() + "x", "1", "2"),
            Notices{FormDriver::Error("Не могу подключиться к базе данных!")});
  ExpectCards({Card(1, 1)});
  EXPECT_EQ(RunAs(db_->Password(), "1", "2"), Notices{FormDriver::Info("Изменены коды 1 карт.")});
  ExpectCards({Card(2, 1)});
}

// A login that may read the cards but not change them: the statement is
// refused, so every card is counted as not changed and none is.
TEST_F(ExecuteCommandOnServer, StatementRefusedWithoutTheRightToUpdate) {
  GivenCards({Card(1, 1), Card(2, 1), Card(1, 2), Card(1, 3)});
  db_->Execute("REVOKE UPDATE ON CARDS FROM PUBLIC");
  EXPECT_EQ(RunAs(db_->Password(), "1", "2"),
            Notices{FormDriver::Info("Изменены коды 0 карт.\nНе изменены коды 3 карт: они заняты "
                                     "или отклонены базой данных.")});
  ExpectCards({Card(1, 1), Card(2, 1), Card(1, 2), Card(1, 3)});
  ExpectNothingLeftOpen();
}

// A card locked by another user is skipped at once; the rest are rewritten.
TEST_F(ExecuteCommandOnServer, CardLockedByAnotherUserIsSkipped) {
  GivenCards({Card(1, 1), Card(1, 2), Card(1, 3)});
  TIBTransaction other;
  other.SetDefaultDatabase(&db_->Connection());
  other.Params = {"read_committed", "rec_version", "nowait"};
  TIBQuery lock;
  lock.SetDatabase(&db_->Connection());
  lock.SetTransaction(&other);
  other.StartTransaction();
  lock.SQL = {"UPDATE CARDS SET HOLDER = HOLDER WHERE ID = 2"};
  lock.ExecSQL();

  // Were the command to wait for the lock, the other user lets it go after
  // five seconds, and the clock shows the wait.
  ReleaseAfter release(std::chrono::seconds(5), [&] { other.Commit(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAs(db_->Password(), "1", "2"),
            Notices{FormDriver::Info("Изменены коды 2 карт.\nНе изменены коды 1 карт: они заняты "
                                     "или отклонены базой данных.")});
  const auto took = std::chrono::steady_clock::now() - start;
  release.Cancel();
  EXPECT_LT(took, std::chrono::seconds(3)) << "the command waited for the locked card";
  if (!release.Fired()) other.Commit();
  ExpectCards({Card(2, 1), Card(1, 2), Card(2, 3)});
}

}  // namespace
