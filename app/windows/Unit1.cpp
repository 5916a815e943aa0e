#include "app/windows/Unit1.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "DefaultPassword.h"
#include "app/FailureDisplay.h"
#include "app/windows/Controls.h"
#include "platform/Exception.h"
#include "platform/System.h"

namespace {

std::u16string WindowText(HWND window) {
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(
      window, reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(text.size()))));
  return text;
}

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) ||
         (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) ||
         message == WM_CONTEXTMENU || message == WM_IME_CHAR || message == WM_IME_COMPOSITION;
}

void RegisterClasses(HINSTANCE instance, WNDPROC form_proc, WNDPROC panel_proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW form = {};
  form.cbSize = sizeof form;
  form.lpfnWndProc = form_proc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;
  WNDCLASSEXW panel = form;
  panel.hIcon = panel.hIconSm = nullptr;
  // The panel is in the window colour.
  panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  panel.lpszClassName = kPanelClass;
  panel.lpfnWndProc = panel_proc;
  if (!RegisterClassExW(&form) || !RegisterClassExW(&panel))
    throw Exception("Cannot register the window classes");
  registered = true;
}

}  // namespace

TForm1::TForm1(std::shared_ptr<ClientLibrary> library) : TFormCommand(std::move(library)) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClasses(instance, FormProc, PanelProc);
  // A fixed single border with the system menu, minimize and close only.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame = {0, 0, kFormWidth, kFormHeight};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  window_ = CreateWindowExW(0, kFormClass, kFormCaption, style,
                            work.left + (work.right - work.left - width) / 2,
                            work.top + (work.bottom - work.top - height) / 2, width, height,
                            nullptr, nullptr, instance, nullptr);
  if (window_ == nullptr) throw Exception("Cannot create the window");
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The icon, in the sizes the title bar and the task bar draw.
  for (const auto& [which, size] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}})
    SendMessageW(
        window_, WM_SETICON, static_cast<WPARAM>(which),
        reinterpret_cast<LPARAM>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                            GetSystemMetrics(size), GetSystemMetrics(size), 0)));
  HDC screen = GetDC(nullptr);
  const int height_pixels = -MulDiv(kFormFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  font_ = CreateFontW(height_pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, kFormFontFamily);
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  CreateControls();
}

TForm1::~TForm1() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

void TForm1::CreateControls() {
  constexpr int count = static_cast<int>(sizeof kStoredControls / sizeof kStoredControls[0]);
  controls_.assign(count, nullptr);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto create = [&](int index, const auto& create_self) -> void {
    if (controls_[static_cast<std::size_t>(index)] != nullptr) return;
    const StoredControl& c = kStoredControls[index];
    HWND parent = window_;
    if (c.parent != nullptr) {
      create_self(StoredControlIndex(c.parent), create_self);
      parent = controls_[static_cast<std::size_t>(StoredControlIndex(c.parent))];
    }
    const std::string kind = c.kind;
    const wchar_t* window_class = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE, extended = 0;
    if (kind == "QLabel") {
      style |= SS_LEFT | SS_NOPREFIX;
    } else if (kind == "QLineEdit") {
      window_class = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      extended = WS_EX_CLIENTEDGE;
      if (c.password) style |= ES_PASSWORD;
      if (c.read_only) style |= ES_READONLY;
      if (!c.enabled) style |= WS_DISABLED;
    } else if (kind == "QFrame") {
      window_class = kPanelClass;
      extended = WS_EX_CONTROLPARENT;
    } else if (kind == "QProgressBar") {
      window_class = PROGRESS_CLASSW;
      style &= ~WS_VISIBLE;  // shown while a command runs
    } else if (kind == "QPushButton") {
      window_class = L"BUTTON";
      // Neither the default button nor one with an accelerator: Enter in a
      // box starts nothing.
      style |= WS_TABSTOP | BS_PUSHBUTTON;
    }
    HWND control = CreateWindowExW(
        extended, window_class, c.text, style, c.x, c.y, c.width, c.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)), instance, nullptr);
    if (control == nullptr) throw Exception(std::string("Cannot create the control ") + c.name);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (c.password) SendMessageW(control, EM_SETPASSWORDCHAR, '*', 0);
    if (c.max_length > 0) SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(c.max_length), 0);
    if (kind == "QLabel") {
      // Labels size themselves to their text, as the stored sizes were
      // measured in the form's font; where the system substitutes a wider
      // one, they grow.
      HDC dc = GetDC(control);
      HGDIOBJ previous = SelectObject(dc, font_);
      SIZE extent = {};
      GetTextExtentPoint32W(dc, c.text, static_cast<int>(std::wcslen(c.text)), &extent);
      SelectObject(dc, previous);
      ReleaseDC(control, dc);
      if (extent.cx > c.width)
        SetWindowPos(control, nullptr, 0, 0, extent.cx, c.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    controls_[static_cast<std::size_t>(index)] = control;
  };
  // The tab order is the order of creation: the tab stops first, in the
  // stored order, then the rest.
  for (const char* name : kTabOrder) create(StoredControlIndex(name), create);
  for (int i = 0; i < count; ++i) create(i, create);

  edDatabase = Control("edDatabase");
  edUser = Control("edUser");
  edPassword = Control("edPassword");
  edOldCode = Control("edOldCode");
  edNewCode = Control("edNewCode");
  Edit1 = Control("Edit1");
  Edit2 = Control("Edit2");
  Panel1 = Control("Panel1");
  barProgress = Control("barProgress");
  butExecute = Control("butExecute");
  SetWindowTextW(edPassword, reinterpret_cast<const wchar_t*>(
                                 Win1251ToUtf16(Win1251FromUtf8(kDefaultPassword).bytes).c_str()));
}

HWND TForm1::Control(const char* name) const {
  return controls_[static_cast<std::size_t>(StoredControlIndex(name))];
}

void TForm1::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetFocus(edDatabase);
}

void TForm1::butExecuteClick(HWND /*Sender*/) { ExecuteCommand(); }

LRESULT CALLBACK TForm1::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT CALLBACK TForm1::PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The button's notifications are the form's to handle.
  if (message == WM_COMMAND) return SendMessageW(GetParent(window), message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == ControlId("butExecute") && HIWORD(wparam) == BN_CLICKED && !running_) {
        // A failure that escapes the command is shown here; the window stays
        // usable. While the command runs: the wait cursor, and no input.
        RunWithFailureDisplay([this] {
          running_ = true;
          last_progress_paint_ = 0;
          SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
          struct Finish {
            TForm1& form;
            ~Finish() {
              ShowWindow(form.barProgress, SW_HIDE);
              form.running_ = false;
              SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
            }
          } finish{*this};
          butExecuteClick(butExecute);
        });
      }
      return 0;
    case WM_SETCURSOR:
      if (running_) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // Closing is refused while a command runs.
      if (running_) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

Win1251Text TForm1::TextOf(Box box) const {
  HWND control = box == Box::User       ? edUser
                 : box == Box::Password ? edPassword
                 : box == Box::OldCode  ? edOldCode
                                        : edNewCode;
  return Win1251FromUtf16(WindowText(control));
}

std::string TForm1::DatabaseText() const {
  return System::FileNameFromUtf16(WindowText(edDatabase));
}

std::string TForm1::CaptionText() const { return Win1251FromUtf16(WindowText(window_)).bytes; }

bool TForm1::ShowProgress(std::int64_t done, std::int64_t total) {
  // The bar is repainted at most five times a second, and at the start and
  // the end of the walk: often enough to show the work moving, rarely enough
  // to cost nothing beside it.
  const bool first = !IsWindowVisible(barProgress);
  const bool walk_starts = total >= 0 && progress_busy_;
  const ULONGLONG now = GetTickCount64();
  if (!first && !walk_starts && done != total && now - last_progress_paint_ < 200) return true;
  last_progress_paint_ = now;
  const LONG_PTR style = GetWindowLongPtrW(barProgress, GWL_STYLE);
  if (total < 0) {
    // The card table is still being read: a busy bar.
    if (!progress_busy_) {
      SetWindowLongPtrW(barProgress, GWL_STYLE, style | PBS_MARQUEE);
      SendMessageW(barProgress, PBM_SETMARQUEE, TRUE, 30);
      progress_busy_ = true;
    }
  } else {
    if (progress_busy_) {
      SendMessageW(barProgress, PBM_SETMARQUEE, FALSE, 0);
      SetWindowLongPtrW(barProgress, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
      progress_busy_ = false;
    }
    const auto clamp = [](std::int64_t value) {
      return static_cast<LPARAM>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
    };
    SendMessageW(barProgress, PBM_SETRANGE32, 0, clamp(total));
    SendMessageW(barProgress, PBM_SETPOS, static_cast<WPARAM>(clamp(done)), 0);
  }
  if (first) ShowWindow(barProgress, SW_SHOW);
  PumpMessages();
  return true;
}

void TForm1::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (IsInput(message.message) && (message.hwnd == window_ || IsChild(window_, message.hwnd)))
      continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
