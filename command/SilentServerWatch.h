// The silent-server watch of one command: a thread of its own that cuts the
// command's connection once the database has not answered within the bound
// of the phase under way (the read, the walk), or once a request to stop
// has waited its bound for the batch or card in flight. The cut comes in
// two steps: first the server is asked to cancel the call (a raise), which
// a live server does at once, leaving an attachment that is rolled back and
// detached cleanly; only a call that a raise has not ended within the
// abort's bound (a silent server, a dead link) has its connection closed
// under it (an abort), and ends as on a lost connection.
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
    // After the raise, for the call to return before the abort.
    std::chrono::milliseconds abort{2000};
  };
  // Measured on the benchmark's largest table (100,000 cards, 10,000 moved,
  // forced writes on, loopback server; bench/README.md, "Bounds"): the
  // read's first answer came after 0.022 s at most, the longest wait
  // between rows 0.004 s, the slowest card 0.018 s; a batch of cards is
  // sized to take about a quarter of a second. A server or link a hundred
  // times slower still passes; a dead one is noticed within a minute in the
  // read (whose first answer may wait for the server to sort a site's whole
  // table) and half of one in the walk. A stop leaves the batch or card in
  // flight 3 s; a raise that does not end the call gets 2 s more (a live
  // server answers a raise within milliseconds: bench/README.md, "The
  // cut"), and the program still ends within the 10 s a shutdown gives.
  static constexpr Bounds kBounds{std::chrono::seconds(60), std::chrono::seconds(30),
                                  std::chrono::seconds(3), std::chrono::seconds(2)};

  // The two steps of a cut.
  enum class Step { Raise, Abort };

  // `stop_requested`: whether the program has asked the command to stop.
  // `cut`: takes a step of the cut on the command's connection; false when
  // there was nothing it could cut (no connection, the connection being
  // detached, a client that cannot), and the watch goes on and tries again.
  // Both are called from the watch's thread.
  SilentServerWatch(std::function<bool()> stop_requested, std::function<bool(Step)> cut)
      : stop_requested_(std::move(stop_requested)), cut_(std::move(cut)) {}
  ~SilentServerWatch() { End(); }
  SilentServerWatch(const SilentServerWatch&) = delete;
  SilentServerWatch& operator=(const SilentServerWatch&) = delete;

  // What the program does when told to stop while the command waits on a
  // call that nothing can cut and after which nothing is left to settle
  // (the attach, the close): set where the program's ending is decided, and
  // called from the watch's thread. Unset, the watch waits for the call to
  // return.
  void SetEndUncut(std::function<void()> end) { end_uncut_ = std::move(end); }

  // A command starts (in its read) and ends.
  void Start();
  void End();

  // The database answered: a row read (walking false) or a card visited.
  void Answered(bool walking);
  // While a notice of the command is open it waits for the operator, and
  // the database's silence is not counted.
  void WaitForOperator(bool waiting);
  // While it lives, the command is in calls after which nothing is left to
  // settle, and which may not be cut at all: the attach (no connection to
  // cut yet) and the close (whose detach no cut may meet).
  class UncuttableScope {
   public:
    explicit UncuttableScope(SilentServerWatch& watch) : watch_(watch) {
      watch_.uncuttable_ = true;
    }
    ~UncuttableScope() { watch_.uncuttable_ = false; }
    UncuttableScope(const UncuttableScope&) = delete;
    UncuttableScope& operator=(const UncuttableScope&) = delete;

   private:
    SilentServerWatch& watch_;
  };

  // Shorter bounds, for the tests.
  void SetBounds(const Bounds& bounds) { bounds_ = bounds; }
  const Bounds& GetBounds() const { return bounds_; }

 private:
  void Watch();

  std::function<bool()> stop_requested_;
  std::function<bool(Step)> cut_;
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
