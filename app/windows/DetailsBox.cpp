#include "app/windows/DetailsBox.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Places and sizes in dialog units, which follow the dialog's font and so
// the display's scale.
constexpr short kMargin = 7;
constexpr short kWidth = 280;
constexpr short kIconSize = 21;
constexpr short kTextLeft = kMargin + kIconSize + 8;
constexpr short kDetailsHeight = 110;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

// A dialog template in memory: the header, then each item, each on a
// DWORD's bound.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& title, short items) {
    DLGTEMPLATE header{};
    header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    header.cdit = static_cast<WORD>(items);
    header.cx = kWidth;
    header.cy = 100;  // set again once the text is measured
    Add(&header, sizeof header);
    Word(0);  // no menu
    Word(0);  // the dialog's own class
    Text(title);
    Word(8);  // the font's points
    Text(L"MS Shell Dlg");
  }

  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind,
            const std::wstring& text) {
    Align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    Add(&item, sizeof item);
    Word(0xFFFF);  // a class by its atom
    Word(kind);
    Text(text);
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void Add(const void* data, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
  }
  void Word(WORD word) { Add(&word, sizeof word); }
  void Text(const std::wstring& text) { Add(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }
  void Align() {
    while (bytes_.size() % sizeof(DWORD) != 0) bytes_.push_back(0);
  }

  // DWORD-aligned storage, as the system reads a template.
  std::vector<std::uint8_t> bytes_;
};

constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;

struct Shown {
  const std::wstring& text;
  const std::wstring& details;
  bool error;
};

// The edit box breaks lines at "\r\n" only.
std::wstring WithReturns(const std::wstring& text) {
  std::wstring with;
  for (const wchar_t letter : text) {
    if (letter == L'\n') with += L'\r';
    with += letter;
  }
  return with;
}

INT_PTR CALLBACK DetailsBoxProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto& shown = *reinterpret_cast<const Shown*>(lparam);
      SendDlgItemMessageW(dialog, kDetailsIconId, STM_SETICON,
                          reinterpret_cast<WPARAM>(
                              LoadIconW(nullptr, MAKEINTRESOURCEW(shown.error ? 32513 : 32516))),
                          0);
      HWND text = GetDlgItem(dialog, 0xFFFF);
      SetWindowTextW(text, shown.text.c_str());
      SetDlgItemTextW(dialog, kDetailsBoxId, WithReturns(shown.details).c_str());
      // The text's height as its font draws it at the text's width; the
      // details and the button go below it.
      RECT place{kTextLeft, kMargin, kWidth - kMargin, kMargin + 8};
      MapDialogRect(dialog, &place);
      RECT measured{0, 0, place.right - place.left, 0};
      HDC context = GetDC(text);
      const HGDIOBJ font =
          SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)));
      DrawTextW(context, shown.text.c_str(), static_cast<int>(shown.text.size()), &measured,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
      SelectObject(context, font);
      ReleaseDC(text, context);
      RECT icon{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
      MapDialogRect(dialog, &icon);
      const int text_bottom =
          static_cast<int>(std::max<LONG>(place.top + measured.bottom, icon.bottom));
      MoveWindow(text, place.left, place.top, place.right - place.left, measured.bottom, FALSE);
      RECT gaps{kMargin, kDetailsHeight, kButtonWidth, kButtonHeight};
      MapDialogRect(dialog, &gaps);
      const int margin = gaps.left, details_height = gaps.top;
      RECT width{0, 0, kWidth, 0};
      MapDialogRect(dialog, &width);
      const int client_width = width.right;
      const int details_top = text_bottom + margin;
      MoveWindow(GetDlgItem(dialog, kDetailsBoxId), margin, details_top, client_width - 2 * margin,
                 details_height, FALSE);
      const int button_top = details_top + details_height + margin;
      MoveWindow(GetDlgItem(dialog, IDOK), (client_width - gaps.right) / 2, button_top, gaps.right,
                 gaps.bottom, FALSE);
      RECT frame{0, 0, client_width, button_top + gaps.bottom + margin};
      AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
      RECT now;
      GetWindowRect(dialog, &now);
      const int frame_width = frame.right - frame.left, frame_height = frame.bottom - frame.top;
      // Centred again, as the message box is, on the screen or its owner.
      RECT area;
      HWND owner = GetWindow(dialog, GW_OWNER);
      if (owner != nullptr)
        GetWindowRect(owner, &area);
      else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - frame_width) / 2,
                   area.top + (area.bottom - area.top - frame_height) / 2, frame_width,
                   frame_height, SWP_NOZORDER);
      // The whole list selected, so that Ctrl+C takes it; Enter and Escape
      // close the box, as the message box's.
      HWND details = GetDlgItem(dialog, kDetailsBoxId);
      SetFocus(details);
      SendMessageW(details, EM_SETSEL, 0, -1);
      MessageBeep(shown.error ? MB_ICONERROR : MB_ICONINFORMATION);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowDetailsBox(HWND owner, const std::wstring& title, const std::wstring& text,
                    const std::wstring& details, bool error) {
  DialogTemplate dialog(title, 4);
  dialog.Item(SS_ICON, kMargin, kMargin, kIconSize, kIconSize, kDetailsIconId, kStaticClass, L"");
  dialog.Item(SS_LEFT | SS_NOPREFIX, kTextLeft, kMargin, kWidth - kTextLeft - kMargin, 8, 0xFFFF,
              kStaticClass, L"");
  dialog.Item(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
              kMargin, 20, kWidth - 2 * kMargin, kDetailsHeight, kDetailsBoxId, kEditClass, L"");
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, (kWidth - kButtonWidth) / 2, 140, kButtonWidth,
              kButtonHeight, IDOK, kButtonClass, L"OK");
  const Shown shown{text, details, error};
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, DetailsBoxProcedure,
                          reinterpret_cast<LPARAM>(&shown));
}
