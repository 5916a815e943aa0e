// The card rewrite measured against its floors, on fresh and identical card
// databases: (a) the program from the click until the command returns, on
// the batch walk, and (a') the same program on the per-card transactions
// (a client without the execute that answers with a row, as where the
// server has no block); (b) and (e) the per-card floors on the client API
// (the statement text per card, and the statement prepared once), (f) the
// batch walk's floor (the program's largest batches), (c) one set-based UPDATE, and (d) the read of
// the card table by the program, by a lean fetch loop and by isql; the server's oldest active
// transaction during (a) and (a'); and with --link-delay-ms, the walks through a slow link, with
// (g) the program on a database with a transaction trigger, which it walks with a transaction per
// card.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "bench/BenchDatabase.h"
#include "bench/DelayLink.h"
#include "bench/Floors.h"
#include "db/DatabaseComponents.h"
#include "platform/Notice.h"
#include "platform/Win1251.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"
#include "platform/ibx/SqlDescriptor.h"
#include "recode/BatchBlocks.h"
#include "recode/CardNumber.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Best(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
  return best;
}

// A table's column: its title, and how a row shows in it. One list of
// them prints a table's header and each of its rows, so that the two stay
// in step.
template <typename Row>
struct Column {
  const char* title;
  std::function<std::string(const Row&)> cell;
};

template <typename Row>
void PrintHeader(const std::vector<Column<Row>>& columns) {
  std::printf("|");
  for (const Column<Row>& column : columns) std::printf(" %s |", column.title);
  std::printf("\n|");
  for (std::size_t i = 0; i < columns.size(); ++i) std::printf("---|");
  std::printf("\n");
  std::fflush(stdout);
}

template <typename Row>
void PrintRow(const std::vector<Column<Row>>& columns, const Row& row) {
  std::printf("|");
  for (const Column<Row>& column : columns) std::printf(" %s |", column.cell(row).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct Options {
  BenchCards cards;
  std::vector<std::pair<std::string, BenchTarget>> targets;  // label, target
  std::vector<bool> forced_writes = {true, false};
  int read_runs = 3;
  int rewrite_runs = 1;
  double link_delay_ms = 0;                  // > 0: also through a link with this delay each way
  std::vector<double> batch_link_delays_ms;  // the batch walk alone, through links of these
  std::vector<int> command_tables;           // the whole command on tables of these many cards
  std::vector<double> command_delays_ms;     // ... on loopback and through links of these
};

// A list of numbers as "1,2,3".
template <typename T>
std::vector<T> NumberList(const std::string& value) {
  std::vector<T> numbers;
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t comma = std::min(value.find(',', at), value.size());
    numbers.push_back(static_cast<T>(std::stod(value.substr(at, comma - at))));
    at = comma + 1;
  }
  return numbers;
}

[[noreturn]] void Usage() {
  std::fprintf(
      stderr,
      "usage: cardrecode_bench [--cards N] [--matching K] [--forced-writes on|off|both]\n"
      "                        [--read-runs R] [--rewrite-runs R] [--link-delay-ms D]\n"
      "                        [--batch-link-delays-ms D1,D2,...]\n"
      "                        [--command-tables N1,N2,... [--command-delays-ms D1,D2,...]]\n"
      "                        "
      "--target LABEL=DATABASE ...\n"
      "SYSDBA's password for server targets comes from CARDRECODE_BENCH_SYSDBA_PASSWORD.\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  const char* password = std::getenv("CARDRECODE_BENCH_SYSDBA_PASSWORD");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage();
    const std::string value = argv[++i];
    if (arg == "--cards") {
      options.cards.cards = std::stoi(value);
    } else if (arg == "--matching") {
      options.cards.matching = std::stoi(value);
    } else if (arg == "--read-runs") {
      options.read_runs = std::stoi(value);
    } else if (arg == "--rewrite-runs") {
      options.rewrite_runs = std::stoi(value);
    } else if (arg == "--link-delay-ms") {
      options.link_delay_ms = std::stod(value);
    } else if (arg == "--batch-link-delays-ms") {
      options.batch_link_delays_ms = NumberList<double>(value);
    } else if (arg == "--command-tables") {
      options.command_tables = NumberList<int>(value);
    } else if (arg == "--command-delays-ms") {
      options.command_delays_ms = NumberList<double>(value);
    } else if (arg == "--forced-writes") {
      options.forced_writes = value == "on"    ? std::vector<bool>{true}
                              : value == "off" ? std::vector<bool>{false}
                                               : std::vector<bool>{true, false};
    } else if (arg == "--target") {
      const auto eq = value.find('=');
      if (eq == std::string::npos) Usage();
      BenchTarget target{value.substr(eq + 1), ""};
      // A server target is host:path; a local path is opened by the embedded engine.
      if (target.name.find(':') != std::string::npos && password) target.sysdba_password = password;
      options.targets.emplace_back(value.substr(0, eq), target);
    } else {
      Usage();
    }
  }
  if (options.targets.empty() || options.cards.matching > 65536 ||
      options.cards.matching > options.cards.cards)
    Usage();
  return options;
}

// (a): the window's command, driven without a screen, from the click until
// the command has returned: the summary shown, the statements dropped and
// the attachment detached, as the floors end too.
double ProgramRewrite(const BenchTarget& target, const BenchCards& cards,
                      std::shared_ptr<ClientLibrary> library = ClientLibrary::Default()) {
  TForm1 form(std::move(library));
  std::string summary;
  const NoticeSink previous = SetNoticeSink([&](const Notice& notice) { summary = notice.text; });
  form.edDatabase->setText(QString::fromStdString(target.name));
  form.edUser->setText("SYSDBA");
  form.edPassword->setText(QString::fromStdString(target.sysdba_password));
  form.edOldCode->setText(QString::number(cards.old_code));
  form.edNewCode->setText(QString::number(cards.new_code));
  const auto start = Clock::now();
  form.butExecute->click();
  const auto end = Clock::now();
  SetNoticeSink(previous);
  const std::string expected =
      W1251("Изменены коды ") + std::to_string(cards.matching) + W1251(" карт.");
  if (summary != expected) {
    std::fprintf(stderr, "the program reported: %s\n", Win1251ToUtf8(summary).c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

// (a'): the real client without the execute that answers with a row, so
// that the program takes the per-card transactions, as on a server without
// the block.
std::shared_ptr<ClientLibrary> PerCardClient() {
  static const std::shared_ptr<ClientLibrary> client = [] {
    auto loaded = ClientLibrary::Load(ClientLibrary::DefaultNames());
    loaded->isc_dsql_execute2 = nullptr;
    return loaded;
  }();
  return client;
}

// How far the server's oldest active transaction falls behind its next one
// while something runs: the transactions whose garbage it must keep. Asked
// every 20 ms on an attachment of its own; the widest gap seen.
class TransactionGap {
 public:
  explicit TransactionGap(const BenchTarget& target) : thread_([this, target] { Watch(target); }) {}
  ~TransactionGap() { Stop(); }
  std::int64_t Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return widest_;
  }

 private:
  void Watch(const BenchTarget& target) {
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
      TransactionHandle transaction(library);
      transaction.Start(attachment, tpb);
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
      if (statement.Fetch(out)) widest_ = std::max<std::int64_t>(widest_, gap);
      statement.Close();
      transaction.Commit();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    statement.Drop();
    attachment.Detach();
  }

  std::atomic<bool> done_{false};
  std::int64_t widest_ = 0;
  std::thread thread_;
};

// A floor that did not do the whole job measured something else: the run fails.
void ExpectChanged(const char* what, std::int64_t changed, int expected) {
  if (changed == expected) return;
  std::fprintf(stderr, "%s changed %lld cards, not %d\n", what, static_cast<long long>(changed),
               expected);
  std::exit(1);
}

struct ReadFigures {
  double seconds = 0;
  std::size_t buffer_bytes = 0;
  std::size_t raw_bytes = 0;
  std::int64_t rows = 0;
};

// (d), the program's part: the read components as the window sets them up,
// reading the cards of the old code.
ReadFigures ProgramRead(const BenchTarget& target, std::uint32_t old_code) {
  ReadFigures figures;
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
    qryRead.ParamByName("HIGHEST")->SetAsInteger(ComposeCardNumber(old_code, 0xFFFF));
    qryRead.SetActive(true);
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
    std::fputs((CardRangeRead(old_code) + ";\n").c_str(), file);
    std::fclose(file);
  }
  // isql takes the password from the environment, not from its command line.
  ::setenv("ISC_USER", "SYSDBA", 1);
  ::setenv("ISC_PASSWORD", target.sysdba_password.c_str(), 1);
  const std::string command =
      "isql-fb -q -ch WIN1251 '" + target.name + "' -i " + script + " -o /dev/null";
  return Seconds([&] {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "isql-fb failed\n");
      std::exit(1);
    }
  });
}

// The port of a server target's "host/port:path", else Firebird's own,
// and its path on the server.
std::uint16_t ServerPort(const BenchTarget& target) {
  const std::string server = target.name.substr(0, target.name.find(':'));
  const auto slash = server.find('/');
  return static_cast<std::uint16_t>(
      slash == std::string::npos ? 3050 : std::stoi(server.substr(slash + 1)));
}
std::string ServerPath(const BenchTarget& target) {
  return target.name.substr(target.name.find(':') + 1);
}

// What a walk costs alone, per card: the run with the K cards of the old
// code less the same run with a code no card has (the attach, the read and
// the detach), over K; and its round trips per card likewise, counted by
// the link it runs through, if any.
struct Walk {
  double ms = 1e300;
  double round_trips = 0;
};

Walk MeasureWalk(const std::function<void()>& make_database, DelayLink* link,
                 const std::function<void(const BenchCards&)>& run, const BenchCards& cards,
                 int runs) {
  BenchCards none = cards;
  none.old_code = 2;  // no card has it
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
    const double ms = (with_cards - without) * 1000 / cards.matching;
    if (ms < best.ms) best = {ms, static_cast<double>(trips_with - trips_without) / cards.matching};
  }
  return best;
}

// A delay link to a server target, and the target as it is reached through it.
struct Linked {
  Linked(const BenchTarget& target, double delay_ms)
      : link(std::chrono::microseconds(static_cast<std::int64_t>(delay_ms * 1000)),
             ServerPort(target)),
        target{link.DatabaseName(ServerPath(target)), target.sysdba_password} {}
  DelayLink link;
  BenchTarget target;
};

// Through a link with a delay each way: the program on both walks, the
// per-card floors, the batch floor, and the program on a database with a
// transaction trigger; each the walk alone, per card.
struct LinkRow {
  std::string label;
  double delay_ms = 0;
  Walk a, a_per_card, b, e, f, g;
};

const std::vector<Column<LinkRow>> kLinkColumns = {
    {"target", [](const LinkRow& r) { return r.label; }},
    {"delay each way, ms", [](const LinkRow& r) { return Format("%.1f", r.delay_ms); }},
    {"(a) program, ms", [](const LinkRow& r) { return Format("%.2f", r.a.ms); }},
    {"(a') program, per-card transactions, ms",
     [](const LinkRow& r) { return Format("%.2f", r.a_per_card.ms); }},
    {"(b) floor, text per card, ms", [](const LinkRow& r) { return Format("%.2f", r.b.ms); }},
    {"(e) floor, prepared once, ms", [](const LinkRow& r) { return Format("%.2f", r.e.ms); }},
    {"(f) batch floor, ms", [](const LinkRow& r) { return Format("%.2f", r.f.ms); }},
    {"(g) program, database with a transaction trigger, ms",
     [](const LinkRow& r) { return Format("%.2f", r.g.ms); }},
    {"a/f", [](const LinkRow& r) { return Format("%.3f", r.a.ms / r.f.ms); }},
    {"a'/e", [](const LinkRow& r) { return Format("%.3f", r.a_per_card.ms / r.e.ms); }},
    {"e/a (times faster)", [](const LinkRow& r) { return Format("%.2f", r.e.ms / r.a.ms); }},
    {"b/e", [](const LinkRow& r) { return Format("%.3f", r.b.ms / r.e.ms); }},
    {"g/a'", [](const LinkRow& r) { return Format("%.3f", r.g.ms / r.a_per_card.ms); }},
    {"round trips: a", [](const LinkRow& r) { return Format("%.2f", r.a.round_trips); }},
    {"round trips: a'", [](const LinkRow& r) { return Format("%.2f", r.a_per_card.round_trips); }},
    {"round trips: b", [](const LinkRow& r) { return Format("%.2f", r.b.round_trips); }},
    {"round trips: e", [](const LinkRow& r) { return Format("%.2f", r.e.round_trips); }},
    {"round trips: f", [](const LinkRow& r) { return Format("%.2f", r.f.round_trips); }},
    {"round trips: g", [](const LinkRow& r) { return Format("%.2f", r.g.round_trips); }},
};

LinkRow LinkRewrites(const std::string& label, const BenchTarget& target, const BenchCards& cards,
                     double delay_ms, int runs) {
  Linked linked(target, delay_ms);
  const BenchTarget& through = linked.target;
  LinkRow row{label, delay_ms, {}, {}, {}, {}, {}, {}};
  const auto fresh = [&] { CreateBenchDatabase(target, cards, false); };
  const auto with_trigger = [&] {
    CreateBenchDatabase(target, cards, false);
    AddTransactionTrigger(target);
  };
  // The measurements take turns, run after run, so that a slow spell of
  // the machine does not fall on one of them alone.
  struct Measured {
    Walk* walk;
    std::function<void()> make;
    std::function<void(const BenchCards&)> run;
  };
  const Measured measured[] = {
      {&row.a, fresh, [&](const BenchCards& c) { ProgramRewrite(through, c); }},
      {&row.a_per_card, fresh,
       [&](const BenchCards& c) { ProgramRewrite(through, c, PerCardClient()); }},
      {&row.b, fresh,
       [&](const BenchCards& c) {
         ExpectChanged("(b) the per-card floor", PerCardFloor(through, c.old_code, c.new_code),
                       c.matching);
       }},
      {&row.e, fresh,
       [&](const BenchCards& c) {
         ExpectChanged("(e) the prepared-once floor",
                       PreparedOnceFloor(through, c.old_code, c.new_code), c.matching);
       }},
      {&row.f, fresh,
       [&](const BenchCards& c) {
         ExpectChanged("(f) the batch floor",
                       BatchFloor(through, c.old_code, c.new_code, kMostCardsPerBatch), c.matching);
       }},
      {&row.g, with_trigger, [&](const BenchCards& c) { ProgramRewrite(through, c); }},
  };
  for (int run = 0; run < runs; ++run)
    for (const Measured& m : measured) {
      const Walk walk = MeasureWalk(m.make, &linked.link, m.run, cards, 1);
      if (walk.ms < m.walk->ms) *m.walk = walk;
    }
  DropBenchDatabase(target);
  return row;
}

// The batch walk through a link of each delay, against its own time on
// loopback, with its round trips per card, beside the batch floor (f)
// through the same link; forced writes off, the best of the runs.
struct BatchLinkRow {
  std::string label;
  double delay_ms = 0;
  Walk a, a_loopback, f;
};

const std::vector<Column<BatchLinkRow>> kBatchLinkColumns = {
    {"target", [](const BatchLinkRow& r) { return r.label; }},
    {"delay each way, ms", [](const BatchLinkRow& r) { return Format("%.1f", r.delay_ms); }},
    {"(a) program through the link, ms",
     [](const BatchLinkRow& r) { return Format("%.3f", r.a.ms); }},
    {"(a) program on loopback, ms",
     [](const BatchLinkRow& r) { return Format("%.3f", r.a_loopback.ms); }},
    {"link/loopback",
     [](const BatchLinkRow& r) { return Format("%.2f", r.a.ms / r.a_loopback.ms); }},
    {"(f) batch floor through the link, ms",
     [](const BatchLinkRow& r) { return Format("%.3f", r.f.ms); }},
    {"a/f", [](const BatchLinkRow& r) { return Format("%.2f", r.a.ms / r.f.ms); }},
    {"round trips per card: a",
     [](const BatchLinkRow& r) { return Format("%.4f", r.a.round_trips); }},
    {"round trips per card: f",
     [](const BatchLinkRow& r) { return Format("%.4f", r.f.round_trips); }},
};

void BatchLinkTargets(const std::string& label, const BenchTarget& target, const BenchCards& cards,
                      const std::vector<double>& delays_ms, int runs) {
  const auto fresh = [&] { CreateBenchDatabase(target, cards, false); };
  const auto program = [](const BenchTarget& t) {
    return [&t](const BenchCards& c) { ProgramRewrite(t, c); };
  };
  const auto floor = [](const BenchTarget& t) {
    return [&t](const BenchCards& c) {
      ExpectChanged("(f) the batch floor",
                    BatchFloor(t, c.old_code, c.new_code, kMostCardsPerBatch), c.matching);
    };
  };
  const Walk loopback = MeasureWalk(fresh, nullptr, program(target), cards, runs);
  for (const double delay_ms : delays_ms) {
    Linked linked(target, delay_ms);
    BatchLinkRow row{label, delay_ms, {}, loopback, {}};
    row.a = MeasureWalk(fresh, &linked.link, program(linked.target), cards, runs);
    row.f = MeasureWalk(fresh, &linked.link, floor(linked.target), cards, runs);
    PrintRow(kBatchLinkColumns, row);
  }
  DropBenchDatabase(target);
}

// One run of the program's command in a process of its own (this program
// again, with --command-once), so that its peak memory is its own: the
// seconds from the click until the command returned, and the process's
// peak resident memory.
struct CommandRun {
  double seconds = 0;
  double peak_mb = 0;
};

CommandRun CommandInAProcess(const BenchTarget& target, const BenchCards& cards) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  const std::string old_code = std::to_string(cards.old_code);
  const std::string new_code = std::to_string(cards.new_code);
  const std::string matching = std::to_string(cards.matching);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("CARDRECODE_BENCH_SYSDBA_PASSWORD", target.sysdba_password.c_str(), 1);
    ::execl("/proc/self/exe", "cardrecode_bench", "--command-once", target.name.c_str(),
            old_code.c_str(), new_code.c_str(), matching.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    std::fprintf(stderr, "the command's own process failed\n");
    std::exit(1);
  }
  // Linux counts ru_maxrss in kilobytes.
  return {std::stod(answer), static_cast<double>(usage.ru_maxrss) / 1024};
}

// One measured row of the whole-command table: a table of N cards, on
// loopback or through a link, the program against the one-statement floor.
struct CommandRow {
  int cards = 0;
  double delay_ms = 0;
  CommandRun program{1e300, 0};
  double floor = 1e300;
  std::int64_t program_trips = 0;
  std::int64_t floor_trips = 0;
};

// The whole command, from the click until it returned (its attach to its
// detach, and the notice), on tables of N cards of which K are of the old
// code, on loopback and through links of each delay, against the floor of
// one statement: one range UPDATE of the K cards in one transaction, with
// its attach and detach, as a DBA would type it. Each table is made once;
// the program moves the K cards to the new code and the floor moves them
// back, in turns, the best of the runs. The round trips of each are
// counted by a link with no delay, in a run apart.
void WholeCommands(const std::string& label, const BenchTarget& target, const Options& options) {
  const std::vector<Column<CommandRow>> columns = {
      {"cards", [](const CommandRow& r) { return std::to_string(r.cards); }},
      {"delay each way, ms", [](const CommandRow& r) { return Format("%.1f", r.delay_ms); }},
      {"(a) program, s", [](const CommandRow& r) { return Format("%.3f", r.program.seconds); }},
      {"(c) one-statement floor, s", [](const CommandRow& r) { return Format("%.3f", r.floor); }},
      {"a/c", [](const CommandRow& r) { return Format("%.2f", r.program.seconds / r.floor); }},
      {"round trips: a", [](const CommandRow& r) { return std::to_string(r.program_trips); }},
      {"round trips: c", [](const CommandRow& r) { return std::to_string(r.floor_trips); }},
      {"peak memory of a, MB",
       [](const CommandRow& r) { return Format("%.1f", r.program.peak_mb); }},
  };
  std::printf(
      "\nThe whole command against one statement (%s; K = %d; forced writes off; best of "
      "%d)\n\n",
      label.c_str(), options.cards.matching, options.rewrite_runs);
  PrintHeader(columns);

  std::vector<double> delays = {0};
  delays.insert(delays.end(), options.command_delays_ms.begin(), options.command_delays_ms.end());
  std::vector<CommandRow> rows;
  for (const int n : options.command_tables) {
    BenchCards cards = options.cards;
    cards.cards = n;
    BenchCards back = cards;
    std::swap(back.old_code, back.new_code);
    CreateBenchDatabase(target, cards, false);
    const auto floor = [&](const BenchTarget& through) {
      return Seconds([&] {
        ExpectChanged("(c) the one-statement floor",
                      SetBasedUpdate(through, cards.old_code, cards.new_code), cards.matching);
      });
    };
    const auto floor_back = [&](const BenchTarget& through) {
      ExpectChanged("(c) the one-statement floor",
                    SetBasedUpdate(through, back.old_code, back.new_code), cards.matching);
    };
    // The round trips, through a link that holds nothing.
    std::int64_t program_trips = 0, floor_trips = 0;
    {
      DelayLink counter(std::chrono::microseconds(0), ServerPort(target));
      const BenchTarget counted{counter.DatabaseName(ServerPath(target)), target.sysdba_password};
      std::int64_t before = counter.RoundTrips();
      CommandInAProcess(counted, cards);
      program_trips = counter.RoundTrips() - before;
      floor_back(target);
      before = counter.RoundTrips();
      floor(counted);
      floor_trips = counter.RoundTrips() - before;
      floor_back(target);
    }
    for (const double delay_ms : delays) {
      std::optional<DelayLink> link;
      BenchTarget through = target;
      if (delay_ms > 0) {
        link.emplace(std::chrono::microseconds(static_cast<std::int64_t>(delay_ms * 1000)),
                     ServerPort(target));
        through = {link->DatabaseName(ServerPath(target)), target.sysdba_password};
      }
      CommandRow row;
      row.cards = n;
      row.delay_ms = delay_ms;
      row.program_trips = program_trips;
      row.floor_trips = floor_trips;
      for (int run = 0; run < options.rewrite_runs; ++run) {
        const CommandRun program = CommandInAProcess(through, cards);
        if (program.seconds < row.program.seconds) row.program = program;
        floor_back(target);
        row.floor = std::min(row.floor, floor(through));
        floor_back(target);
      }
      PrintRow(columns, row);
      rows.push_back(row);
    }
    DropBenchDatabase(target);
  }
  // The program's time and memory on the largest table against the
  // smallest, on loopback.
  const CommandRow* smallest = nullptr;
  const CommandRow* largest = nullptr;
  for (const CommandRow& row : rows) {
    if (row.delay_ms != 0) continue;
    if (!smallest || row.cards < smallest->cards) smallest = &row;
    if (!largest || row.cards > largest->cards) largest = &row;
  }
  if (smallest && largest && smallest != largest)
    std::printf(
        "\nOn loopback, %d cards against %d: the program's time %.2f times, its peak "
        "memory %+.1f MB\n",
        largest->cards, smallest->cards, largest->program.seconds / smallest->program.seconds,
        largest->program.peak_mb - smallest->program.peak_mb);
  std::fflush(stdout);
}

// A row of the main table: the rewrites on one target with forced writes
// on or off (dashes where only the reads were measured), and the reads.
struct MainRow {
  std::string label;
  bool forced = false;
  bool rewrites = false;
  int matching = 0;
  double a = 1e300, a_per_card = 1e300, b = 1e300, e = 1e300, f = 1e300, f1 = 1e300, c = 1e300;
  std::int64_t gap_a = 0, gap_a_per_card = 0;
  ReadFigures read;
  double lean = 0, isql = 0;
};

// A rewrite's figure, or a dash when no rewrite was run.
std::function<std::string(const MainRow&)> Rewrite(const char* format,
                                                   double (*figure)(const MainRow&)) {
  return [format, figure](const MainRow& r) {
    return r.rewrites ? Format(format, figure(r)) : std::string("-");
  };
}

const std::vector<Column<MainRow>> kMainColumns = {
    {"target", [](const MainRow& r) { return r.label; }},
    {"forced writes", [](const MainRow& r) { return std::string(r.forced ? "on" : "off"); }},
    {"(a) program", Rewrite("%.3f", [](const MainRow& r) { return r.a; })},
    {"(a') program, per-card transactions",
     Rewrite("%.3f", [](const MainRow& r) { return r.a_per_card; })},
    {"(b) per-card floor, text per card", Rewrite("%.3f", [](const MainRow& r) { return r.b; })},
    {"(e) per-card floor, prepared once", Rewrite("%.3f", [](const MainRow& r) { return r.e; })},
    {"(f) batch floor", Rewrite("%.3f", [](const MainRow& r) { return r.f; })},
    {"(f1) one-call floor", Rewrite("%.3f", [](const MainRow& r) { return r.f1; })},
    {"(c) set-based", Rewrite("%.3f", [](const MainRow& r) { return r.c; })},
    {"a/a'", Rewrite("%.3f", [](const MainRow& r) { return r.a / r.a_per_card; })},
    {"a/e", Rewrite("%.3f", [](const MainRow& r) { return r.a / r.e; })},
    {"a/f", Rewrite("%.3f", [](const MainRow& r) { return r.a / r.f; })},
    {"a/f1", Rewrite("%.3f", [](const MainRow& r) { return r.a / r.f1; })},
    {"a/c", Rewrite("%.1f", [](const MainRow& r) { return r.a / r.c; })},
    {"a per card, ms", Rewrite("%.4f", [](const MainRow& r) { return r.a * 1000 / r.matching; })},
    {"a' per card, ms",
     Rewrite("%.4f", [](const MainRow& r) { return r.a_per_card * 1000 / r.matching; })},
    {"oldest active behind next: a",
     Rewrite("%.0f", [](const MainRow& r) { return static_cast<double>(r.gap_a); })},
    {"oldest active behind next: a'",
     Rewrite("%.0f", [](const MainRow& r) { return static_cast<double>(r.gap_a_per_card); })},
    {"read: program", [](const MainRow& r) { return Format("%.4f", r.read.seconds); }},
    {"read: lean loop", [](const MainRow& r) { return Format("%.4f", r.lean); }},
    {"read: isql", [](const MainRow& r) { return Format("%.4f", r.isql); }},
    {"program/lean", [](const MainRow& r) { return Format("%.3f", r.read.seconds / r.lean); }},
    {"program/isql", [](const MainRow& r) { return Format("%.3f", r.read.seconds / r.isql); }},
    {"read buffer / raw rows",
     [](const MainRow& r) {
       return Format("%.3f", static_cast<double>(r.read.buffer_bytes) /
                                 static_cast<double>(r.read.raw_bytes));
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The program's command alone, in this process (see CommandInAProcess):
  // DATABASE OLD NEW K; prints its seconds.
  if (argc == 6 && std::string(argv[1]) == "--command-once") {
    const char* password = std::getenv("CARDRECODE_BENCH_SYSDBA_PASSWORD");
    BenchCards cards;
    cards.old_code = static_cast<std::uint32_t>(std::stoul(argv[3]));
    cards.new_code = static_cast<std::uint32_t>(std::stoul(argv[4]));
    cards.matching = std::stoi(argv[5]);
    std::printf("%.6f\n", ProgramRewrite({argv[2], password ? password : ""}, cards));
    return 0;
  }
  const Options options = Parse(argc, argv);
  const BenchCards& cards = options.cards;

  // The whole-command table is a run of its own.
  if (!options.command_tables.empty()) {
    for (const auto& [label, target] : options.targets)
      if (!target.sysdba_password.empty()) WholeCommands(label, target, options);
    return 0;
  }

  std::printf("N = %d cards, K = %d of the old code; times in seconds\n\n", cards.cards,
              cards.matching);
  PrintHeader(kMainColumns);
  for (const auto& [label, target] : options.targets) {
    for (const bool forced : options.forced_writes) {
      MainRow row;
      row.label = label;
      row.forced = forced;
      row.rewrites = options.rewrite_runs > 0;
      row.matching = cards.matching;
      // Each run on a fresh database; the best of the runs counts, the
      // measurements taking turns so that a slow spell of the machine does
      // not fall on one of them alone. A floor's run must change exactly
      // the matching cards.
      const auto floor = [&](const char* what, std::int64_t (*walk)(const BenchTarget&,
                                                                    std::uint32_t, std::uint32_t)) {
        return [&target, &cards, what, walk] {
          std::int64_t changed = 0;
          const double seconds =
              Seconds([&] { changed = walk(target, cards.old_code, cards.new_code); });
          ExpectChanged(what, changed, cards.matching);
          return seconds;
        };
      };
      const auto batch_floor = [](const BenchTarget& t, std::uint32_t old_code,
                                  std::uint32_t new_code) {
        return BatchFloor(t, old_code, new_code, kMostCardsPerBatch);
      };
      struct Measurement {
        double* best;
        std::function<double()> run;
      };
      const Measurement measured[] = {
          {&row.a, [&] { return ProgramRewrite(target, cards); }},
          {&row.a_per_card, [&] { return ProgramRewrite(target, cards, PerCardClient()); }},
          {&row.b, floor("(b) the per-card floor", PerCardFloor)},
          {&row.e, floor("(e) the prepared-once floor", PreparedOnceFloor)},
          {&row.f, floor("(f) the batch floor", batch_floor)},
          {&row.f1, floor("(f1) the one-call floor", OneCallFloor)},
          {&row.c, floor("(c) the set-based floor", SetBasedUpdate)},
      };
      for (int run = 0; run < options.rewrite_runs; ++run)
        for (const Measurement& m : measured) {
          CreateBenchDatabase(target, cards, forced);
          *m.best = std::min(*m.best, m.run());
        }

      // The transactions the server keeps garbage for during the walk, in a
      // run of each walk of its own: asking the server for them costs the
      // embedded engine enough to blur the times.
      if (row.rewrites)
        for (const bool per_card : {false, true}) {
          CreateBenchDatabase(target, cards, forced);
          TransactionGap gap(target);
          ProgramRewrite(target, cards, per_card ? PerCardClient() : ClientLibrary::Default());
          (per_card ? row.gap_a_per_card : row.gap_a) = gap.Stop();
        }

      // The reads on a fresh database: the rewrites have moved the old
      // code's cards.
      CreateBenchDatabase(target, cards, forced);
      row.read.seconds = 1e300;
      for (int i = 0; i < options.read_runs; ++i) {
        const ReadFigures run = ProgramRead(target, cards.old_code);
        if (run.seconds < row.read.seconds) row.read = run;
      }
      row.lean = Best(options.read_runs, [&] { LeanRead(target, cards.old_code, nullptr); });
      row.isql = Best(options.read_runs, [&] { IsqlRead(target, cards.old_code); });
      PrintRow(kMainColumns, row);
      DropBenchDatabase(target);
    }
  }
  // The two link tables: each through a proxy that delays every byte, on
  // the server targets only.
  const std::string best_of = "best of " + std::to_string(options.rewrite_runs);
  if (options.link_delay_ms > 0 && options.rewrite_runs > 0) {
    std::printf(
        "\nThe walk through a link with a delay each way, per card (forced writes off; %s)\n\n",
        best_of.c_str());
    PrintHeader(kLinkColumns);
    for (const auto& [label, target] : options.targets)
      if (!target.sysdba_password.empty())
        PrintRow(kLinkColumns,
                 LinkRewrites(label, target, cards, options.link_delay_ms, options.rewrite_runs));
  }
  if (!options.batch_link_delays_ms.empty() && options.rewrite_runs > 0) {
    std::printf(
        "\nThe batch walk through a link with a delay each way, against its own time on loopback "
        "(per card, forced writes off; %s)\n\n",
        best_of.c_str());
    PrintHeader(kBatchLinkColumns);
    for (const auto& [label, target] : options.targets)
      if (!target.sysdba_password.empty())
        BatchLinkTargets(label, target, cards, options.batch_link_delays_ms, options.rewrite_runs);
  }
  return 0;
}
