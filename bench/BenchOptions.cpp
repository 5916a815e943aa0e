#include "bench/BenchOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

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

}  // namespace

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
