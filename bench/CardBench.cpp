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
#include <QApplication>

#include "bench/BenchOptions.h"
#include "bench/ProgramRun.h"
#include "bench/Reports.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The program's command alone, in this process (see CommandInAProcess).
  if (RunCommandOnce(argc, argv)) return 0;
  const Options options = Parse(argc, argv);
  // The whole-command table is a run of its own.
  if (!options.command_tables.empty()) {
    CommandReport(options);
    return 0;
  }
  MainReport(options);
  LinkReport(options);
  BatchLinkReport(options);
  return 0;
}
