// The program's own command, as the benchmark runs it: the window driven
// without a screen, in this process or in a process of its own.
#pragma once

#include <memory>

#include "bench/BenchDatabase.h"
#include "platform/ibx/ClientLibrary.h"

// (a): the window's command, driven without a screen, from the click until
// the command has returned: the summary shown, the statements dropped and
// the attachment detached, as the floors end too. Its seconds; a summary
// other than the cards' count ends the run.
double ProgramRewrite(const BenchTarget& target, const BenchCards& cards,
                      std::shared_ptr<ClientLibrary> library = ClientLibrary::Default());

// (a'): the real client without the execute that answers with a row, so
// that the program takes the per-card transactions, as on a server without
// the block.
std::shared_ptr<ClientLibrary> PerCardClient();

// One run of the program's command in a process of its own (this program
// again, with --command-once), so that its peak memory is its own: the
// seconds from the click until the command returned, and the process's
// peak resident memory.
struct CommandRun {
  double seconds = 0;
  double peak_mb = 0;
};
CommandRun CommandInAProcess(const BenchTarget& target, const BenchCards& cards);

// The run of that process: "--command-once DATABASE OLD NEW K"; prints the
// command's seconds. False when the arguments are not of that run.
bool RunCommandOnce(int argc, char** argv);
