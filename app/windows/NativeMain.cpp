#include <windows.h>
// The common controls' declarations need windows.h before them.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/windows/NativeApplication.h"
#include "command/CommandLine.h"
#include "command/FailureDisplay.h"
#include "platform/Win1251.h"
#include "platform/ibx/ClientLibrary.h"

namespace {

std::string Utf8FromWide(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

// The arguments after the program's name, as a shortcut's target gives
// them (the system's own splitting of the command line), in UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  if (arguments == nullptr) return utf8;
  for (int i = 1; i < count; ++i) utf8.push_back(Utf8FromWide(arguments[i]));
  LocalFree(arguments);
  return utf8;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No library is looked for in the current folder, the client's own
  // dependencies included: one planted beside a document must not load.
  SetDllDirectoryW(L"");
  // The program's own options; what it tells or refuses comes in a box, as
  // a program with no console can say it, before any window opens.
  const CommandLine line = ParseCommandLine(Arguments(), CARDRECODE_VERSION);
  if (line.action != CommandLine::Action::OpenWindow) {
    const std::u16string text = Win1251ToUtf16(line.message);
    const std::u16string title = Win1251ToUtf16(W1251(kApplicationTitle));
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                reinterpret_cast<const wchar_t*>(title.c_str()),
                MB_OK | MB_TASKMODAL |
                    (line.action == CommandLine::Action::Tell ? MB_ICONINFORMATION : MB_ICONERROR));
    return line.status;
  }
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  InstallMessageBoxNotices();
  return RunApplication(ClientLibrary::DefaultNames(), line);
}
