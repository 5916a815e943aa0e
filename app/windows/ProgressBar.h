// The bar at the bottom of the native window, as the command's runner paints
// it: a busy bar with the count of cards read over it while they are read,
// then a bar of the cards settled of those read; hidden between commands.
// A wrapper of the system's progress bar control, which it paints over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/windows/OwnedHandles.h"

class ProgressBar {
 public:
  ProgressBar() = default;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The bar control to paint, and the window's font (which changes with the
  // display's scale) for the count over it.
  void Attach(HWND bar, const FontHandle& font);
  // While the cards are read: a busy bar, `count` over it.
  void Busy(std::int64_t count);
  // As the cards are moved: `done` of `total`.
  void Show(std::int64_t done, std::int64_t total);
  void Hide();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                    UINT_PTR id, DWORD_PTR self);
  // The bar as a plain one again.
  void EndBusy();

  HWND bar_ = nullptr;
  const FontHandle* font_ = nullptr;
  bool busy_ = false;
  std::wstring count_;
};
