#include "command/CommandRunner.h"

#include "command/FailureDisplay.h"

bool TCommandRunner::Run(const std::function<void()>& command) {
  if (running_) return false;
  running_ = true;
  painted_ = false;
  busy_shown_ = false;
  view_.ShowRunning(true);
  // However the command ends, the window is given back.
  struct Finish {
    TCommandRunner& runner;
    ~Finish() {
      runner.running_ = false;
      runner.view_.ShowRunning(false);
    }
  } finish{*this};
  RunWithFailureDisplay(command);
  return true;
}

bool TCommandRunner::Progress(std::int64_t done, std::int64_t total) {
  if (StopRequested()) return false;
  const Clock::time_point now = Clock::now();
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
