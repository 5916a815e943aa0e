// The silent-server watch of one command: a thread of its own that cuts the
// command's connection once the database has not answered within the bound
// of the phase under way (the read, the walk), or once a request to stop
// has waited its bound for the batch or card in flight. The cut makes the
// call that waits return, and the command ends as on a lost connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class SilentServerWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a run waits for the database before it cuts the connection.
  struct Bounds {
    // The read: the attach, the server's sort of the whole table before its
    // first row, and each batch of rows after it.
    std::chrono::milliseconds read;
    // One step of the walk: a batch of cards in one call, or on the
    // per-card walk one card's transaction (its start, update and commit).
    std::chrono::milliseconds walk;
    // After a stop request, for the batch or card in flight to end by itself.
    std::chrono::milliseconds stop;
  };
  // Measured on the benchmark's largest table (100,000 cards, 10,000 moved,
  // forced writes on, loopback server; bench/README.md, "Bounds"): the
  // read's first answer came after 0.022 s at most, the longest wait
  // between rows 0.004 s, the slowest card 0.018 s; a batch of cards is
  // sized to take about a quarter of a second. A server or link a hundred
  // times slower still passes; a dead one is noticed within a minute in the
  // read (whose first answer may wait for the server to sort a site's whole
  // table) and half of one in the walk. A stop leaves the batch or card in
  // flight 3 s and still ends the program within the 10 s a shutdown gives.
  static constexpr Bounds kBounds{std::chrono::seconds(60), std::chrono::seconds(30),
                                  std::chrono::seconds(3)};

  // `stop_requested`: whether the program has asked the command to stop.
  // `cut`: cuts the command's connection; false when there was nothing it
  // could cut (no connection yet, a client that cannot), and the watch goes
  // on and tries again. Both are called from the watch's thread.
  SilentServerWatch(std::function<bool()> stop_requested, std::function<bool()> cut)
      : stop_requested_(std::move(stop_requested)), cut_(std::move(cut)) {}
  ~SilentServerWatch() { End(); }
  SilentServerWatch(const SilentServerWatch&) = delete;
  SilentServerWatch& operator=(const SilentServerWatch&) = delete;

  // What the program does when told to stop while the command waits on a
  // call that nothing can cut and that has changed nothing (the attach):
  // set where the program's ending is decided, and called from the watch's
  // thread. Unset, the watch waits for the call to return.
  void SetEndUncut(std::function<void()> end) { end_uncut_ = std::move(end); }

  // A command starts (in its read) and ends.
  void Start();
  void End();

  // The database answered: a row read (walking false) or a card visited.
  void Answered(bool walking);
  // While a notice of the command is open it waits for the operator, and
  // the database's silence is not counted.
  void WaitForOperator(bool waiting);
  // The command is in a call that has changed nothing and cannot be cut
  // yet: the attach.
  void Uncuttable(bool uncuttable) { uncuttable_ = uncuttable; }

  // Shorter bounds, for the tests.
  void SetBounds(const Bounds& bounds) { bounds_ = bounds; }

 private:
  void Watch();

  std::function<bool()> stop_requested_;
  std::function<bool()> cut_;
  std::function<void()> end_uncut_;
  Bounds bounds_ = kBounds;
  // When the database last answered, and whether the walk has begun.
  std::atomic<Clock::rep> last_answer_{0};
  std::atomic<bool> walking_{false};
  std::atomic<bool> operator_{false};
  std::atomic<bool> uncuttable_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool end_ = false;
};
