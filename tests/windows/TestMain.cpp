// The window tests' main: GoogleTest with a watchdog. A test that drives a
// window can wait on it for ever (a window that never leaves its event loop
// does not answer a sent message); past its time the watchdog says which
// test hung, ends every program the tests started and fails the run. A
// test so ended leaves its settings on the machine; the next test program
// starts by taking them away.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/windows/MachineSettings.h"
#include "tests/windows/ProgramDriver.h"

namespace {

// Below the per-test limit of the test run, so that the test's own name is
// told, not only the run's.
constexpr DWORD kTestLimitMilliseconds = 100000;

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  Watchdog() : armed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&lock_);
    CloseHandle(CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr));
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    EnterCriticalSection(&lock_);
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = GetTickCount64() + kTestLimitMilliseconds;
    LeaveCriticalSection(&lock_);
    SetEvent(armed_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    EnterCriticalSection(&lock_);
    deadline_ = 0;
    LeaveCriticalSection(&lock_);
  }

 private:
  static DWORD WINAPI Watch(void* self) {
    static_cast<Watchdog*>(self)->Run();
    return 0;
  }
  void Run() {
    for (;;) {
      WaitForSingleObject(armed_, INFINITE);
      EnterCriticalSection(&lock_);
      const ULONGLONG deadline = deadline_;
      const std::string name = name_;
      LeaveCriticalSection(&lock_);
      if (deadline == 0) {
        ResetEvent(armed_);
        continue;
      }
      const ULONGLONG now = GetTickCount64();
      if (now < deadline) {
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 1000)));
        continue;
      }
      std::fprintf(stderr, "watchdog: %s did not end within %lu s; its programs are ended\n",
                   name.c_str(), kTestLimitMilliseconds / 1000);
      std::fflush(stderr);
      TerminateDrivenPrograms();
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }

  HANDLE armed_;
  CRITICAL_SECTION lock_;
  std::string name_;
  ULONGLONG deadline_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
  TakeAwayWhatEndedTestsLeft();
  return RUN_ALL_TESTS();
}
