/*
 * Runs the current test binary a second time as a child process and reports how it ended. The
 * boxes travel to the child as environment variables, and its answers come back as prefixed lines
 * on standard error. Finished must run before the accessors are read, because it alone fills the
 * notices and the signal position.
 */
#include "tests/support/ChildProgram.h"

#include <signal.h>

#include <QCoreApplication>
#include <sstream>

ChildProgram::ChildProgram(const Boxes& boxes, const std::string& signal_at) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const auto set = [&](const char* name, const std::string& value) {
    environment.insert(name, QString::fromStdString(value));
  };
  set("CARDRECODE_CHILD_DATABASE", boxes.database);
  set("CARDRECODE_CHILD_USER", boxes.user);
  set("CARDRECODE_CHILD_PASSWORD", boxes.password);
  set("CARDRECODE_CHILD_OLD", boxes.old_code);
  set("CARDRECODE_CHILD_NEW", boxes.new_code);
  if (!signal_at.empty()) set("CARDRECODE_CHILD_SIGNAL", signal_at);
  process_.setProcessEnvironment(environment);
  process_.start(QCoreApplication::applicationFilePath(), {});
  process_.waitForStarted();
}

ChildProgram::~ChildProgram() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished();
  }
}

void ChildProgram::Signal(int signal) { ::kill(static_cast<pid_t>(process_.processId()), signal); }

bool ChildProgram::Finished(std::chrono::milliseconds limit) {
  const bool ended = process_.waitForFinished(static_cast<int>(limit.count()));
  if (!ended) {
    process_.kill();
    process_.waitForFinished();
  }
  std::istringstream lines(process_.readAllStandardError().toStdString());
  for (std::string line; std::getline(lines, line);) {
    // The offsets are the prefix lengths, 8 and 13, so "signalled at 120" yields 120.
    if (line.rfind("notice: ", 0) == 0) notices_.push_back(line.substr(8));
    if (line.rfind("signalled at ", 0) == 0) signalled_at_ = std::stoi(line.substr(13));
  }
  return ended;
}

std::optional<int> ChildProgram::ExitCode() const {
  // A child ended by a signal, including the kill in Finished, has no exit code to give.
  if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_.exitCode();
}
