/*
 * Switches a progress bar control between a marquee with a running count over it and a plain bar
 * with a position. The flag busy_ records which style is set, and the subclass procedure reads it
 * when painting. Attach must come first, since the rest works on bar_.
 */
#include "app/windows/ProgressBar.h"

#include <commctrl.h>

#include <algorithm>
#include <limits>

void ProgressBar::Attach(HWND bar, const FontHandle& font) {
  bar_ = bar;
  // Only the address is kept, so a font replaced in the handle is used at the next paint; the
  // handle must outlive the painting.
  font_ = &font;
  SetWindowSubclass(bar_, Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
}

void ProgressBar::Busy(std::int64_t count) {
  // Only the first call sets the style, which the marquee message needs; later calls just change
  // the count.
  if (!busy_) {
    SetWindowLongPtrW(bar_, GWL_STYLE, GetWindowLongPtrW(bar_, GWL_STYLE) | PBS_MARQUEE);
    SendMessageW(bar_, PBM_SETMARQUEE, TRUE, 30);
    busy_ = true;
  }
  count_ = std::to_wstring(count);
  ShowWindow(bar_, SW_SHOW);
  InvalidateRect(bar_, nullptr, FALSE);
}

void ProgressBar::Show(std::int64_t done, std::int64_t total) {
  EndBusy();
  const auto clamp = [](std::int64_t value) {
    // The control takes 32-bit values, so 3000000000 is cut to 2147483647.
    return static_cast<LPARAM>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
  };
  SendMessageW(bar_, PBM_SETRANGE32, 0, clamp(total));
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(clamp(done)), 0);
  ShowWindow(bar_, SW_SHOW);
  InvalidateRect(bar_, nullptr, FALSE);
}

void ProgressBar::Hide() {
  ShowWindow(bar_, SW_HIDE);
  EndBusy();
}

void ProgressBar::EndBusy() {
  if (!busy_) return;
  SendMessageW(bar_, PBM_SETMARQUEE, FALSE, 0);
  SetWindowLongPtrW(bar_, GWL_STYLE,
                    GetWindowLongPtrW(bar_, GWL_STYLE) & ~static_cast<LONG_PTR>(PBS_MARQUEE));
  busy_ = false;
}

LRESULT CALLBACK ProgressBar::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR /*id*/, DWORD_PTR data) {
  // The control paints first, or it would cover the count. Its WM_PAINT handling has ended by
  // then, hence GetDC below.
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  auto* self = reinterpret_cast<ProgressBar*>(data);
  // Over the busy bar, the cards read so far, as the Qt window shows them.
  if (message == WM_PAINT && self->busy_ && !self->count_.empty()) {
    HDC dc = GetDC(window);
    RECT rect;
    GetClientRect(window, &rect);
    HGDIOBJ previous = SelectObject(dc, self->font_->get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, self->count_.c_str(), -1, &rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
  }
  // The procedure and id must match those given in Attach.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, Procedure, 1);
  return result;
}
