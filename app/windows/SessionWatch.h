// Windows ends a session by asking every top-level window, in turn, whether
// it may end (WM_QUERYENDSESSION) and then telling it (WM_ENDSESSION). The
// form's thread cannot answer while a command waits in a client call (a
// silent server): the question would wait for the call's own bound, and
// Windows would treat the program as hung. A hidden window on a thread of
// its own hears the session at once and passes each turn on, so that the
// running command is asked to stop and its call is cut within the stop's
// bound, and the form can answer.
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

#include "app/windows/WindowObject.h"

// The turns of a session's end, as a window hears them.
enum class SessionTurn {
  Ending,     // the session may end (WM_QUERYENDSESSION)
  Cancelled,  // it will not: another program refused, or the operator did
  Ended,      // it ends; Windows may end the program once this returns
};

class SessionWatch : public WindowObject {
 public:
  // Starts the thread and returns once its window exists (raises Exception
  // when it cannot be made). `turn` is called on the watch's thread.
  explicit SessionWatch(std::function<void(SessionTurn)> turn);
  ~SessionWatch() override;

 private:
  // Its own class, so that a search for the form never finds it.
  const wchar_t* ClassName() const override;
  LRESULT WindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void Loop(HANDLE ready);

  std::function<void(SessionTurn)> turn_;
  std::thread thread_;
};
