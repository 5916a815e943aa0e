#include "app/windows/WindowObject.h"

LRESULT CALLBACK WindowObject::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The window's last message: the object no longer has it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
  }
  return self->WindowMessage(window, message, wparam, lparam);
}

HWND WindowObject::CreateBound(DWORD extended, const wchar_t* window_class, const wchar_t* title,
                               DWORD style, int x, int y, int width, int height, HWND parent) {
  // The object is known to its window from the first message on.
  CreateWindowExW(extended, window_class, title, style, x, y, width, height, parent, nullptr,
                  GetModuleHandleW(nullptr), static_cast<WindowObject*>(this));
  return window_;
}

void WindowObject::DestroyUnbound() {
  if (window_ == nullptr) return;
  HWND window = window_;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  window_ = nullptr;
  DestroyWindow(window);
}
