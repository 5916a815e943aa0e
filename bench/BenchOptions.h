// The benchmark's command line (bench/run.sh gives it; bench/README.md
// lists it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/BenchDatabase.h"

// What one run of the benchmark measures, and on which targets.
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

// The options of the command line; a wrong one ends the run with its usage.
Options Parse(int argc, char** argv);
