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
#include "platform/ibx/ClientLibrary.h"
#include "recode/BatchBlocks.h"

namespace {

// A row of the main table: the rewrites on one target with forced writes
// on or off (dashes where only the reads were measured), and the reads.
struct MainRow {
  std::string label;
  bool forced = false;
  bool rewrites = false;
  int matching = 0;
  // Each in seconds, the best of the runs; the tables' letters in brackets.
  double program = 1e300;              // (a)
  double program_per_card = 1e300;     // (a')
  double floor_text_per_card = 1e300;  // (b)
  double floor_prepared_once = 1e300;  // (e)
  double batch_floor = 1e300;          // (f)
  double one_call_floor = 1e300;       // (f1)
  double set_based = 1e300;            // (c)
  // How far the oldest active transaction fell behind during (a) and (a').
  std::int64_t gap_program = 0, gap_program_per_card = 0;
  ReadFigures read;
  double lean_read = 0, isql_read = 0;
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
    {"(a) program", Rewrite("%.3f", [](const MainRow& r) { return r.program; })},
    {"(a') program, per-card transactions",
     Rewrite("%.3f", [](const MainRow& r) { return r.program_per_card; })},
    {"(b) per-card floor, text per card",
     Rewrite("%.3f", [](const MainRow& r) { return r.floor_text_per_card; })},
    {"(e) per-card floor, prepared once",
     Rewrite("%.3f", [](const MainRow& r) { return r.floor_prepared_once; })},
    {"(f) batch floor", Rewrite("%.3f", [](const MainRow& r) { return r.batch_floor; })},
    {"(f1) one-call floor", Rewrite("%.3f", [](const MainRow& r) { return r.one_call_floor; })},
    {"(c) set-based", Rewrite("%.3f", [](const MainRow& r) { return r.set_based; })},
    {"a/a'", Rewrite("%.3f", [](const MainRow& r) { return r.program / r.program_per_card; })},
    {"a/e", Rewrite("%.3f", [](const MainRow& r) { return r.program / r.floor_prepared_once; })},
    {"a/f", Rewrite("%.3f", [](const MainRow& r) { return r.program / r.batch_floor; })},
    {"a/f1", Rewrite("%.3f", [](const MainRow& r) { return r.program / r.one_call_floor; })},
    {"a/c", Rewrite("%.1f", [](const MainRow& r) { return r.program / r.set_based; })},
    {"a per card, ms",
     Rewrite("%.4f", [](const MainRow& r) { return r.program * 1000 / r.matching; })},
    {"a' per card, ms",
     Rewrite("%.4f", [](const MainRow& r) { return r.program_per_card * 1000 / r.matching; })},
    {"oldest active behind next: a",
     Rewrite("%.0f", [](const MainRow& r) { return static_cast<double>(r.gap_program); })},
    {"oldest active behind next: a'",
     Rewrite("%.0f", [](const MainRow& r) { return static_cast<double>(r.gap_program_per_card); })},
    {"read: program", [](const MainRow& r) { return Format("%.4f", r.read.seconds); }},
    {"read: lean loop", [](const MainRow& r) { return Format("%.4f", r.lean_read); }},
    {"read: isql", [](const MainRow& r) { return Format("%.4f", r.isql_read); }},
    {"program/lean", [](const MainRow& r) { return Format("%.3f", r.read.seconds / r.lean_read); }},
    {"program/isql", [](const MainRow& r) { return Format("%.3f", r.read.seconds / r.isql_read); }},
    {"read buffer / raw rows",
     [](const MainRow& r) {
       return Format("%.3f", static_cast<double>(r.read.buffer_bytes) /
                                 static_cast<double>(r.read.raw_bytes));
     }},
};

}  // namespace

void MainReport(const Options& options) {
  const BenchCards& cards = options.cards;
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
          {&row.program, [&] { return ProgramRewrite(target, cards); }},
          {&row.program_per_card, [&] { return ProgramRewrite(target, cards, PerCardClient()); }},
          {&row.floor_text_per_card, floor("(b) the per-card floor", PerCardFloor)},
          {&row.floor_prepared_once, floor("(e) the prepared-once floor", PreparedOnceFloor)},
          {&row.batch_floor, floor("(f) the batch floor", batch_floor)},
          {&row.one_call_floor, floor("(f1) the one-call floor", OneCallFloor)},
          {&row.set_based, floor("(c) the set-based floor", SetBasedUpdate)},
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
          (per_card ? row.gap_program_per_card : row.gap_program) = gap.Stop();
        }

      // The reads on a fresh database: the rewrites have moved the old
      // code's cards.
      CreateBenchDatabase(target, cards, forced);
      row.read.seconds = 1e300;
      for (int i = 0; i < options.read_runs; ++i) {
        const ReadFigures run = ProgramRead(target, cards.old_code);
        if (run.seconds < row.read.seconds) row.read = run;
      }
      row.lean_read = Best(options.read_runs, [&] { LeanRead(target, cards.old_code, nullptr); });
      row.isql_read = Best(options.read_runs, [&] { IsqlRead(target, cards.old_code); });
      PrintRow(kMainColumns, row);
      DropBenchDatabase(target);
    }
  }
}
