#include "app/windows/SessionWatch.h"

#include "app/windows/OwnedHandles.h"
#include "platform/Exception.h"

namespace {

constexpr wchar_t kSessionClass[] = L"TSessionWatch";
// The watch's own end: a close another program sends is not one.
constexpr UINT kEndWatch = WM_APP + 1;

}  // namespace

SessionWatch::SessionWatch(std::function<void(SessionTurn)> turn) : turn_(std::move(turn)) {
  const KernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (ready.get() == nullptr) throw Exception("Cannot create the session watch");
  thread_ = std::thread([this, event = ready.get()] { Loop(event); });
  WaitForSingleObject(ready.get(), INFINITE);
  if (Handle() == nullptr) {
    thread_.join();
    throw Exception("Cannot create the session watch");
  }
}

SessionWatch::~SessionWatch() {
  // The thread ends its loop once its window is gone.
  PostMessageW(Handle(), kEndWatch, 0, 0);
  thread_.join();
}

const wchar_t* SessionWatch::ClassName() const { return kSessionClass; }

void SessionWatch::Loop(HANDLE ready) {
  // A top-level window, never shown: a message-only window would not hear
  // the session.
  const HWND window = CreateBound(0, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr);
  SetEvent(ready);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

LRESULT SessionWatch::WindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      turn_(SessionTurn::Ending);
      return TRUE;
    case WM_ENDSESSION:
      turn_(wparam ? SessionTurn::Ended : SessionTurn::Cancelled);
      return 0;
    case WM_CLOSE:
      return 0;
    case kEndWatch:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}
