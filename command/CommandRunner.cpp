#include "command/CommandRunner.h"

#include "command/FailureDisplay.h"

CommandRunner::~CommandRunner() { EndWatch(); }

bool CommandRunner::Run(const std::function<void()>& command) {
  if (running_) return false;
  running_ = true;
  painted_ = false;
  busy_shown_ = false;
  // A request to stop an earlier run (a logoff that did not happen) is not
  // this run's.
  stop_ = false;
  view_.ShowRunning(true);
  StartWatch();
  // However the command ends, the window is given back.
  struct Finish {
    CommandRunner& runner;
    ~Finish() {
      runner.EndWatch();
      runner.running_ = false;
      runner.view_.ShowRunning(false);
    }
  } finish{*this};
  RunWithFailureDisplay(command);
  return true;
}

bool CommandRunner::Progress(std::int64_t done, std::int64_t total) {
  const Clock::time_point now = Clock::now();
  last_answer_ = now.time_since_epoch().count();
  walking_ = total >= 0;
  if (StopRequested()) return false;
  const bool walk_starts = total >= 0 && busy_shown_;
  const bool walk_ends = total >= 0 && done == total;
  if (painted_ && !walk_starts && !walk_ends && now - last_paint_ < kPaintInterval) return true;
  painted_ = true;
  busy_shown_ = total < 0;
  last_paint_ = now;
  view_.PaintProgress(done, total);
  view_.ProcessEvents();
  return !StopRequested();
}

void CommandRunner::WaitForOperator(bool waiting) {
  last_answer_ = Clock::now().time_since_epoch().count();
  operator_ = waiting;
}

void CommandRunner::StartWatch() {
  last_answer_ = Clock::now().time_since_epoch().count();
  walking_ = false;
  operator_ = false;
  if (!cut_) return;
  watch_end_ = false;
  watch_ = std::thread([this] { Watch(); });
}

void CommandRunner::EndWatch() {
  if (!watch_.joinable()) return;
  {
    std::lock_guard lock(watch_mutex_);
    watch_end_ = true;
  }
  watch_wake_.notify_all();
  watch_.join();
}

void CommandRunner::Watch() {
  // A tenth of a second is nothing beside the bounds, and costs nothing.
  constexpr std::chrono::milliseconds kLook{100};
  bool stop_seen = false;
  Clock::time_point stop_seen_at;
  std::unique_lock lock(watch_mutex_);
  while (!watch_wake_.wait_for(lock, kLook, [this] { return watch_end_; })) {
    // A notice waits for the operator, not for the database.
    if (operator_) continue;
    const Clock::time_point now = Clock::now();
    const Clock::time_point answered{Clock::duration(last_answer_.load())};
    bool cut = now - answered > (walking_ ? bounds_.walk : bounds_.read);
    if (StopRequested()) {
      if (!stop_seen) stop_seen_at = now;
      stop_seen = true;
      cut = cut || now - stop_seen_at > bounds_.stop;
    } else {
      stop_seen = false;
    }
    // Once is enough: the call returns with the loss, and what follows (the
    // rollback, the close) meets a connection that is gone.
    if (cut && cut_()) return;
  }
}
