// Drives the program as the operator does, from another process through the
// Win32 API: starts cardrecode.exe, fills its boxes, presses its button, and
// reads and closes the message boxes it shows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/windows/Controls.h"

// A file of the build, by its Unix path, as the Windows side names it.
std::wstring BuiltFile(const char* unix_path);
// The build's program.
std::wstring ProgramPath();

// A control of the program's form, from another process.
HWND FindControl(HWND form, FormControl control);

struct ShownBox {
  std::wstring title;
  std::wstring text;
  bool error_icon = false;        // MB_ICONERROR
  bool information_icon = false;  // MB_ICONINFORMATION
  // A notice with details: the details' box's text ("\r\n" between
  // lines), and what Ctrl+C pressed in the box put on the clipboard.
  std::wstring details;
  std::wstring copied;
};

class ProgramDriver {
 public:
  // Starts the program (the build's, unless another is named) with its
  // folder as the current one and `arguments` after its name on its command
  // line, as a shortcut's target gives them; `path` is the PATH it gets,
  // where the client library is looked for.
  explicit ProgramDriver(const std::wstring& path, const std::wstring& program = ProgramPath(),
                         const std::wstring& arguments = {});
  ~ProgramDriver();
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;

  // The main window once it shows, or nullptr after the wait.
  HWND WaitForWindow(DWORD milliseconds = 20000);
  // The next message box the program shows, closed with OK; nothing read
  // when none came within the wait.
  bool WaitForBox(ShownBox& box, DWORD milliseconds = 60000);
  // True when no message box shows within the wait.
  bool NoBoxWithin(DWORD milliseconds);

  HWND Form() const { return form_; }
  // Every top-level window of the program, shown or not: the windows
  // Windows asks and tells when the session ends.
  std::vector<HWND> TopLevelWindows() const;
  HWND Control(FormControl control) const { return FindControl(form_, control); }
  void SetText(FormControl control, const std::wstring& text);
  std::wstring Text(HWND window) const;
  // A click on Execute, as the button gets it from the mouse.
  void Click();
  // A key pressed and let go, with Shift held if asked, as the keyboard
  // sends it to the program's window (brought to the front first).
  void PressKey(WORD key, bool shift = false);
  // The program's active window, as its thread has it (none while another
  // program's window is in the foreground).
  HWND Active() const;
  // The control that has the keyboard focus in the program, or nullptr.
  HWND Focus() const;
  // True once `control` has the focus, within the wait.
  bool WaitForFocus(HWND control, DWORD milliseconds = 5000) const;
  // Closes the window as the close button does; the exit code, or
  // STILL_ACTIVE when the program did not end.
  DWORD CloseAndWait(DWORD milliseconds = 20000);
  // The exit code once the program ends by itself.
  DWORD WaitForExit(DWORD milliseconds = 20000);

  // Fills the five boxes and clicks Execute; the boxes it showed.
  std::vector<ShownBox> Run(const std::wstring& database, const std::wstring& user,
                            const std::wstring& password, const std::wstring& old_code,
                            const std::wstring& new_code, int boxes = 1);

 private:
  HWND FindBox() const;

  PROCESS_INFORMATION process_ = {};
  HWND form_ = nullptr;
};

// Ends every program a ProgramDriver started that still runs: the way out
// of a test that hangs on one.
void TerminateDrivenPrograms();

// The folders the tests need, from the environment the test script sets.
// A PATH with the client library's folder, and one without any client.
std::wstring PathWithClient();
// Only Firebird's face of the client (fbclient.dll, which can cut a
// connection), not the InterBase one the program would take first.
std::wstring PathWithFirebirdClientOnly();
std::wstring PathWithoutClient();
std::wstring Wide(const std::string& utf8);
// The file version of a program's version resource ("1.0.0"), or nothing.
std::wstring FileVersion(const std::wstring& program);
std::string Utf8(const std::wstring& wide);
