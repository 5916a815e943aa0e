#include "command/SilentServerWatch.h"

void SilentServerWatch::Start() {
  last_answer_ = Clock::now().time_since_epoch().count();
  walking_ = false;
  operator_ = false;
  uncuttable_ = false;
  end_ = false;
  thread_ = std::thread([this] { Watch(); });
}

void SilentServerWatch::End() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    end_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SilentServerWatch::Answered(bool walking) {
  last_answer_ = Clock::now().time_since_epoch().count();
  walking_ = walking;
}

void SilentServerWatch::WaitForOperator(bool waiting) {
  last_answer_ = Clock::now().time_since_epoch().count();
  operator_ = waiting;
}

void SilentServerWatch::Watch() {
  // A tenth of a second is nothing beside the bounds, and costs nothing.
  constexpr std::chrono::milliseconds kLook{100};
  bool stop_seen = false;
  Clock::time_point stop_seen_at;
  bool raised = false;
  Clock::time_point raised_at;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kLook, [this] { return end_; })) {
    // A notice waits for the operator, not for the database.
    if (operator_) continue;
    const Clock::time_point now = Clock::now();
    const Clock::time_point answered{Clock::duration(last_answer_.load())};
    bool cut = now - answered > (walking_ ? bounds_.walk : bounds_.read);
    const bool stop = stop_requested_();
    if (stop) {
      if (!stop_seen) stop_seen_at = now;
      stop_seen = true;
      cut = cut || now - stop_seen_at > bounds_.stop;
    } else {
      stop_seen = false;
    }
    // The database answered since the raise: it ended the call.
    if (!cut) {
      raised = false;
      continue;
    }
    if (!raised) {
      if (cut_(Step::Raise)) {
        raised = true;
        raised_at = now;
        continue;
      }
    } else if (now - raised_at > bounds_.abort) {
      // Once is enough: the call returns with the loss, and what follows
      // (the rollback, the close) meets a connection that is gone.
      if (cut_(Step::Abort)) return;
    } else {
      continue;
    }
    if (stop && uncuttable_ && end_uncut_) end_uncut_();
  }
}
