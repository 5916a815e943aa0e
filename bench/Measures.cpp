/*
 * Times pieces of work and takes per-card costs out of them. Seconds is the base: Best repeats it,
 * the two reads wrap their work in it, and MeasureWalk subtracts two of its results to leave the
 * walk alone. TransactionGap works beside a measurement instead, polling the server from its own
 * thread until Stop joins it. A run that fails its check ends the process, so no figure from it
 * reaches a table.
 */
#include "bench/Measures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/Floors.h"
#include "db/DatabaseComponents.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/SqlDescriptor.h"
#include "recode/CardNumber.h"

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the minimum rather than a mean, because other load on the machine can only add time. With
// no runs the result stays 1e300.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
  return best;
}

void ExpectChanged(const char* what, std::int64_t changed, int expected) {
  if (changed == expected) return;
  std::fprintf(stderr, "%s changed %lld cards, not %d\n", what, static_cast<long long>(changed),
               expected);
  std::exit(1);
}

ReadFigures ProgramRead(const BenchTarget& target, std::uint32_t old_code) {
  ReadFigures figures;
  // The timed span covers the components' construction, the attach, the read, the detach and the
  // destruction, which makes it comparable with a whole isql process.
  figures.seconds = Seconds([&] {
    TIBDatabase IBDatabase1;
    TIBTransaction tranRead, tranWrite;
    TIBQuery qryRead, qryWrite;
    SetUpDatabaseComponents(IBDatabase1, tranRead, tranWrite, qryRead, qryWrite);
    IBDatabase1.DatabaseName = target.name;
    IBDatabase1.Params.SetValue("user_name", "SYSDBA");
    IBDatabase1.Params.SetValue("password", target.sysdba_password);
    IBDatabase1.SetConnected(true);
    tranRead.StartTransaction();
    qryRead.ParamByName("LOWEST")->SetAsInteger(ComposeCardNumber(old_code, 0));
    // 0 and 0xFFFF are the ends of the range, so the query spans all 65,536 numbers from the
    // code's lowest to its highest.
    qryRead.ParamByName("HIGHEST")->SetAsInteger(ComposeCardNumber(old_code, 0xFFFF));
    qryRead.SetActive(true);
    // Fetches to the end first, so that the row count and buffer sizes below describe the full
    // result. They are read while the query is still open.
    qryRead.FetchAll();
    figures.rows = qryRead.RecordCount();
    figures.buffer_bytes = qryRead.Rows().AllocatedBytes();
    figures.raw_bytes = qryRead.Rows().RawRowSize() * static_cast<std::size_t>(figures.rows);
    qryRead.SetActive(false);
    tranRead.Commit();
    IBDatabase1.SetConnected(false);
  });
  return figures;
}

double IsqlRead(const BenchTarget& target, std::uint32_t old_code) {
  const std::string script = "/tmp/cardrecode-bench-read.sql";
  if (FILE* file = std::fopen(script.c_str(), "w")) {
    // isql runs a statement only once it meets the terminator, which CardRangeRead's text is given
    // here.
    std::fputs((CardRangeRead(old_code) + ";\n").c_str(), file);
    std::fclose(file);
  }
  // isql takes the password from the environment, not from its command line.
  ::setenv("ISC_USER", "SYSDBA", 1);
  ::setenv("ISC_PASSWORD", target.sysdba_password.c_str(), 1);
  const std::string command =
      "isql-fb -q -ch WIN1251 '" + target.name + "' -i " + script + " -o /dev/null";
  // Only the command is timed, with the script and the environment ready beforehand; starting the
  // shell and isql is part of the figure.
  return Seconds([&] {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "isql-fb failed\n");
      std::exit(1);
    }
  });
}

void TransactionGap::Watch(const BenchTarget& target) {
  const auto library = ClientLibrary::Default();
  AttachmentHandle attachment(library);
  attachment.Attach(target.name, SysdbaParams(target));
  StatementHandle statement(library);
  statement.Allocate(attachment);
  // Read-only and read-committed: started as committed, the probe's own
  // transaction is never the oldest active one.
  const std::string tpb = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                           isc_tpb_rec_version, isc_tpb_nowait};
  SqlDescriptor out(1);
  ISC_INT64 gap = 0;
  ISC_SHORT null = 0;
  bool prepared = false;
  while (!done_) {
    // A new transaction for each probe: Firebird keeps its monitoring tables stable within a
    // transaction, so a reused one would return the first gap again and again.
    TransactionHandle transaction(library);
    transaction.Start(attachment, tpb);
    // Preparing needs a started transaction, so it waits for the first pass; later passes reuse
    // the statement.
    if (!prepared) {
      statement.Prepare(transaction,
                        "SELECT CAST(MON$NEXT_TRANSACTION - MON$OLDEST_ACTIVE AS BIGINT) "
                        "FROM MON$DATABASE",
                        3, out);
      out[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&gap);
      out[0].sqlind = &null;
      prepared = true;
    }
    statement.Execute(transaction);
    // Written by this thread only and read by Stop after the join, so it needs no lock. Gaps of 5,
    // 40 and 12 leave 40.
    if (statement.Fetch(out)) widest_ = std::max<std::int64_t>(widest_, gap);
    statement.Close();
    transaction.Commit();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  statement.Drop();
  attachment.Detach();
}

std::uint16_t ServerPort(const BenchTarget& target) {
  // The name is cut at its first colon before the slash is sought, so slashes in the path do not
  // count: "host/3051:/data/b.fdb" gives 3051, "host:/data/b.fdb" gives 3050.
  const std::string server = target.name.substr(0, target.name.find(':'));
  const auto slash = server.find('/');
  return static_cast<std::uint16_t>(
      slash == std::string::npos ? 3050 : std::stoi(server.substr(slash + 1)));
}
std::string ServerPath(const BenchTarget& target) {
  return target.name.substr(target.name.find(':') + 1);
}

Walk MeasureWalk(const std::function<void()>& make_database, DelayLink* link,
                 const std::function<void(const BenchCards&)>& run, const BenchCards& cards,
                 int runs) {
  BenchCards none = cards;
  none.old_code = 2;  // no card has it
  // The run's own check then expects zero changed cards.
  none.matching = 0;
  Walk best;
  for (int i = 0; i < runs; ++i) {
    make_database();
    std::int64_t trips = link ? link->RoundTrips() : 0;
    const double with_cards = Seconds([&] { run(cards); });
    const std::int64_t trips_with = (link ? link->RoundTrips() : 0) - trips;
    trips = link ? link->RoundTrips() : 0;
    const double without = Seconds([&] { run(none); });
    const std::int64_t trips_without = (link ? link->RoundTrips() : 0) - trips;
    // With 1000 cards, 1200 ms with them and 200 ms without give 1 ms per card. cards.matching
    // must not be zero.
    const double ms = (with_cards - without) * 1000 / cards.matching;
    if (ms < best.ms) best = {ms, static_cast<double>(trips_with - trips_without) / cards.matching};
  }
  return best;
}
