// The program in a process of its own, for the tests that signal it: the
// test binary started in its program mode (see QtTestMain.cpp), running the
// command at once in its window.
#pragma once

#include <QProcess>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProgram {
 public:
  struct Boxes {
    std::string database, user, password, old_code, new_code;
  };
  // `signal_at`: "read" or "walk" for a SIGTERM it sends itself then, or
  // empty for none.
  explicit ChildProgram(const Boxes& boxes, const std::string& signal_at = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  void Signal(int signal);
  // Waits for the end, within `limit`; false (and the process killed) past it.
  bool Finished(std::chrono::milliseconds limit);

  // Once finished: the exit code of a normal exit, the notices it showed,
  // and where the bar stood when it signalled itself.
  std::optional<int> ExitCode() const;
  const std::vector<std::string>& Notices() const { return notices_; }
  std::optional<int> SignalledAt() const { return signalled_at_; }

 private:
  QProcess process_;
  std::vector<std::string> notices_;
  std::optional<int> signalled_at_;
};
