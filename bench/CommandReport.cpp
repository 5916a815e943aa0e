#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/Floors.h"
#include "bench/Measures.h"
#include "bench/ProgramRun.h"
#include "bench/Reports.h"
#include "bench/Table.h"
#include "recode/BatchBlocks.h"

namespace {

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

}  // namespace

void CommandReport(const Options& options) {
  for (const auto& [label, target] : options.targets)
    if (!target.sysdba_password.empty()) WholeCommands(label, target, options);
}
