// How a window runs the Execute command, whatever its toolkit: while a
// command runs the window's input is locked, closing it is refused and the
// wait cursor shows; the progress is painted at the start, when the walk
// begins, at its end, and otherwise at most five times a second; and the
// program can ask the run to stop (a signal, a logoff, a close from
// outside), which the walk does after the batch or card in flight. A
// command that waits too long for the database (a silent server, a stop
// request while a call hangs) has its connection cut from a watch of its
// own, so that the call returns and the command ends as on a lost
// connection. The window only paints and takes its events.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CommandRunner {
 public:
  // What the window does for a run, in its toolkit.
  class View {
   public:
    virtual ~View() = default;
    // A run begins (true): lock the input, show the wait cursor. It ends
    // (false): free the input, the normal cursor, the progress hidden.
    virtual void ShowRunning(bool running) = 0;
    // Rows read so far while the card table is read (total -1: a busy bar
    // with the count), then cards visited of cards read.
    virtual void PaintProgress(std::int64_t done, std::int64_t total) = 0;
    // Lets the window repaint and take what it is sent; its input is
    // swallowed while a command runs.
    virtual void ProcessEvents() = 0;
  };

  using Clock = std::chrono::steady_clock;
  // The least time between two paints that are not the start or the end.
  static constexpr std::chrono::milliseconds kPaintInterval{200};

  // How long a run waits for the database before it cuts the connection.
  struct Bounds {
    // The read: the attach, the server's sort of the whole table before its
    // first row, and each batch of rows after it.
    std::chrono::milliseconds read;
    // One step of the walk: a batch of cards in one call, or on the
    // per-card walk one card's start, update, count and commit.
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

  explicit CommandRunner(View& view) : view_(view) {}
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Runs the command, unless one runs already (a click that reached the
  // window during a run); a failure that escapes it goes to the failure
  // display, and the window stays usable. False when it did not run.
  bool Run(const std::function<void()>& command);
  // Safe from any thread.
  bool Running() const { return running_; }
  // Closing the window is refused while a command runs.
  bool MayClose() const { return !running_; }

  // Called for every row the command reads or visits: paints when due and
  // lets the window's events in. False once the run is to stop.
  bool Progress(std::int64_t done, std::int64_t total);

  // The program is to end: a running command stops after the card in
  // flight (its read too), with no notice. Safe from any thread. The
  // request belongs to the run under way: the next run starts without it.
  void RequestStop() { stop_ = true; }
  // The request is taken back (a logoff that was cancelled): a run still
  // under way goes on.
  void WithdrawStop() { stop_ = false; }
  bool StopRequested() const { return stop_ || (stop_source_ && stop_source_()); }
  // A request to stop made elsewhere (a signal), asked at every row.
  void SetStopSource(std::function<bool()> source) { stop_source_ = std::move(source); }

  // While a notice of the command is open it waits for the operator, and
  // the database's silence is not counted.
  void WaitForOperator(bool waiting);

  // What cuts the command's connection; called from the watch's thread.
  // False when there was nothing it could cut (no connection yet, a client
  // that cannot): the watch goes on and tries again.
  void SetCut(std::function<bool()> cut) { cut_ = std::move(cut); }
  // Shorter bounds, for the tests.
  void SetBounds(const Bounds& bounds) { bounds_ = bounds; }

 private:
  // The watch of one run: cuts the connection once the database has not
  // answered within the bound of the phase, or a stop request has waited
  // its bound.
  void Watch();
  void StartWatch();
  void EndWatch();

  View& view_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::function<bool()> stop_source_;
  std::function<bool()> cut_;
  Bounds bounds_ = kBounds;
  // The watch's view of the run: when the database last answered (a row
  // read or a card visited), and whether the walk has begun.
  std::atomic<Clock::rep> last_answer_{0};
  std::atomic<bool> walking_{false};
  std::atomic<bool> operator_{false};
  std::thread watch_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool watch_end_ = false;
  bool painted_ = false;     // in this run
  bool busy_shown_ = false;  // the last paint was of the read
  Clock::time_point last_paint_;
};
