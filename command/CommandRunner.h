// How a window runs the Execute command, whatever its toolkit: while a
// command runs the window's input is locked, closing it is refused and the
// wait cursor shows; the progress is painted at the start, when the walk
// begins, at its end, and otherwise at most five times a second; and the
// program can ask the run to stop (a signal, a logoff, a close from
// outside), which the walk does after the batch or card in flight. A
// command that waits too long for the database has its connection cut by
// the silent-server watch (SilentServerWatch.h). The window only paints
// and takes its events.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "command/SilentServerWatch.h"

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

  // `cut` takes a step of the cut on the command's connection, for the
  // silent-server watch.
  CommandRunner(View& view, std::function<bool(SilentServerWatch::Step)> cut)
      : view_(view), watch_([this] { return StopRequested(); }, std::move(cut)) {}
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Runs the command, unless one runs already (a click that reached the
  // window during a run); a failure that escapes it goes to the failure
  // display, and the window stays usable. False when it did not run.
  bool Run(const std::function<void()>& command);
  // Safe from any thread.
  bool Running() const { return running_; }

  // Called as the cards are read (done: rows read, total -1) and after each
  // batch or card of the walk (done: cards settled of total): paints when
  // due and lets the window's events in. False once the run is to stop.
  bool Progress(std::int64_t done, std::int64_t total);

  // The program is to end: a running command stops after the batch or card
  // in flight (its read too), with no notice. Safe from any thread. The
  // request belongs to the run under way: the next run starts without it.
  void RequestStop() { stop_ = true; }
  // The request is taken back (a logoff that was cancelled): a run still
  // under way goes on.
  void WithdrawStop() { stop_ = false; }
  bool StopRequested() const { return stop_ || (stop_source_ && stop_source_()); }
  // A request to stop made elsewhere (a signal), asked at every row.
  void SetStopSource(std::function<bool()> source) { stop_source_ = std::move(source); }

  // While a notice of the command is open it waits for the operator.
  void WaitForOperator(bool waiting) { watch_.WaitForOperator(waiting); }

  // What the program does when told to stop while the command is in a call
  // nothing may cut (see SilentServerWatch::SetEndUncut): set where the
  // program's ending is decided.
  void SetEndUncut(std::function<void()> end) { watch_.SetEndUncut(std::move(end)); }
  // While it lives, the command is in calls nothing may cut: the attach,
  // the close.
  [[nodiscard]] SilentServerWatch::UncuttableScope Uncuttable() {
    return SilentServerWatch::UncuttableScope(watch_);
  }
  // The silent-server watch's bounds: shorter, for the tests.
  void SetBounds(const SilentServerWatch::Bounds& bounds) { watch_.SetBounds(bounds); }
  const SilentServerWatch::Bounds& Bounds() const { return watch_.GetBounds(); }

 private:
  View& view_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::function<bool()> stop_source_;
  SilentServerWatch watch_;
  bool painted_ = false;     // in this run
  bool busy_shown_ = false;  // the last paint was of the read
  Clock::time_point last_paint_;
};
