// Runs a release (another user's commit, say) after a delay unless cancelled
// first. A test that expects a lock to fail at once holds it under one of
// these: if the program waited for the lock instead, it is let go after the
// delay rather than hanging the test, and the test's clock shows the wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ReleaseAfter {
 public:
  ReleaseAfter(std::chrono::milliseconds delay, std::function<void()> release)
      : thread_([this, delay, release = std::move(release)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (changed_.wait_for(lock, delay, [this] { return cancelled_; })) return;
          lock.unlock();
          release();
          fired_ = true;
        }) {}
  ~ReleaseAfter() { Cancel(); }
  ReleaseAfter(const ReleaseAfter&) = delete;
  ReleaseAfter& operator=(const ReleaseAfter&) = delete;

  // Returns once the release has either been called off or has run.
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // Whether the release ran (meaningful after Cancel).
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  bool fired_ = false;
  std::thread thread_;
};
