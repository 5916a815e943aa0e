// What the benchmark's reports measure with: times, the program's read,
// isql's, the server's oldest active transaction, a walk alone per card, a
// delay link to a server. The program's own command is in ProgramRun.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "bench/BenchDatabase.h"
#include "bench/DelayLink.h"

using Clock = std::chrono::steady_clock;

// The seconds `work` takes; the best of `runs` of it.
double Seconds(const std::function<void()>& work);
double Best(int runs, const std::function<void()>& work);

// A floor that did not do the whole job measured something else: the run fails.
void ExpectChanged(const char* what, std::int64_t changed, int expected);

// (d), the program's part: the read components as the window sets them
// up, reading the cards of the old code; and the same read by isql.
struct ReadFigures {
  double seconds = 0;
  std::size_t buffer_bytes = 0;
  std::size_t raw_bytes = 0;
  std::int64_t rows = 0;
};
ReadFigures ProgramRead(const BenchTarget& target, std::uint32_t old_code);
double IsqlRead(const BenchTarget& target, std::uint32_t old_code);

// How far the server's oldest active transaction falls behind its next one
// while something runs: the transactions whose garbage it must keep. Asked
// every 20 ms on an attachment of its own; the widest gap seen.
class TransactionGap {
 public:
  explicit TransactionGap(const BenchTarget& target) : thread_([this, target] { Watch(target); }) {}
  ~TransactionGap() { Stop(); }
  std::int64_t Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return widest_;
  }

 private:
  void Watch(const BenchTarget& target);

  std::atomic<bool> done_{false};
  std::int64_t widest_ = 0;
  std::thread thread_;
};

// The port of a server target's "host/port:path", else Firebird's own,
// and its path on the server.
std::uint16_t ServerPort(const BenchTarget& target);
std::string ServerPath(const BenchTarget& target);

// What a walk costs alone, per card: the run with the K cards of the old
// code less the same run with a code no card has (the attach, the read and
// the detach), over K; and its round trips per card likewise, counted by
// the link it runs through, if any.
struct Walk {
  double ms = 1e300;
  double round_trips = 0;
};
Walk MeasureWalk(const std::function<void()>& make_database, DelayLink* link,
                 const std::function<void(const BenchCards&)>& run, const BenchCards& cards,
                 int runs);

// A delay link to a server target, and the target as it is reached through it.
struct Linked {
  Linked(const BenchTarget& target, double delay_ms)
      : link(std::chrono::microseconds(static_cast<std::int64_t>(delay_ms * 1000)),
             ServerPort(target)),
        target{link.DatabaseName(ServerPath(target)), target.sysdba_password} {}
  DelayLink link;
  BenchTarget target;
};
