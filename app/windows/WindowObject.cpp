#include "app/windows/WindowObject.h"

LRESULT CALLBACK WindowObject::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, such as WM_GETMINMAXINFO, and those after the tie is cut find an
  // empty slot.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The window's last message: the object no longer has it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
  }
  // For WM_NCDESTROY, Handle() is already null here.
  return self->WindowMessage(window, message, wparam, lparam);
}

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure,
                         const std::function<void(WNDCLASSEXW&)>& describe) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  if (GetClassInfoExW(instance, name, &window_class)) return true;
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = name;
  if (describe) describe(window_class);
  return RegisterClassExW(&window_class) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND WindowObject::CreateBound(DWORD extended, const wchar_t* title, DWORD style, int x, int y,
                               int width, int height, HWND parent) {
  // Registered once a program, by whichever object's window comes first.
  if (!RegisterWindowClass(ClassName(), Procedure,
                           [this](WNDCLASSEXW& window_class) { DescribeClass(window_class); }))
    return nullptr;
  // The object is known to its window from the first message on.
  CreateWindowExW(extended, ClassName(), title, style, x, y, width, height, parent, nullptr,
                  GetModuleHandleW(nullptr), static_cast<WindowObject*>(this));
  return window_;
}

void WindowObject::DestroyUnbound() {
  if (window_ == nullptr) return;
  HWND window = window_;
  // Cleared first, because DestroyWindow sends its last messages before it returns.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  window_ = nullptr;
  DestroyWindow(window);
}
