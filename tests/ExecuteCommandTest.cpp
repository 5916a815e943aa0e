// The Execute command end to end: a click on the window's button against a
// real database, checked by the notices and by the whole card table after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <tuple>

#include "platform/ibx/IBError.h"
#include "recode/BatchBlocks.h"
#include "recode/CardNumber.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

using Notices = std::vector<ShownNotice>;

// A card row as the fixture wrote it: ID, CARD_NUM, and the other columns.
std::vector<std::string> CardRow(int id, std::optional<std::int32_t> card_num) {
  return {std::to_string(id), card_num ? std::to_string(*card_num) : "<null>",
          "Holder " + std::to_string(id), "2020-01-01"};
}

constexpr char kTaken[] = "Новый номер уже есть у другой карты";
constexpr char kRefused[] = "Изменение отклонено базой данных";

// The notice of a command that moved `changed` cards and left one, `card`
// as people write it, for `reason`: the two lines of the count, the card
// by its reason, and the same in the box's details.
ShownNotice OneLeft(int changed, const std::string& reason, const std::string& card) {
  return FormDriver::Info("Изменены коды " + std::to_string(changed) +
                              " карт.\nНе изменены коды 1 карт: они заняты или отклонены базой "
                              "данных.\n\n" +
                              reason + " (1): " + card + ".",
                          reason + " (1):\n" + card + "\n");
}

// The command as the window runs it; what the walk itself does, on each
// engine and each walk, is in CardWalkTest.cpp and its neighbours. The
// window's walk takes batches of two cards, so that a batch ends inside the
// cards of every test.
class ExecuteCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Embedded();
    WalkOptions options;
    options.most_cards_per_batch = 2;
    driver_.form->SetWalkOptions(options);
  }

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

// A client with only what every client of the family exports, as an
// InterBase client: the same command, the same outcome, a refused card
// included.
TEST_F(ExecuteCommand, RewritesThroughAClientOfTheOlderFamily) {
  GivenCards({Card(1, 5), Card(2, 5), Card(1, 7)}, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver older(ClientLibrary::Load({CLIENT_FACE}));
  older.Fill(db_->Name(), "APPL", "", "1", "2");
  EXPECT_EQ(older.Execute(), Notices{OneLeft(1, kTaken, "1,00005")});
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
  EXPECT_EQ(older.Execute(), Notices{OneLeft(3, kTaken, "1,00002")});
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
  EXPECT_EQ(older.Execute(), Notices{OneLeft(2, kRefused, "1,00001")});
  EXPECT_EQ(*refused, 0);
  ExpectCards({Card(1, 1), Card(2, 2), Card(2, 3)});
  ExpectNothingLeftOpen(*older.form);
}

// On a Firebird server many cards go in one call to the server: the block,
// which moves each card in a transaction of its own and answers with each
// card's count. A server that refuses the block (as InterBase and Firebird
// before 2.5 do) gets the per-card transactions, with the same outcome.
TEST_F(ExecuteCommand, ManyCardsPerCallWhereTheServerRunsTheBlock) {
  GivenCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3)},
             "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  FormDriver face(ClientLibrary::Load({CLIENT_FACE}));
  int* calls = FaceCounter(CLIENT_FACE, "client_face_execute2_calls");
  int* refuses_blocks = FaceCounter(CLIENT_FACE, "client_face_refuses_blocks");
  struct Restore {
    int* setting;
    ~Restore() { *setting = 0; }
  } restore{refuses_blocks};
  for (const bool block : {true, false}) {
    SCOPED_TRACE(block ? "the block" : "the block refused");
    *refuses_blocks = block ? 0 : 1;
    const int before = *calls;
    face.Fill(db_->Name(), "APPL", "", block ? "1" : "2", block ? "2" : "1");
    EXPECT_EQ(face.Execute(), Notices{OneLeft(2, kTaken, block ? "1,00002" : "2,00002")});
    // One for the look for transaction triggers, then the batches: the
    // first of one card, the next of the three left.
    EXPECT_EQ(*calls - before, block ? 3 : 1) << "calls that moved cards and told their counts";
    ExpectNothingLeftOpen(*face.form);
  }
  // Back and forth, the one card that was in the way each time kept still.
  ExpectCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3)});
}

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
  EXPECT_EQ(wide.Execute(), Notices{OneLeft(1, kTaken, "1,00005")});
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

}  // namespace
