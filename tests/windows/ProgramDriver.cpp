/*
 * Launches a program in a process of its own and works its windows through window messages and
 * synthesized keystrokes, polling with short sleeps until a window appears or goes away.
 * WaitForWindow has to succeed before the text, click, key and focus methods are used, because
 * they reach the controls through the form handle it stores. Run is the usual path: fill the
 * fields, click, then let WaitForBox read and close one box after another. Texts are read by
 * message, but a box's icon is recognised by comparing screen pixels. The set of process handles
 * is shared by the drivers and TerminateDrivenPrograms under one mutex.
 */
#include "tests/windows/ProgramDriver.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>

#include "app/windows/DetailsBox.h"

namespace {

// The processes of the drivers alive now, for the watchdog.
std::mutex driven_lock;
// The handles are borrowed from the drivers. A driver takes its handle out under the lock before
// closing it, so a handle found here is still open.
std::set<HANDLE> driven;

struct Search {
  DWORD process;
  const wchar_t* window_class;
  HWND found;
};

// The first visible match wins, since returning FALSE ends the enumeration; `found` stays null
// when there is none. Hidden windows are passed over, so a form that exists but is not shown yet
// does not count.
BOOL CALLBACK FindTopLevel(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t window_class[64] = {};
  GetClassNameW(window, window_class, 64);
  if (process == search->process && IsWindowVisible(window) &&
      std::wstring(window_class) == search->window_class) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The result is in the form CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: each entry ends
// with a zero and one more zero ends the block, as in A=1, zero, PATH=C:\x, zero, zero.
std::wstring EnvironmentBlock(const std::wstring& path) {
  // The test's own environment, with PATH replaced.
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != 0; entry += wcslen(entry) + 1) {
    const std::wstring line = entry;
    // Windows ignores case in variable names, so "Path=" must go too, or the block would hold two
    // of them. The equals sign in the comparison keeps PATHEXT.
    if (_wcsnicmp(line.c_str(), L"PATH=", 5) == 0) continue;
    block += line;
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  block += L"PATH=" + path;
  block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A picture of the given size, drawn by `draw` onto a memory DC compatible
// with the screen, as pixels of 32 bits.
template <typename Draw>
std::vector<DWORD> Pixels(int width, int height, const Draw& draw) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's DC on purpose: a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  draw(memory, screen);
  // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out before the
  // pixels are read.
  SelectObject(memory, previous);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for rows from the top down, so the first pixel is the top left one. At
  // 32 bits a row needs no padding, and width times height values hold the picture.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<std::size_t>(width * height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// What a rectangle of the screen shows.
std::vector<DWORD> ScreenPixels(const RECT& rect) {
  return Pixels(rect.right - rect.left, rect.bottom - rect.top, [&](HDC memory, HDC screen) {
    BitBlt(memory, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left,
           rect.top, SRCCOPY);
  });
}

// A system icon drawn as a static control draws it, on the background the
// screen gave (0x00RRGGBB).
std::vector<DWORD> DrawnIcon(int icon, int width, int height, DWORD background) {
  // The pixel layout has red in the high byte while a COLORREF has it in the low one, so the
  // channels are taken apart and put together again: 0x00F0E0D0 becomes RGB(0xF0, 0xE0, 0xD0).
  return Pixels(width, height, [&](HDC memory, HDC) {
    HBRUSH brush = CreateSolidBrush(
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // With zero sizes and DI_DEFAULTSIZE the icon is drawn at the system's icon size, whatever the
    // size of the picture around it.
    DrawIconEx(memory, 0, 0, LoadIconW(nullptr, MAKEINTRESOURCEW(icon)), 0, 0, 0, nullptr,
               DI_NORMAL | DI_DEFAULTSIZE);
  });
}

// Adds up the distances of the three colour bytes and ignores the top byte: 0x00102030 against
// 0x00112E30 gives 1 + 14 + 0 = 15. Pixels that only the longer picture has are not counted.
long long Difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  long long sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                      static_cast<int>((b[i] >> shift) & 0xFF));
  return sum;
}

// The system icon a message box shows, read off the screen: the picture of
// its icon control compared with the error and the information icons drawn
// here (a handle of another process's icon cannot be read). 0 when neither
// is clearly it.
// A window's text however long.
std::wstring WholeText(HWND window) {
  // The reported length leaves out the closing zero, so one more character is reserved for it.
  // WM_GETTEXT returns the count without the zero, and the resize then cuts it off: for "Done" the
  // buffer is 5 long and the result 4.
  std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                    L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// Ctrl+C pressed in the box, as the keyboard sends it, and the text it
// put on the clipboard (the clipboard's change waited for, five seconds at
// most).
std::wstring CopiedWithCtrlC(HWND box) {
  // Taken before the keys are sent, so that even a copy made at once is seen as a change.
  const DWORD before = GetClipboardSequenceNumber();
  // SendInput names no window; the keys go to whatever is in the foreground, so the box has to be
  // there first.
  SetForegroundWindow(box);
  std::vector<INPUT> inputs;
  using Key = std::pair<WORD, bool>;  // the key, and whether it is let go
  for (const auto& [vk, up] :
       {Key{VK_CONTROL, false}, Key{'C', false}, Key{'C', true}, Key{VK_CONTROL, true}}) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  const ULONGLONG end = GetTickCount64() + 5000;
  while (GetClipboardSequenceNumber() == before && GetTickCount64() < end) Sleep(20);
  std::wstring copied;
  // An empty result means that the clipboard did not change in time or could not be opened; old
  // clipboard contents are not passed off as the box's text.
  if (GetClipboardSequenceNumber() == before || !OpenClipboard(nullptr)) return copied;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data)); text != nullptr) {
      // Copied while the memory is locked and the clipboard open, because the data belongs to the
      // clipboard and not to this process.
      copied = text;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return copied;
}

// Returns the resource number of the matching system icon. Zero also stands for a box without an
// icon control, so the caller can simply try again while the box is still painting.
int ShownIcon(HWND box) {
  HWND icon = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = child;
  if (icon == nullptr) return 0;
  RECT rect;
  GetWindowRect(icon, &rect);
  const std::vector<DWORD> shown = ScreenPixels(rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // The top left pixel is taken as the background, on the assumption that the icon's shape leaves
  // that corner free. Drawing both candidates on it keeps the dialog's colour out of the
  // comparison.
  const long long error = Difference(shown, DrawnIcon(32513, width, height, shown.front()));
  const long long information = Difference(shown, DrawnIcon(32516, width, height, shown.front()));
  // One candidate must be more than four times closer than the other. Differences of 1000 and 5000
  // decide for the first (4000 < 5000); 1000 and 3000 decide for neither, as happens with a half
  // painted icon.
  if (error * 4 < information) return 32513;
  if (information * 4 < error) return 32516;
  return 0;
}

}  // namespace

// A UTF-8 text never has fewer bytes than it has UTF-16 units, so its byte count is room enough;
// the resize then trims it. A two-byte letter becomes one unit, a four-byte character two.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  // One UTF-16 unit takes at most three bytes, as the euro sign does; a surrogate pair takes four
  // for its two units, within the six reserved.
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

std::wstring FileVersion(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  // No version resource, or no such file, gives an empty text and not an error.
  if (size == 0) return L"";
  std::vector<BYTE> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr)
    return L"";
  // Each DWORD packs two 16-bit numbers: 0x00010002 and 0x00030004 give "1.2.3". The fourth number
  // is left out. `fixed` points into `data`, which therefore has to live until here.
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
         std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
         std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

std::wstring BuiltFile(const char* unix_path) {
  // Wine names the Unix root Z:.
  std::wstring path = L"Z:" + Wide(unix_path);
  // Backslashes matter beyond looks: the ProgramDriver constructor finds the program's folder by
  // the last one.
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring ProgramPath() { return BuiltFile(CARDRECODE_EXE); }

std::wstring PathWithoutClient() { return L"C:\\windows\\system32;C:\\windows"; }

// The client's folder comes first, so it is searched before the system folders. With the variable
// unset the result equals PathWithoutClient.
std::wstring PathWithClient() {
  const char* folder = std::getenv("CARDRECODE_CLIENT_DIR");
  return (folder ? Wide(folder) + L";" : L"") + PathWithoutClient();
}

std::wstring PathWithFirebirdClientOnly() {
  const char* folder = std::getenv("CARDRECODE_FIREBIRD_CLIENT_DIR");
  return (folder ? Wide(folder) + L";" : L"") + PathWithoutClient();
}

ProgramDriver::ProgramDriver(const std::wstring& path, const std::wstring& program,
                             const std::wstring& arguments) {
  std::wstring folder = program.substr(0, program.rfind(L'\\'));
  // Quoted, so that a path with spaces stays one argument. The text is kept in a writable string
  // because CreateProcessW may change the command line in place.
  std::wstring command = L"\"" + program + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  std::wstring environment = EnvironmentBlock(path);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                      &process_))
    throw std::runtime_error("cannot start " + Utf8(program));
  std::lock_guard<std::mutex> lock(driven_lock);
  driven.insert(process_.hProcess);
}

// The lock is held through the loop, so no driver can close its handle meanwhile. The handles stay
// in the set; their drivers still remove and close them.
void TerminateDrivenPrograms() {
  std::lock_guard<std::mutex> lock(driven_lock);
  for (HANDLE process : driven) TerminateProcess(process, 99);
}

ProgramDriver::~ProgramDriver() {
  if (process_.hProcess == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(driven_lock);
    driven.erase(process_.hProcess);
  }
  // A wait of zero only asks whether the process is still running.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    // Whatever the test left open goes with the program.
    ShownBox ignored;
    // Boxes are closed before the form, since a modal box keeps the form from being closed
    // normally. The loop ends once no box has shown for 200 ms.
    while (WaitForBox(ignored, 200)) {
    }
    if (form_ != nullptr) PostMessageW(form_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) == WAIT_TIMEOUT)
      TerminateProcess(process_.hProcess, 99);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// Looks at least once, even with a wait of zero. The form handle is stored only on success, so a
// timeout leaves the earlier value.
HWND ProgramDriver::WaitForWindow(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  do {
    Search search{process_.dwProcessId, kFormClass, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return form_ = search.found;
    Sleep(50);
  } while (GetTickCount64() < end);
  return nullptr;
}

namespace {

struct ProcessWindows {
  DWORD process;
  std::vector<HWND> windows;
};

// Goes on to the last window and, unlike FindTopLevel, takes hidden ones as well.
BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM parameter) {
  auto* found = reinterpret_cast<ProcessWindows*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == found->process) found->windows.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> ProgramDriver::TopLevelWindows() const {
  ProcessWindows found{process_.dwProcessId, {}};
  EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

// #32770 is the system's dialog class, so a visible top-level dialog of the program counts even if
// MessageBox did not make it.
HWND ProgramDriver::FindBox() const {
  Search search{process_.dwProcessId, L"#32770", nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Everything is read before OK is clicked, because the click destroys the box. For a box without
// details, `details` and `copied` are left as they came in, so pass a fresh ShownBox.
bool ProgramDriver::WaitForBox(ShownBox& box, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  HWND found = nullptr;
  while ((found = FindBox()) == nullptr && GetTickCount64() < end) Sleep(50);
  if (found == nullptr) return false;
  box.title = Text(found);
  // The message box's text, as the system's message box holds it.
  box.text = WholeText(GetDlgItem(found, 0xFFFF));
  if (HWND details = GetDlgItem(found, kDetailsBoxId); details != nullptr) {
    box.details = WholeText(details);
    box.copied = CopiedWithCtrlC(found);
  }
  // The box may still be painting itself when it is found.
  int shown = 0;
  // Up to 40 tries, 50 ms apart. If the icon is still unclear after them, both icon flags are
  // false.
  for (int tries = 0; tries < 40 && (shown = ShownIcon(found)) == 0; ++tries) Sleep(50);
  box.error_icon = shown == 32513;        // IDI_ERROR
  box.information_icon = shown == 32516;  // IDI_INFORMATION
  SendMessageW(GetDlgItem(found, IDOK), BM_CLICK, 0, 0);
  // Waiting until the window is gone keeps the next FindBox from taking the same box for a new
  // one.
  const ULONGLONG closed_by = GetTickCount64() + 5000;
  while (IsWindow(found) && GetTickCount64() < closed_by) Sleep(20);
  return true;
}

// A result of true costs the whole wait. A box that does show is left open, for WaitForBox to read
// and close.
bool ProgramDriver::NoBoxWithin(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    if (FindBox() != nullptr) return false;
    Sleep(50);
  }
  return true;
}

// GetDlgItem looks only among direct children, so a nested control is reached through its parent,
// found first in the same way, up to a control that sits on the form itself.
HWND FindControl(HWND form, FormControl control) {
  const std::optional<FormControl> parent = Stored(control).parent;
  return GetDlgItem(parent ? FindControl(form, *parent) : form, ControlId(control));
}

void ProgramDriver::SetText(FormControl control, const std::wstring& text) {
  SendMessageW(Control(control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Holds up to 1023 characters and cuts the rest; WholeText is there for texts of unknown length.
std::wstring ProgramDriver::Text(HWND window) const {
  wchar_t text[1024] = {};
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

void ProgramDriver::Click() {
  // Posted, so that the test is not held while the command runs.
  PostMessageW(Control(FormControl::butExecute), BM_CLICK, 0, 0);
}

void ProgramDriver::PressKey(WORD key, bool shift) {
  SetForegroundWindow(form_);
  std::vector<INPUT> inputs;
  const auto add = [&inputs](WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  // Shift has to enclose the key: with Shift the queue gets Shift down, key down, key up, Shift
  // up.
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  // The keys go into the input queue in order; the caller waits for what
  // they do (a sent message would not tell: it is answered before queued
  // input).
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// GetActiveWindow would tell only of the calling thread, so the state is asked of the thread that
// owns the form. Null also stands for a failed query.
HWND ProgramDriver::Active() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(form_, nullptr), &info)) return nullptr;
  return info.hwndActive;
}

HWND ProgramDriver::Focus() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(form_, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// The focus is checked before the clock, so a wait of zero still checks once.
bool ProgramDriver::WaitForFocus(HWND control, DWORD milliseconds) const {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (Focus() != control) {
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
  return true;
}

DWORD ProgramDriver::CloseAndWait(DWORD milliseconds) {
  // Posted and not sent, so that a box the program shows while closing does not block the caller.
  PostMessageW(form_, WM_CLOSE, 0, 0);
  return WaitForExit(milliseconds);
}

DWORD ProgramDriver::WaitForExit(DWORD milliseconds) {
  WaitForSingleObject(process_.hProcess, milliseconds);
  // A process that outlives the wait reports STILL_ACTIVE (259) as its code, which is how a
  // timeout is told from an exit.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

// The form must have been found before. The result is shorter than `boxes` when one does not come
// within WaitForBox's default wait; with zero boxes it returns right after the click.
std::vector<ShownBox> ProgramDriver::Run(const std::wstring& database, const std::wstring& user,
                                         const std::wstring& password, const std::wstring& old_code,
                                         const std::wstring& new_code, int boxes) {
  SetText(FormControl::edDatabase, database);
  SetText(FormControl::edUser, user);
  SetText(FormControl::edPassword, password);
  SetText(FormControl::edOldCode, old_code);
  SetText(FormControl::edNewCode, new_code);
  Click();
  std::vector<ShownBox> shown;
  for (int i = 0; i < boxes; ++i) {
    ShownBox box;
    if (!WaitForBox(box)) break;
    shown.push_back(box);
  }
  return shown;
}
