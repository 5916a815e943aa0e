// The base of every window class of the program whose window is an object
// (the form, the session watch): the window class is registered from the
// object's class name at its first window, with the one procedure of such
// windows; the object is bound to its window at the window's first message
// (WM_NCCREATE, from CreateWindowExW's last argument), and from then on
// every message goes to WindowMessage, until the window is destroyed or the
// object lets go of it.
#pragma once

#include <windows.h>

#include <functional>

// Registers a window class of the program, once (at its first window):
// its procedure, the program, the arrow cursor, and what `describe` adds
// (an icon, a background). False when the system would not have it.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure,
                         const std::function<void(WNDCLASSEXW&)>& describe = {});

class WindowObject {
 public:
  WindowObject() = default;
  virtual ~WindowObject() = default;
  WindowObject(const WindowObject&) = delete;
  WindowObject& operator=(const WindowObject&) = delete;

  // The window, while it exists and knows this object.
  HWND Handle() const { return window_; }

 protected:
  // The name of the window class of this object's window, and what else
  // its registration says beyond the procedure, the program and the arrow
  // cursor (an icon, a background).
  virtual const wchar_t* ClassName() const = 0;
  virtual void DescribeClass(WNDCLASSEXW& /*window_class*/) const {}
  // Creates the window of this object (with CreateWindowExW's arguments but
  // the class and the last), registering its class at its first window;
  // null when it could not be made.
  HWND CreateBound(DWORD extended, const wchar_t* title, DWORD style, int x, int y, int width,
                   int height, HWND parent);
  // Destroys the window, which no longer knows this object: nothing of the
  // object runs for its last messages.
  void DestroyUnbound();
  virtual LRESULT WindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;

 private:
  // The procedure of every such window class.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
};
