/*
 * Prints one table row per server target, showing what each walk costs per card when the way to
 * the server is slow. LinkReport checks the options, prints the header and calls LinkRewrites for
 * each target that has a password. LinkRewrites opens a delay link, lets MeasureWalk take six
 * measurements in turn and keeps the fastest Walk of each in a LinkRow. The column table turns
 * that row into text through pointers to its members, so a new measurement needs a field, an entry
 * in the measured array and its columns.
 */
#include <algorithm>
#include <cstdio>
#include <functional>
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

// Through a link with a delay each way: the program on both walks, the
// per-card floors, the batch floor, and the program on a database with a
// transaction trigger; each the walk alone, per card.
struct LinkRow {
  std::string label;
  double delay_ms = 0;
  // Each Walk starts at 1e300 ms, so the first run's figure replaces it, and a walk that never ran
  // cannot pass for a fast one.
  Walk program;               // (a)
  Walk program_per_card;      // (a')
  Walk floor_text_per_card;   // (b)
  Walk floor_prepared_once;   // (e)
  Walk batch_floor;           // (f)
  Walk program_with_trigger;  // (g)
};

// A walk's time and its round trips, each a column of its own.
Column<LinkRow> TimeOf(const char* title, Walk LinkRow::*walk) {
  return {title, [walk](const LinkRow& r) { return Format("%.2f", (r.*walk).ms); }};
}
Column<LinkRow> RoundTripsOf(const char* title, Walk LinkRow::*walk) {
  return {title, [walk](const LinkRow& r) { return Format("%.2f", (r.*walk).round_trips); }};
}
// One walk's time over another's.
Column<LinkRow> Ratio(const char* title, const char* format, Walk LinkRow::*over,
                      Walk LinkRow::*under) {
  // Compares the times alone, not the round trips. With 6.00 ms over 1.50 ms and "%.2f" the cell
  // reads 4.00, so a value above 1 means the first walk is the slower. The lambda copies the
  // format pointer and not its text, so pass a string literal.
  return {title, [=](const LinkRow& r) { return Format(format, (r.*over).ms / (r.*under).ms); }};
}

const std::vector<Column<LinkRow>> kLinkColumns = {
    {"target", [](const LinkRow& r) { return r.label; }},
    {"delay each way, ms", [](const LinkRow& r) { return Format("%.1f", r.delay_ms); }},
    TimeOf("(a) program, ms", &LinkRow::program),
    TimeOf("(a') program, per-card transactions, ms", &LinkRow::program_per_card),
    TimeOf("(b) floor, text per card, ms", &LinkRow::floor_text_per_card),
    TimeOf("(e) floor, prepared once, ms", &LinkRow::floor_prepared_once),
    TimeOf("(f) batch floor, ms", &LinkRow::batch_floor),
    TimeOf("(g) program, database with a transaction trigger, ms", &LinkRow::program_with_trigger),
    Ratio("a/f", "%.3f", &LinkRow::program, &LinkRow::batch_floor),
    Ratio("a'/e", "%.3f", &LinkRow::program_per_card, &LinkRow::floor_prepared_once),
    Ratio("e/a (times faster)", "%.2f", &LinkRow::floor_prepared_once, &LinkRow::program),
    Ratio("b/e", "%.3f", &LinkRow::floor_text_per_card, &LinkRow::floor_prepared_once),
    Ratio("g/a'", "%.3f", &LinkRow::program_with_trigger, &LinkRow::program_per_card),
    RoundTripsOf("round trips: a", &LinkRow::program),
    RoundTripsOf("round trips: a'", &LinkRow::program_per_card),
    RoundTripsOf("round trips: b", &LinkRow::floor_text_per_card),
    RoundTripsOf("round trips: e", &LinkRow::floor_prepared_once),
    RoundTripsOf("round trips: f", &LinkRow::batch_floor),
    RoundTripsOf("round trips: g", &LinkRow::program_with_trigger),
};

LinkRow LinkRewrites(const std::string& label, const BenchTarget& target, const BenchCards& cards,
                     double delay_ms, int runs) {
  // The link has to live as long as the runs, since `through` refers into it. Databases are
  // created and dropped on `target` directly, so that only the measured runs go through the delay.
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
      {&row.program, fresh, [&](const BenchCards& c) { ProgramRewrite(through, c); }},
      {&row.program_per_card, fresh,
       [&](const BenchCards& c) { ProgramRewrite(through, c, PerCardClient()); }},
      {&row.floor_text_per_card, fresh,
       [&](const BenchCards& c) {
         // Checked against c.matching, not cards.matching: MeasureWalk calls this a second time
         // with a code no card has, and there zero changed rows is the right answer.
         ExpectChanged("(b) the per-card floor", PerCardFloor(through, c.old_code, c.new_code),
                       c.matching);
       }},
      {&row.floor_prepared_once, fresh,
       [&](const BenchCards& c) {
         ExpectChanged("(e) the prepared-once floor",
                       PreparedOnceFloor(through, c.old_code, c.new_code), c.matching);
       }},
      {&row.batch_floor, fresh,
       [&](const BenchCards& c) {
         ExpectChanged("(f) the batch floor",
                       BatchFloor(through, c.old_code, c.new_code, kMostCardsPerBatch), c.matching);
       }},
      {&row.program_with_trigger, with_trigger,
       [&](const BenchCards& c) { ProgramRewrite(through, c); }},
  };
  for (int run = 0; run < runs; ++run)
    for (const Measured& m : measured) {
      // The run count of 1 is what keeps the turns: a larger one would repeat the same measurement
      // back to back.
      const Walk walk = MeasureWalk(m.make, &linked.link, m.run, cards, 1);
      // Time and round trips are replaced together, so the trips shown belong to the fastest run
      // and are not a minimum of their own.
      if (walk.ms < m.walk->ms) *m.walk = walk;
    }
  DropBenchDatabase(target);
  return row;
}

}  // namespace

void LinkReport(const Options& options) {
  const BenchCards& cards = options.cards;
  // Through a proxy that delays every byte, on the server targets only.
  const std::string best_of = "best of " + std::to_string(options.rewrite_runs);
  // With no runs the walks would stay at 1e300 ms, so the table is left out altogether.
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
}
