// The scale of the display a window is on, and the system's measures at a
// scale: the calls of a scale per monitor (Windows 10, 1607 on; a monitor's
// scale alone on 8.1, from shcore), taken by name so that the program still
// starts on older systems, where the system's one scale serves.
#pragma once

#include <windows.h>

// The scale of the display the window is on, as dots per inch (96 is
// 100%); the system's before the window exists.
UINT WindowDpi(HWND window);

// A system metric (GetSystemMetrics) at the given scale.
int MetricAt(int metric, UINT dpi);

// A length drawn at 96 dpi, at the given scale.
inline int Scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// Grows a client area to the window's outer frame of that style at the
// given scale.
void FrameAroundAt(RECT& area, DWORD style, UINT dpi);
