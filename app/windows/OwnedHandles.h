// Owners of the handles the native window creates besides its windows: its
// font, its icons, the session watch's event. Each is released when its
// owner goes; the window declares them so that they outlive what draws
// with them.
#pragma once

#include <windows.h>

template <typename Handle, BOOL(WINAPI* Release)(Handle)>
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(Handle handle) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    Reset();
    handle_ = other.handle_;
    other.handle_ = nullptr;
    return *this;
  }

  Handle get() const { return handle_; }
  void Reset() {
    if (handle_ != nullptr) Release(handle_);
    handle_ = nullptr;
  }

 private:
  Handle handle_ = nullptr;
};

inline BOOL WINAPI DeleteFont(HFONT font) { return DeleteObject(font); }
using FontHandle = OwnedHandle<HFONT, DeleteFont>;
using IconHandle = OwnedHandle<HICON, DestroyIcon>;
using KernelHandle = OwnedHandle<HANDLE, CloseHandle>;
