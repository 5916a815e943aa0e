// Windows ends a session by asking every top-level window, in turn, whether
// it may end (WM_QUERYENDSESSION) and then telling it (WM_ENDSESSION). The
// form's thread cannot answer while a command waits in a client call (a
// silent server): the question would wait for the call's own bound, and
// Windows would treat the program as hung. A hidden window on a thread of
// its own hears the session at once and asks the running command to stop,
// so that the call is cut within the stop's bound and the form can answer.
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

class SessionWatch {
 public:
  struct Calls {
    // The session may end: a running command is to stop.
    std::function<void()> ending;
    // The ending was cancelled (another program refused, the operator
    // pressed Cancel): a command still under way goes on.
    std::function<void()> cancelled;
    // The session ends: returns once the command has stopped (or has had
    // its time), since Windows may end the program as soon as it returns.
    std::function<void()> ended;
  };

  // Starts the thread and returns once its window exists (raises Exception
  // when it cannot be made).
  explicit SessionWatch(Calls calls);
  ~SessionWatch();
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;

  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Loop(HANDLE ready);

  Calls calls_;
  HWND window_ = nullptr;
  std::thread thread_;
};
