// The native window's controls as the stored layout lists them, with the
// identifiers they are created under (the tests find them by these too).
#pragma once

#include <cstring>

#include "StoredLayout.h"

inline constexpr int kFirstControlId = 100;

// The index of the named control in kStoredControls, or -1.
inline int StoredControlIndex(const char* name) {
  for (int i = 0; i < static_cast<int>(sizeof kStoredControls / sizeof kStoredControls[0]); ++i)
    if (std::strcmp(kStoredControls[i].name, name) == 0) return i;
  return -1;
}

inline int ControlId(const char* name) { return kFirstControlId + StoredControlIndex(name); }

// The window classes: the form's, as the platform it was first written on
// named it, and the panel's.
inline constexpr wchar_t kFormClass[] = L"TForm1";
inline constexpr wchar_t kPanelClass[] = L"TPanel";
