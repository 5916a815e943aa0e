#include "app/windows/SessionWatch.h"

#include "platform/Exception.h"

namespace {

// Its own class, so that a search for the form never finds it.
constexpr wchar_t kSessionClass[] = L"TSessionWatch";
// The watch's own end: a close another program sends is not one.
constexpr UINT kEndWatch = WM_APP + 1;

// Closes the event handle it is given when it goes.
struct EventHandle {
  HANDLE handle;
  ~EventHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

}  // namespace

SessionWatch::SessionWatch(Calls calls) : calls_(std::move(calls)) {
  EventHandle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (ready.handle == nullptr) throw Exception("Cannot create the session watch");
  thread_ = std::thread([this, event = ready.handle] { Loop(event); });
  WaitForSingleObject(ready.handle, INFINITE);
  if (window_ == nullptr) {
    thread_.join();
    throw Exception("Cannot create the session watch");
  }
}

SessionWatch::~SessionWatch() {
  // The thread ends its loop once its window is gone.
  PostMessageW(window_, kEndWatch, 0, 0);
  thread_.join();
}

void SessionWatch::Loop(HANDLE ready) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW session = {};
  session.cbSize = sizeof session;
  session.lpfnWndProc = WindowProc;
  session.hInstance = instance;
  session.lpszClassName = kSessionClass;
  // Registered once per program; a second watch finds the class there.
  RegisterClassExW(&session);
  // A top-level window, never shown: a message-only window would not hear
  // the session.
  HWND window = CreateWindowExW(0, kSessionClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                instance, this);
  window_ = window;
  SetEvent(ready);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

LRESULT CALLBACK SessionWatch::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  auto* watch = reinterpret_cast<SessionWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_QUERYENDSESSION:
      if (watch != nullptr && watch->calls_.ending) watch->calls_.ending();
      return TRUE;
    case WM_ENDSESSION:
      if (watch == nullptr) return 0;
      if (wparam && watch->calls_.ended) watch->calls_.ended();
      if (!wparam && watch->calls_.cancelled) watch->calls_.cancelled();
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
