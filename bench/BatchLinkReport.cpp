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

// The batch walk through a link of each delay, against its own time on
// loopback, with its round trips per card, beside the batch floor (f)
// through the same link; forced writes off, the best of the runs.
struct BatchLinkRow {
  std::string label;
  double delay_ms = 0;
  Walk program;           // (a) through the link
  Walk program_loopback;  // (a) on loopback
  Walk batch_floor;       // (f) through the link
};

const std::vector<Column<BatchLinkRow>> kBatchLinkColumns = {
    {"target", [](const BatchLinkRow& r) { return r.label; }},
    {"delay each way, ms", [](const BatchLinkRow& r) { return Format("%.1f", r.delay_ms); }},
    {"(a) program through the link, ms",
     [](const BatchLinkRow& r) { return Format("%.3f", r.program.ms); }},
    {"(a) program on loopback, ms",
     [](const BatchLinkRow& r) { return Format("%.3f", r.program_loopback.ms); }},
    {"link/loopback",
     [](const BatchLinkRow& r) { return Format("%.2f", r.program.ms / r.program_loopback.ms); }},
    {"(f) batch floor through the link, ms",
     [](const BatchLinkRow& r) { return Format("%.3f", r.batch_floor.ms); }},
    {"a/f", [](const BatchLinkRow& r) { return Format("%.2f", r.program.ms / r.batch_floor.ms); }},
    {"round trips per card: a",
     [](const BatchLinkRow& r) { return Format("%.4f", r.program.round_trips); }},
    {"round trips per card: f",
     [](const BatchLinkRow& r) { return Format("%.4f", r.batch_floor.round_trips); }},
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
    row.program = MeasureWalk(fresh, &linked.link, program(linked.target), cards, runs);
    row.batch_floor = MeasureWalk(fresh, &linked.link, floor(linked.target), cards, runs);
    PrintRow(kBatchLinkColumns, row);
  }
  DropBenchDatabase(target);
}

}  // namespace

void BatchLinkReport(const Options& options) {
  const BenchCards& cards = options.cards;
  const std::string best_of = "best of " + std::to_string(options.rewrite_runs);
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
}
