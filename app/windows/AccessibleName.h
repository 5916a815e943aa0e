// A control's name for assistive technology (a screen reader: Narrator,
// NVDA), said by the program where Windows infers none worth reading: a
// box whose label is not a name of it (the hint boxes after a ",").
#pragma once

#include <windows.h>

// Through Active Accessibility's dynamic annotation (Windows XP on), with
// ole32 loaded from System32 at run time; where the system has none of it,
// the control keeps the name Windows infers. The window's thread must have
// COM (NameForAssistiveTechnology starts it for the thread once).
void NameForAssistiveTechnology(HWND control, const wchar_t* name);
