// The native window's controls as the stored layout lists them, with the
// identifiers they are created under (the tests find them by these too).
#pragma once

#include "StoredLayout.h"

// Each control is created under its id: the first plus its place in the
// stored order.
inline constexpr int kFirstControlId = 100;
constexpr int ControlId(FormControl control) { return kFirstControlId + static_cast<int>(control); }
inline constexpr int kControlCount =
    static_cast<int>(sizeof kStoredControls / sizeof kStoredControls[0]);

// The window classes: the form's, as the platform it was first written on
// named it, and the panel's.
inline constexpr wchar_t kFormClass[] = L"TForm1";
inline constexpr wchar_t kPanelClass[] = L"TPanel";
