#include "command/CommandRunner.h"

#include "command/FailureDisplay.h"

bool CommandRunner::Run(const std::function<void()>& command) {
  if (running_) return false;
  running_ = true;
  painted_ = false;
  busy_shown_ = false;
  // A request to stop an earlier run (a logoff that did not happen) is not
  // this run's.
  stop_ = false;
  view_.ShowRunning(true);
  watch_.Start();
  // However the command ends, the window is given back.
  struct Finish {
    CommandRunner& runner;
    ~Finish() {
      runner.watch_.End();
      runner.running_ = false;
      runner.view_.ShowRunning(false);
    }
  } finish{*this};
  RunWithFailureDisplay(command);
  return true;
}

bool CommandRunner::Progress(std::int64_t done, std::int64_t total) {
  watch_.Answered(total >= 0);
  const Clock::time_point now = Clock::now();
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
