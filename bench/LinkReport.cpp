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
  Walk program;               // (a)
  Walk program_per_card;      // (a')
  Walk floor_text_per_card;   // (b)
  Walk floor_prepared_once;   // (e)
  Walk batch_floor;           // (f)
  Walk program_with_trigger;  // (g)
};

const std::vector<Column<LinkRow>> kLinkColumns = {
    {"target", [](const LinkRow& r) { return r.label; }},
    {"delay each way, ms", [](const LinkRow& r) { return Format("%.1f", r.delay_ms); }},
    {"(a) program, ms", [](const LinkRow& r) { return Format("%.2f", r.program.ms); }},
    {"(a') program, per-card transactions, ms",
     [](const LinkRow& r) { return Format("%.2f", r.program_per_card.ms); }},
    {"(b) floor, text per card, ms",
     [](const LinkRow& r) { return Format("%.2f", r.floor_text_per_card.ms); }},
    {"(e) floor, prepared once, ms",
     [](const LinkRow& r) { return Format("%.2f", r.floor_prepared_once.ms); }},
    {"(f) batch floor, ms", [](const LinkRow& r) { return Format("%.2f", r.batch_floor.ms); }},
    {"(g) program, database with a transaction trigger, ms",
     [](const LinkRow& r) { return Format("%.2f", r.program_with_trigger.ms); }},
    {"a/f", [](const LinkRow& r) { return Format("%.3f", r.program.ms / r.batch_floor.ms); }},
    {"a'/e",
     [](const LinkRow& r) {
       return Format("%.3f", r.program_per_card.ms / r.floor_prepared_once.ms);
     }},
    {"e/a (times faster)",
     [](const LinkRow& r) { return Format("%.2f", r.floor_prepared_once.ms / r.program.ms); }},
    {"b/e",
     [](const LinkRow& r) {
       return Format("%.3f", r.floor_text_per_card.ms / r.floor_prepared_once.ms);
     }},
    {"g/a'",
     [](const LinkRow& r) {
       return Format("%.3f", r.program_with_trigger.ms / r.program_per_card.ms);
     }},
    {"round trips: a", [](const LinkRow& r) { return Format("%.2f", r.program.round_trips); }},
    {"round trips: a'",
     [](const LinkRow& r) { return Format("%.2f", r.program_per_card.round_trips); }},
    {"round trips: b",
     [](const LinkRow& r) { return Format("%.2f", r.floor_text_per_card.round_trips); }},
    {"round trips: e",
     [](const LinkRow& r) { return Format("%.2f", r.floor_prepared_once.round_trips); }},
    {"round trips: f", [](const LinkRow& r) { return Format("%.2f", r.batch_floor.round_trips); }},
    {"round trips: g",
     [](const LinkRow& r) { return Format("%.2f", r.program_with_trigger.round_trips); }},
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
      {&row.program, fresh, [&](const BenchCards& c) { ProgramRewrite(through, c); }},
      {&row.program_per_card, fresh,
       [&](const BenchCards& c) { ProgramRewrite(through, c, PerCardClient()); }},
      {&row.floor_text_per_card, fresh,
       [&](const BenchCards& c) {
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
      const Walk walk = MeasureWalk(m.make, &linked.link, m.run, cards, 1);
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
