// A notice with details: the message box's look (its icon, its text, one OK
// button) with, below the text, the whole of what the text names in part
// (every card a command left behind), in a read-only box where it is
// selected from the start, so that Ctrl+C takes all of it. Windows's own
// message box has no such place on XP, and its Ctrl+C copies only what it
// shows. A dialog of the system's own class (#32770), built in memory.
#pragma once

#include <windows.h>

#include <string>

// The id of the details' box in the dialog; the text has the message box's
// own (0xFFFF), the icon's and the button's are the message box's too.
inline constexpr int kDetailsBoxId = 1000;
inline constexpr int kDetailsIconId = 20;

// Shows the box, modal to `owner`, and returns when the operator has
// closed it. Line breaks are "\n".
void ShowDetailsBox(HWND owner, const std::wstring& title, const std::wstring& text,
                    const std::wstring& details, bool error);
