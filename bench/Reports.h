// The benchmark's reports, each one of the tables bench/README.md keeps,
// from the options of the run.
#pragma once

#include "bench/BenchOptions.h"

// The rewrites against their floors and the reads, on each target with
// forced writes on and off.
void MainReport(const Options& options);
// --link-delay-ms: the walks through a slow link, per card.
void LinkReport(const Options& options);
// --batch-link-delays-ms: the batch walk through links of each delay,
// against its own time on loopback.
void BatchLinkReport(const Options& options);
// --command-tables: the whole command against one statement, on tables of
// each size.
void CommandReport(const Options& options);
