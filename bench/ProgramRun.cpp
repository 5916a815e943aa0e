/*
 * Runs the program's own rewrite by filling in its form and clicking its button, either in this
 * process or in a fresh one. CommandInAProcess starts this same executable again with
 * --command-once, RunCommandOnce recognises those arguments there and calls ProgramRewrite, and
 * the seconds travel back as text through a pipe. Either way the run counts only if the form
 * reports the expected number of cards.
 */
#include "bench/ProgramRun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Unit1.h"
#include "platform/Notice.h"
#include "platform/Win1251.h"

using Clock = std::chrono::steady_clock;

double ProgramRewrite(const BenchTarget& target, const BenchCards& cards,
                      std::shared_ptr<ClientLibrary> library) {
  TForm1 form(std::move(library));
  std::string summary;
  // The sink writes into the local `summary`, so it must be put back before this function returns.
  // If several notices come, the last one is kept.
  const NoticeSink previous = SetNoticeSink([&](const Notice& notice) { summary = notice.text; });
  form.edDatabase->setText(QString::fromStdString(target.name));
  form.edUser->setText("SYSDBA");
  form.edPassword->setText(QString::fromStdString(target.sysdba_password));
  form.edOldCode->setText(QString::number(cards.old_code));
  form.edNewCode->setText(QString::number(cards.new_code));
  const auto start = Clock::now();
  // click() returns only after the button's handler has run, so the two clock readings enclose the
  // whole command but not the building of the form.
  form.butExecute->click();
  const auto end = Clock::now();
  SetNoticeSink(previous);
  const std::string expected =
      W1251("Изменены коды ") + std::to_string(cards.matching) + W1251(" карт.");
  if (summary != expected) {
    std::fprintf(stderr, "the program reported: %s\n", Win1251ToUtf8(summary).c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

std::shared_ptr<ClientLibrary> PerCardClient() {
  static const std::shared_ptr<ClientLibrary> client = [] {
    auto loaded = ClientLibrary::Load(ClientLibrary::DefaultNames());
    // Without this entry point the program walks with per-card transactions. The changed client is
    // built on the first call and shared by the later ones.
    loaded->isc_dsql_execute2 = nullptr;
    return loaded;
  }();
  return client;
}

CommandRun CommandInAProcess(const BenchTarget& target, const BenchCards& cards) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  const std::string old_code = std::to_string(cards.old_code);
  const std::string new_code = std::to_string(cards.new_code);
  const std::string matching = std::to_string(cards.matching);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("CARDRECODE_BENCH_SYSDBA_PASSWORD", target.sysdba_password.c_str(), 1);
    ::execl("/proc/self/exe", "cardrecode_bench", "--command-once", target.name.c_str(),
            old_code.c_str(), new_code.c_str(), matching.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[256];
  // Ends when the child's side of the pipe closes, which is why the parent closed its own write
  // end first. Reading before waiting keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  // A failed exec arrives here as status 127, and a wrong summary in the child as status 1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    std::fprintf(stderr, "the command's own process failed\n");
    std::exit(1);
  }
  // Linux counts ru_maxrss in kilobytes.
  return {std::stod(answer), static_cast<double>(usage.ru_maxrss) / 1024};
}

bool RunCommandOnce(int argc, char** argv) {
  // False means the arguments are not for this mode and nothing was done. The six are the program
  // name, the flag, the database name, both codes and the expected count.
  if (argc != 6 || std::string(argv[1]) != "--command-once") return false;
  const char* password = std::getenv("CARDRECODE_BENCH_SYSDBA_PASSWORD");
  BenchCards cards;
  cards.old_code = static_cast<std::uint32_t>(std::stoul(argv[3]));
  cards.new_code = static_cast<std::uint32_t>(std::stoul(argv[4]));
  cards.matching = std::stoi(argv[5]);
  // The parent parses this number from standard output, so nothing else may be printed there;
  // ProgramRewrite sends its complaint to stderr.
  std::printf("%.6f\n", ProgramRewrite({argv[2], password ? password : ""}, cards));
  return true;
}
