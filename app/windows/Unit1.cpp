#include "app/windows/Unit1.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "app/windows/AccessibleName.h"
#include "app/windows/DisplayScale.h"
#include "app/windows/Resources.h"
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

// The window's outer size for the form's client area at the given scale.
SIZE FrameAt(DWORD style, UINT dpi) {
  RECT frame = {0, 0, Scaled(kFormWidth, dpi), Scaled(kFormHeight, dpi)};
  FrameAroundAt(frame, style, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

TForm1::TForm1(std::shared_ptr<ClientLibrary> library) : FormCommand(std::move(library)) {
  // The bottom panel's class: a plain window in the window colour, whose
  // button's notifications go to the form.
  if (!RegisterWindowClass(kPanelClass, PanelProc, [](WNDCLASSEXW& panel) {
        panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      }))
    throw Exception("Cannot register the panel's window class");
  // A fixed single border with the system menu, minimize and close only.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  dpi_ = WindowDpi(nullptr);
  SIZE frame = FrameAt(style, dpi_);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND window =
      CreateBound(0, kFormCaption, style, work.left + (work.right - work.left - frame.cx) / 2,
                  work.top + (work.bottom - work.top - frame.cy) / 2, frame.cx, frame.cy, nullptr);
  if (window == nullptr) throw Exception("Cannot create the window");
  try {
    // The display it came up on may have a scale of its own.
    if (const UINT dpi = WindowDpi(window); dpi != dpi_) {
      dpi_ = dpi;
      frame = FrameAt(style, dpi_);
      SetWindowPos(window, nullptr, work.left + (work.right - work.left - frame.cx) / 2,
                   work.top + (work.bottom - work.top - frame.cy) / 2, frame.cx, frame.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FitTheFrame();
    TakeTheScale();
    CreateControls();
    LayOut();
    session_ =
        std::make_unique<SessionWatch>([this](SessionTurn turn) { TakeSessionTurn(turn, true); });
  } catch (...) {
    // No destructor runs for a constructor that fails: the window must not
    // outlive this object knowing it. The font and icons go with their
    // owners, after it.
    session_.reset();
    DestroyUnbound();
    throw;
  }
}

TForm1::~TForm1() {
  // The watch first: it calls into the runner.
  session_.reset();
  DestroyUnbound();
}

void TForm1::CreateControls() {
  controls_.fill(nullptr);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto create = [&](FormControl id, const auto& create_self) -> void {
    if (Control(id) != nullptr) return;
    const StoredControl& c = Stored(id);
    HWND parent = Handle();
    if (c.parent) {
      create_self(*c.parent, create_self);
      parent = Control(*c.parent);
    }
    // A box's label is made just before it: assistive technology names a
    // box by the label before it (the labels take no tab stop, so the
    // boxes' order is kept).
    for (const StoredControl& label : kStoredControls)
      if (label.buddy == id) create_self(label.id, create_self);
    const wchar_t* window_class = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE, extended = 0;
    // Every kind the stored layout can hold (its generator refuses any
    // other), each drawn: a new kind is a compiler warning here.
    switch (c.kind) {
      case ControlKind::Label:
        window_class = L"STATIC";
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::Edit:
        window_class = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        extended = WS_EX_CLIENTEDGE;
        if (c.password) style |= ES_PASSWORD;
        if (c.read_only) style |= ES_READONLY;
        if (!c.enabled) style |= WS_DISABLED;
        break;
      case ControlKind::Panel:
        window_class = kPanelClass;
        extended = WS_EX_CONTROLPARENT;
        break;
      case ControlKind::ProgressBar:
        window_class = PROGRESS_CLASSW;
        style &= ~WS_VISIBLE;  // shown while a command runs
        break;
      case ControlKind::Button:
        window_class = L"BUTTON";
        // Neither the default button nor one with an accelerator: Enter in
        // a box starts nothing.
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    }
    HWND control = CreateWindowExW(
        extended, window_class, c.text, style, c.x, c.y, c.width, c.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(id))), instance, nullptr);
    if (control == nullptr) throw Exception(std::string("Cannot create the control ") + c.name);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (c.password) SendMessageW(control, EM_SETPASSWORDCHAR, '*', 0);
    if (c.max_length > 0) SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(c.max_length), 0);
    if (c.kind == ControlKind::ProgressBar) progress_.Attach(control, font_);
    if (c.accessible_name != nullptr) NameForAssistiveTechnology(control, c.accessible_name);
    controls_[static_cast<std::size_t>(id)] = control;
  };
  // The tab order is the order of creation: the tab stops first, in the
  // stored order (each after its label), then the rest.
  for (const FormControl id : kTabOrder) create(id, create);
  for (const StoredControl& c : kStoredControls)
    if (!c.buddy) create(c.id, create);
}

void TForm1::TakeTheScale() {
  // The new font and icons are in use before the old ones go.
  FontHandle font(CreateFontW(-MulDiv(kFormFontPoints, static_cast<int>(dpi_), 72), 0, 0, 0,
                              FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                              kFormFontFamily));
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  for (HWND control : controls_)
    if (control != nullptr)
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  font_ = std::move(font);
  // The icon, in the sizes the title bar and the task bar draw at this
  // scale.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto icon = [&](int metric) {
    const int size = MetricAt(metric, dpi_);
    return IconHandle(static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(CARDRECODE_ICON), IMAGE_ICON, size, size, 0)));
  };
  IconHandle big = icon(SM_CXICON), small = icon(SM_CXSMICON);
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  big_icon_ = std::move(big);
  small_icon_ = std::move(small);
}

void TForm1::FitTheFrame() {
  // The frame the system draws may differ from the one it computes for the
  // scale: the client area is what must be the form's.
  RECT client, window;
  GetClientRect(Handle(), &client);
  GetWindowRect(Handle(), &window);
  const int dx = Scaled(kFormWidth, dpi_) - client.right;
  const int dy = Scaled(kFormHeight, dpi_) - client.bottom;
  if (dx != 0 || dy != 0)
    SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left + dx,
                 window.bottom - window.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::LayOut() {
  for (const StoredControl& c : kStoredControls) {
    HWND control = Control(c.id);
    if (control == nullptr) continue;  // a scale change while they are made
    // Each edge scaled, so that controls that touch in the form still
    // touch, and none overlaps.
    const int left = Scaled(c.x, dpi_), top = Scaled(c.y, dpi_);
    int width = Scaled(c.x + c.width, dpi_) - left;
    const int height = Scaled(c.y + c.height, dpi_) - top;
    if (c.kind == ControlKind::Label) {
      // A label is as wide as its text in the font in use, as the form's
      // labels size themselves: the stored widths were measured in a font
      // the system may replace with a wider one.
      HDC dc = GetDC(control);
      HGDIOBJ previous = SelectObject(dc, font_.get());
      SIZE extent = {};
      GetTextExtentPoint32W(dc, c.text, static_cast<int>(std::wcslen(c.text)), &extent);
      SelectObject(dc, previous);
      ReleaseDC(control, dc);
      width = extent.cx;
    }
    SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TForm1::Show() {
  focused_ = edDatabase();
  ShowWindow(Handle(), SW_SHOWNORMAL);
  UpdateWindow(Handle());
  SetFocus(edDatabase());
}

void TForm1::butExecuteClick(HWND /*Sender*/) {
  RunCommand();
  // Told to end during the run, the window goes now that it has stopped.
  if (end_after_run_ && Handle() != nullptr) DestroyWindow(Handle());
}

LRESULT CALLBACK TForm1::PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The button's notifications are the form's to handle.
  if (message == WM_COMMAND) return SendMessageW(GetParent(window), message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

const wchar_t* TForm1::ClassName() const { return kFormClass; }

void TForm1::DescribeClass(WNDCLASSEXW& window_class) const {
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(CARDRECODE_ICON));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(CARDRECODE_ICON), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
}

void TForm1::End() {
  if (Running()) {
    Runner().RequestStop();
    end_after_run_ = true;
  } else if (Handle() != nullptr) {
    DestroyWindow(Handle());
  }
}

void TForm1::TakeSessionTurn(SessionTurn turn, bool on_watch_thread) {
  switch (turn) {
    case SessionTurn::Ending:
      // A logoff or a shutdown may go on: a running command stops after the
      // batch or card in flight now, while the program may still run.
      Runner().RequestStop();
      break;
    case SessionTurn::Cancelled:
      // A command still under way goes on.
      if (Running()) Runner().WithdrawStop();
      break;
    case SessionTurn::Ended:
      if (!on_watch_thread) {
        End();
        break;
      }
      // Windows may end the program once the watch answers: it answers
      // when the batch or card in flight has settled, or the call under it
      // has been cut, within the stop's bound, with a little more for the
      // rollback and the detach.
      Runner().RequestStop();
      const auto end = std::chrono::steady_clock::now() + SilentServerWatch::kBounds.stop +
                       std::chrono::seconds(5);
      while (Running() && std::chrono::steady_clock::now() < end) Sleep(20);
      break;
  }
}

LRESULT TForm1::WindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == ControlId(FormControl::butExecute) && HIWORD(wparam) == BN_CLICKED)
        butExecuteClick(butExecute());
      return 0;
    case WM_SETCURSOR:
      if (Running()) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The focus stays where the operator left it when the window is left
      // (a notice, another program) and comes back, as in a dialog box.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) focused_ = focus;
      } else if (focused_ != nullptr && IsWindow(focused_)) {
        SetFocus(focused_);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (focused_ != nullptr && IsWindow(focused_)) SetFocus(focused_);
      return 0;
    case WM_CLOSE:
      // The operator's close (its button, Alt+F4) is input, swallowed during
      // a command; a close that still comes is another program's, as at a
      // shutdown, and ends the program as a logoff does.
      End();
      return 0;
    case WM_SYSCOMMAND:
      // The operator's close from the taskbar or the system menu is not
      // input the window sees: refused while a command runs, like the rest.
      if ((wparam & 0xFFF0) == SC_CLOSE && Running()) return 0;
      break;
    case WM_QUERYENDSESSION:
      TakeSessionTurn(SessionTurn::Ending, false);
      return TRUE;
    case WM_ENDSESSION:
      TakeSessionTurn(wparam ? SessionTurn::Ended : SessionTurn::Cancelled, false);
      return 0;
    case WM_DPICHANGED: {
      // Moved to a display of another scale, or the scale changed: the
      // form laid out again at the new one, where the system suggests.
      dpi_ = HIWORD(wparam);
      TakeTheScale();
      LayOut();
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      FitTheFrame();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Win1251Text TForm1::TextOf(Box box) const {
  HWND control = box == Box::User       ? edUser()
                 : box == Box::Password ? edPassword()
                 : box == Box::OldCode  ? edOldCode()
                                        : edNewCode();
  return Win1251FromUtf16(WindowText(control));
}

System::FileName TForm1::DatabaseText() const {
  return System::FileNameFromUtf16(WindowText(edDatabase()));
}

std::string TForm1::CaptionText() const { return Win1251FromUtf16(WindowText(Handle())).bytes; }

void TForm1::ShowRunning(bool running) {
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(running ? IDC_WAIT : IDC_ARROW)));
  if (!running) progress_.Hide();
}

void TForm1::PaintProgress(std::int64_t done, std::int64_t total) {
  // While the cards are still read, a busy bar with the count so far.
  if (total < 0)
    progress_.Busy(done);
  else
    progress_.Show(done, total);
}

void TForm1::ProcessEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (IsInput(message.message) && (message.hwnd == Handle() || IsChild(Handle(), message.hwnd)))
      continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
