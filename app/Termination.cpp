#include "app/Termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> requested{false};

int wake_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  // The interrupted code may be about to read errno (it may be inside the
  // client library), and a full pipe would set it here.
  const int saved_errno = errno;
  requested.store(true);
  // Wakes the message loop; write() may be called from a handler.
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

bool TerminationRequested() { return requested.load(); }

void InstallTerminationHandlers() {
  if (wake_pipe[0] >= 0) return;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier =
      new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char drained[16];
    while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
    }
    // Every event loop ends, a notice's too; a command under way stops at
    // its next row and the main loop ends after it.
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
