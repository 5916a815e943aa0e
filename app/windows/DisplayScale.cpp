#include "app/windows/DisplayScale.h"

#include "platform/System.h"

namespace {

// The calls of a display scale per monitor, where the system has them.
struct DpiCalls {
  using ForWindow = UINT(WINAPI*)(HWND);
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  using AdjustRect = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  using Metric = int(WINAPI*)(int, UINT);
  ForWindow for_window = nullptr;
  ForMonitor for_monitor = nullptr;
  AdjustRect adjust_rect = nullptr;
  Metric metric = nullptr;
  DpiCalls() {
    if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
      for_window = reinterpret_cast<ForWindow>(
          reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
      adjust_rect = reinterpret_cast<AdjustRect>(
          reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
      metric = reinterpret_cast<Metric>(
          reinterpret_cast<void*>(GetProcAddress(user, "GetSystemMetricsForDpi")));
    }
    if (for_window != nullptr) return;
    // shcore.dll only from System32; it stays loaded.
    if (void* shcore = System::SystemLibrary(L"shcore.dll"))
      for_monitor = reinterpret_cast<ForMonitor>(System::FindSymbol(shcore, "GetDpiForMonitor"));
  }
};

const DpiCalls& Dpi() {
  static const DpiCalls calls;
  return calls;
}

}  // namespace

UINT WindowDpi(HWND window) {
  if (window != nullptr && Dpi().for_window != nullptr)
    if (const UINT dpi = Dpi().for_window(window); dpi != 0) return dpi;
  // Windows 8.1: the scale of the monitor the window is on, so that a
  // window that comes up on a second monitor of another scale is right
  // from its first layout (MDT_EFFECTIVE_DPI is 0).
  if (window != nullptr && Dpi().for_monitor != nullptr) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(
            Dpi().for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) &&
        y != 0)
      return y;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int MetricAt(int metric, UINT dpi) {
  return Dpi().metric != nullptr ? Dpi().metric(metric, dpi) : GetSystemMetrics(metric);
}

void FrameAroundAt(RECT& area, DWORD style, UINT dpi) {
  if (Dpi().adjust_rect != nullptr)
    Dpi().adjust_rect(&area, style, FALSE, 0, dpi);
  else
    AdjustWindowRectEx(&area, style, FALSE, 0);
}
