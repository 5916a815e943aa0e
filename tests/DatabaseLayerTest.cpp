// The database components against the embedded Firebird engine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Win1251.h"
#include "platform/ibx/IBError.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Runs the database, transaction and query components against throwaway card databases and checks
// what they report, raise and let go of. The DatabaseLayer tests share a fixture that wires one
// connection to a read-only transaction, a writing one and a query; a test opens the connection,
// gives the query a transaction, starts it, sets the SQL and then runs it. Results are often
// checked through the test database's own access, which sees only what was committed. The
// CutDuringAClose tests build their own connections and call Cut from a second thread while the
// first one closes.
class DatabaseLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Embedded();
    // Only configured here, not opened: a test may still change DatabaseName before it attaches.
    database_.DatabaseName = db_->Name();
    database_.Params = {"lc_ctype=WIN1251", "user_name=SYSDBA"};
    read_.SetDefaultDatabase(&database_);
    // The "read" entry is what makes the server refuse writes in this transaction; write_ has the
    // same isolation without it.
    read_.Params = {"read", "read_committed", "rec_version", "nowait"};
    write_.SetDefaultDatabase(&database_);
    write_.Params = {"read_committed", "rec_version", "nowait"};
    // No transaction is set here, so each test must give the query read_ or write_ before running
    // it.
    query_.SetDatabase(&database_);
  }

  // Declared first and so destroyed last: the query, the transactions and the connection are gone
  // before the database they use.
  std::unique_ptr<TestDatabase> db_;
  TIBDatabase database_;
  TIBTransaction read_;
  TIBTransaction write_;
  TIBQuery query_;
};

// Asking for the state the connection is already in must neither throw nor change it, in both
// directions.
TEST_F(DatabaseLayer, ConnectedFollowsTheAttachmentAndRepeatsHarmlessly) {
  EXPECT_FALSE(database_.Connected());
  database_.SetConnected(true);
  database_.SetConnected(true);
  EXPECT_TRUE(database_.Connected());
  EXPECT_EQ(database_.DBSQLDialect(), 3);
  database_.SetConnected(false);
  database_.SetConnected(false);
  EXPECT_FALSE(database_.Connected());
}

TEST_F(DatabaseLayer, MissingFileCarriesTheServersErrorAndCodes) {
  database_.DatabaseName = db_->Name() + ".missing";
  try {
    database_.SetConnected(true);
    // FAIL returns from the test, so the checks after the try block run only when the attach
    // threw.
    FAIL() << "attached to a missing file";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.IBErrorCode(), isc_io_error);
    EXPECT_EQ(e.SQLCode(), -902);
    EXPECT_NE(e.Message().find(".missing"), std::string::npos) << e.Message();
  }
  // A failed attach must leave the component disconnected, not half open.
  EXPECT_FALSE(database_.Connected());
}

// The refused update does not end the transaction. It is still active afterwards, so a second
// start throws; Rollback ends it, and a Commit with nothing active throws too.
TEST_F(DatabaseLayer, ReadTransactionRefusesAnUpdate) {
  db_->CreateCardTable();
  db_->InsertCards({Card(1, 1)});
  database_.Open();
  query_.SetTransaction(&read_);
  read_.StartTransaction();
  query_.SQL = {"UPDATE CARDS SET CARD_NUM = 2"};
  try {
    query_.ExecSQL();
    FAIL() << "a read-only transaction wrote";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.IBErrorCode(), isc_read_only_trans);
  }
  EXPECT_THROW(read_.StartTransaction(), EIBClientError) << "already active";
  read_.Rollback();
  EXPECT_FALSE(read_.InTransaction());
  EXPECT_THROW(read_.Commit(), EIBClientError);
}

// The literals are card numbers, code * 65536 + serial: 65537 is Card(1, 1), held by one row, and
// 65538 is Card(1, 2), held by two. The cases run in order on the same table, so the DELETE must
// stay after the updates that count its rows. A SELECT run through ExecSQL changes nothing and
// counts 0.
TEST_F(DatabaseLayer, RowsAffectedCountsTheRowsAStatementChanged) {
  db_->CreateCardTable();
  db_->InsertCards({Card(1, 1), Card(1, 2), Card(1, 2)});
  database_.Open();
  query_.SetTransaction(&write_);
  struct Case {
    const char* sql;
    int rows;
  } cases[] = {
      {"UPDATE CARDS SET HOLDER = 'x' WHERE CARD_NUM = 0", 0},
      {"UPDATE CARDS SET HOLDER = 'x' WHERE CARD_NUM = 65537", 1},
      {"UPDATE CARDS SET HOLDER = 'x' WHERE CARD_NUM = 65538", 2},
      {"DELETE FROM CARDS WHERE CARD_NUM = 65538", 2},
      {"INSERT INTO CARDS (ID, CARD_NUM) VALUES (9, 9)", 1},
      {"SELECT * FROM CARDS", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Each case gets a transaction of its own; the commit lets the next case start the same
    // component again.
    write_.StartTransaction();
    query_.SQL = {c.sql};
    query_.ExecSQL();
    EXPECT_EQ(query_.RowsAffected(), c.rows);
    write_.Commit();
  }
}

// 131073 is 2 * 65536 + 1, that is Card(2, 1). The insert is never committed by the test, so
// seeing it through db_ proves that the disconnect committed rather than rolled back.
TEST_F(DatabaseLayer, DisconnectClosesQueriesAndCommitsTransactions) {
  db_->CreateCardTable();
  db_->InsertCards({Card(1, 1)});
  database_.Open();
  TIBQuery writer;
  writer.SetDatabase(&database_);
  writer.SetTransaction(&write_);
  write_.StartTransaction();
  writer.SQL = {"INSERT INTO CARDS (ID, CARD_NUM) VALUES (2, 131073)"};
  writer.ExecSQL();
  query_.SetTransaction(&read_);
  query_.SQL = {"SELECT * FROM CARDS"};
  read_.StartTransaction();
  query_.Open();

  // Closed with a cursor open and two transactions active; the components have to end these
  // themselves, before the attachment goes.
  database_.SetConnected(false);
  EXPECT_FALSE(query_.Active());
  EXPECT_FALSE(read_.InTransaction());
  EXPECT_FALSE(write_.InTransaction());
  EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID"),
            (std::vector<std::optional<std::int64_t>>{Card(1, 1), Card(2, 1)}));

  // The same components work again on a fresh attachment.
  database_.SetConnected(true);
  // Only the transaction and the cursor are started again: the query kept its SQL and its
  // transaction across the disconnect.
  read_.StartTransaction();
  query_.Open();
  query_.FetchAll();
  EXPECT_EQ(query_.RecordCount(), 2);
}

// Nothing is closed or committed by hand. At the end of the inner block the query goes first, then
// the transaction, then the database, the reverse of their declaration, and the row with 5 must
// still have been committed.
TEST_F(DatabaseLayer, DestroyingOpenComponentsCommitsAndDoesNotThrow) {
  db_->CreateCardTable();
  {
    TIBDatabase database;
    database.DatabaseName = db_->Name();
    database.Params = {"user_name=SYSDBA"};
    TIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    TIBQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    database.Open();
    transaction.StartTransaction();
    query.SQL = {"INSERT INTO CARDS (ID, CARD_NUM) VALUES (1, 5)"};
    query.ExecSQL();
  }
  EXPECT_EQ(db_->Integers("SELECT CARD_NUM FROM CARDS"),
            (std::vector<std::optional<std::int64_t>>{5}));
}

TEST_F(DatabaseLayer, EmptyResultIsAtEofAtOnce) {
  db_->CreateCardTable();
  database_.Open();
  query_.SetTransaction(&read_);
  read_.StartTransaction();
  // Two entries make one statement, so the lines must be joined with something that separates the
  // words.
  query_.SQL = {"SELECT * FROM CARDS", "ORDER BY CARD_NUM"};
  query_.Open();
  EXPECT_TRUE(query_.Eof());
  query_.FetchAll();
  EXPECT_EQ(query_.RecordCount(), 0);
  EXPECT_THROW(query_.FieldByName("CARD_NUM")->AsInteger(), EIBClientError) << "no current row";
}

// Sorting by B descending fixes which row comes first: 3000000000, then -5. The second Next
// therefore steps past the last row and sets Eof.
TEST_F(DatabaseLayer, FieldReadingRules) {
  db_->Execute(
      {"CREATE TABLE T (I INTEGER, B BIGINT, N NUMERIC(9,2), S VARCHAR(10), D DOUBLE PRECISION)",
       "INSERT INTO T VALUES (NULL, 3000000000, 12.50, '12', -2.5)",
       "INSERT INTO T VALUES (-7, -5, -12.49, NULL, NULL)"});
  database_.Open();
  query_.SetTransaction(&read_);
  read_.StartTransaction();
  query_.SQL = {"SELECT * FROM T ORDER BY B DESC"};
  query_.Open();

  // Asked for in lower case: field names are matched without regard to case.
  EXPECT_TRUE(query_.FieldByName("i")->IsNull());
  EXPECT_EQ(query_.FieldByName("I")->AsInteger(), 0) << "NULL reads 0";
  EXPECT_EQ(query_.FieldByName("B")->AsInt64(), 3000000000);
  // 3000000000 is above 2147483647, so the narrow read throws instead of wrapping round.
  EXPECT_THROW(query_.FieldByName("B")->AsInteger(), EIBClientError) << "outside 32 bits";
  EXPECT_EQ(query_.FieldByName("N")->AsString(), "12.50");
  // Halves round away from zero: 12.50 gives 13 and, below, -2.5 gives -3, where rounding to even
  // would give 12 and -2. -12.49 is nearer to -12.
  EXPECT_EQ(query_.FieldByName("N")->AsInteger(), 13);
  EXPECT_THROW(query_.FieldByName("S")->AsInteger(), EIBClientError) << "text is not a number";
  EXPECT_EQ(query_.FieldByName("D")->AsInteger(), -3);
  EXPECT_THROW(query_.FieldByName("NOPE"), EIBClientError);
  // FindField is the way to ask about a column that may be absent; FieldByName throws for the same
  // name.
  EXPECT_EQ(query_.FindField("NOPE"), nullptr);

  query_.Next();
  EXPECT_FALSE(query_.Eof());
  EXPECT_EQ(query_.FieldByName("I")->AsInteger(), -7);
  EXPECT_EQ(query_.FieldByName("N")->AsString(), "-12.49");
  EXPECT_EQ(query_.FieldByName("N")->AsInteger(), -12);
  EXPECT_TRUE(query_.FieldByName("S")->IsNull());
  query_.Next();
  EXPECT_TRUE(query_.Eof());
}

// A card table of a real site carries many more columns than CARD_NUM; the
// read holds every one of them, whatever its type, NULLs included.
TEST_F(DatabaseLayer, FetchAllHoldsEveryColumnTypeOfEveryRow) {
  db_->Execute({
      "CREATE TABLE WIDE (ID INTEGER NOT NULL, SM SMALLINT, BI BIGINT, N92 NUMERIC(9,2), "
      "N184 NUMERIC(18,4), D41 DECIMAL(4,1), FL FLOAT, DP DOUBLE PRECISION, CH CHAR(6), "
      "VC VARCHAR(30), DT DATE, TM TIME, TS TIMESTAMP, BO BOOLEAN, TXT BLOB SUB_TYPE TEXT, "
      "BIN BLOB SUB_TYPE BINARY)",
      // The connection speaks WIN1251, so the statement's text is WIN1251 too.
      W1251("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2500) DO BEGIN "
            "IF (MOD(I, 7) = 3) THEN INSERT INTO WIDE (ID) VALUES (:I); ELSE "
            "INSERT INTO WIDE VALUES (:I, :I - 1000, :I * 1000000000, :I * 0.25, -:I * 0.125, 1.5, "
            "0.5, "
            ":I + 0.25, 'c' || :I, 'Владелец ' || :I, DATE '2020-01-01' + :I, TIME '10:20:30', "
            "TIMESTAMP '2021-02-03 04:05:06', MOD(:I, 2) = 0, 'text ' || :I, 'bin'); I = I + 1; "
            "END END"),
  });
  database_.Open();
  query_.SetTransaction(&read_);
  // The buffer grows by this many rows at a time, which the size check after FetchAll relies on.
  query_.BufferChunks = 1000;
  read_.StartTransaction();
  query_.SQL = {"SELECT * FROM WIDE ORDER BY ID"};
  query_.Open();
  query_.FetchAll();
  EXPECT_EQ(query_.RecordCount(), 2500);
  EXPECT_EQ(query_.RecNo(), 1) << "FetchAll stays on the current row";
  // 2500 rows at 1000 to a chunk need three chunks, so room for 3000 records is held, the last
  // chunk half used.
  EXPECT_EQ(query_.Rows().AllocatedBytes(), 3 * 1000 * query_.Rows().RecordSize());

  int rows = 0;
  for (; !query_.Eof(); query_.Next(), ++rows) {
    const int i = query_.FieldByName("ID")->AsInteger();
    ASSERT_EQ(i, rows);
    // Rows 3, 10, 17 and so on were inserted with an ID alone, so their other columns are NULL.
    if (i % 7 == 3) {
      for (const char* name : {"SM", "BI", "N92", "VC", "DT", "TS", "BO", "TXT"})
        ASSERT_TRUE(query_.FieldByName(name)->IsNull()) << name << " row " << i;
      continue;
    }
    ASSERT_EQ(query_.FieldByName("SM")->AsInteger(), i - 1000);
    // Widened before multiplying: from row 3 on the product no longer fits 32 bits.
    ASSERT_EQ(query_.FieldByName("BI")->AsInt64(), std::int64_t{i} * 1000000000);
    ASSERT_DOUBLE_EQ(query_.FieldByName("N92")->AsFloat(), i * 0.25);
    ASSERT_DOUBLE_EQ(query_.FieldByName("N184")->AsFloat(), -i * 0.125);
    ASSERT_EQ(query_.FieldByName("D41")->AsString(), "1.5");
    ASSERT_EQ(query_.FieldByName("FL")->AsFloat(), 0.5);
    ASSERT_EQ(query_.FieldByName("DP")->AsFloat(), i + 0.25);
    ASSERT_EQ(query_.FieldByName("CH")->AsString().substr(0, 1), "c");
    // CHAR(6) comes back padded with blanks to its full length; the longest value, c2499, has five
    // characters.
    ASSERT_EQ(query_.FieldByName("CH")->AsString().size(), 6u);
    ASSERT_EQ(query_.FieldByName("VC")->AsString(), W1251("Владелец ") + std::to_string(i));
    ASSERT_EQ(query_.FieldByName("TM")->AsString(), "10:20:30.0000");
    ASSERT_EQ(query_.FieldByName("TS")->AsString(), "2021-02-03 04:05:06.0000");
    ASSERT_EQ(query_.FieldByName("BO")->AsString(), i % 2 == 0 ? "True" : "False");
    ASSERT_FALSE(query_.FieldByName("TXT")->IsNull());
    if (i == 0) {
      ASSERT_EQ(query_.FieldByName("DT")->AsString(), "2020-01-01");
    }
    // Day 60 after 1 January 2020 crosses a leap February: 31 + 29 = 60, hence 1 March. Row 60 is
    // not one of the NULL rows, as 60 mod 7 is 4.
    if (i == 60) {
      ASSERT_EQ(query_.FieldByName("DT")->AsString(), "2020-03-01");
    }
  }
  EXPECT_EQ(rows, 2500);
  // Close gives the row memory back at once, without waiting for the query to be destroyed.
  query_.Close();
  EXPECT_EQ(query_.Rows().AllocatedBytes(), 0u);
}

// A result of several megabytes goes on into slabs of huge pages; every row
// must still read back whole and in order.
TEST_F(DatabaseLayer, LargeResultReadsBackWhole) {
  db_->Execute({"CREATE TABLE BIG (ID INTEGER NOT NULL, PAD CHAR(1000), TAIL VARCHAR(20))",
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 6000) DO BEGIN "
                "INSERT INTO BIG VALUES (:I, 'p' || :I, 't' || :I); I = I + 1; END END"});
  database_.Open();
  query_.SetTransaction(&read_);
  read_.StartTransaction();
  query_.SQL = {"SELECT * FROM BIG ORDER BY ID"};
  query_.Open();
  query_.FetchAll();
  ASSERT_EQ(query_.RecordCount(), 6000);
  const std::size_t raw = query_.Rows().RawRowSize() * 6000;
  // Guards the test itself: 6000 rows of over 1000 bytes come to about 6 MB, above the 4 MiB
  // wanted here. A smaller table would no longer exercise a large result.
  EXPECT_GT(raw, std::size_t{4} << 20);
  EXPECT_GE(query_.Rows().AllocatedBytes(), query_.Rows().RecordSize() * 6000);
  // Storage may exceed the raw rows by at most half, which bounds the room lost to unfilled slabs.
  EXPECT_LE(query_.Rows().AllocatedBytes(), raw * 3 / 2);
  for (int i = 0; !query_.Eof(); query_.Next(), ++i) {
    ASSERT_EQ(query_.FieldByName("ID")->AsInteger(), i);
    const std::string pad = query_.FieldByName("PAD")->AsString();
    ASSERT_EQ(pad.size(), 1000u);
    // PAD is filled with blanks up to 1000 characters, so the text before the first blank is the
    // value inserted.
    ASSERT_EQ(pad.substr(0, pad.find(' ')), "p" + std::to_string(i));
    ASSERT_EQ(query_.FieldByName("TAIL")->AsString(), "t" + std::to_string(i));
  }
}

TEST_F(DatabaseLayer, DialectOneDatabaseRunsStatementsInDialectOne) {
  // A second database, created in dialect 1. The connection is pointed at it before opening, and
  // its statements must then follow the database's dialect rather than the usual 3.
  auto old_db = TestDatabase::Embedded(1);
  database_.DatabaseName = old_db->Name();
  database_.Open();
  EXPECT_EQ(database_.DBSQLDialect(), 1);
  EXPECT_EQ(database_.StatementDialect(), 1);
  query_.SetTransaction(&read_);
  read_.StartTransaction();
  // Double quotes delimit a string only in dialect 1.
  query_.SQL = {"SELECT \"text\" AS T FROM RDB$DATABASE"};
  query_.Open();
  EXPECT_EQ(query_.FieldByName("T")->AsString(), "text");
}

}  // namespace

namespace {

// A cut asked from another thread at every moment of a close, over and
// over (raises and aborts in turn, as the silent-server watch asks them):
// the cut never reaches the client while a detach frees the connection's
// record, which its cancel reads without a lock, and nothing crashes or
// is reported under the sanitizers. On the embedded engine and on the
// server.
class CutDuringAClose : public OnBothEngines {};

TEST_P(CutDuringAClose, NeverMeetsTheDetach) {
  for (int round = 0; round < 300; ++round) {
    // A fresh connection each round, since a close can be raced only once per attachment.
    const std::unique_ptr<TIBDatabase> opened = db_->NewConnection();
    TIBDatabase& connection = *opened;
    // A transaction for the close to end before its detach.
    TIBTransaction transaction;
    transaction.SetDefaultDatabase(&connection);
    transaction.StartTransaction();
    std::atomic<bool> closed{false};
    std::atomic<int> cuts{0};
    std::thread cutter([&] {
      // Even turns raise and odd turns abort. Only the cuts for which Cut returned true are
      // counted.
      for (int n = 0; !closed; ++n)
        if (connection.Cut(n % 2 == 0 ? TIBDatabase::CutKind::Raise : TIBDatabase::CutKind::Abort))
          ++cuts;
    });
    // Every cut that reached the client came before the detach; the close
    // may meet one (the commit refused as cancelled, or the connection
    // gone) and still lets go of everything.
    while (cuts == 0 && round % 2 == 0) std::this_thread::yield();
    // Whether Close throws depends on where a cut lands, so both outcomes are accepted. Letting
    // the exception out would destroy a thread not yet joined, which terminates the program.
    try {
      connection.Close();
    } catch (const Exception&) {
    }
    // Must come before the join: the cutter loops until it sees this flag.
    closed = true;
    cutter.join();
    // Holds after a close that threw as well: connection and transaction are both let go.
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(transaction.InTransaction());
  }
}

// The same, made sure of: the client's face holds the detach until the
// test has asked for a hundred cuts during it, and counts any that reaches
// the client then. A cut waits for the detach, however long it takes.
TEST_P(CutDuringAClose, WaitsForTheDetach) {
  const char* face = CLIENT_FACE_WATCHING_DETACH;
  TIBDatabase connection(ClientLibrary::Load({face}));
  connection.DatabaseName = db_->Name();
  connection.Params = {"lc_ctype=WIN1251", "user_name=" + db_->User()};
  if (!db_->Password().empty()) connection.Params.Add("password=" + db_->Password());
  connection.Open();
  // The counters are plain ints inside the client's face, touched by more than one thread, hence
  // the atomic references.
  std::atomic_ref<int> tries(*FaceCounter(face, "client_face_cut_tries"));
  int* wait_for = FaceCounter(face, "client_face_cuts_to_wait_for");
  std::atomic_ref<int> reached(*FaceCounter(face, "client_face_cuts_during_detach"));
  // The counter outlives a single test, and this one runs once per engine, so only the difference
  // from here on counts.
  const int reached_before = reached.load();
  *wait_for = 100;
  std::atomic<bool> closed{false};
  std::thread cutter([&] {
    while (!closed) {
      // Counted before the call, so the ask is on record whatever Cut then does.
      tries.fetch_add(1);
      connection.Cut(TIBDatabase::CutKind::Raise);
      std::this_thread::yield();
    }
  });
  connection.Close();
  closed = true;
  cutter.join();
  *wait_for = 0;
  EXPECT_EQ(reached.load() - reached_before, 0) << "a cut reached the client during the detach";
  EXPECT_FALSE(connection.Connected());
}

// Without this the parameterized tests above would have no engine to run on.
INSTANTIATE_ON_BOTH_ENGINES(CutDuringAClose);

}  // namespace
