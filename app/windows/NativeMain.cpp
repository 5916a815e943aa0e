#include <windows.h>
// The common controls' declarations need windows.h before them.
#include <commctrl.h>

#include "app/windows/NativeApplication.h"
#include "platform/ibx/ClientLibrary.h"

// No command-line argument changes the program.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // No library is looked for in the current folder, the client's own
  // dependencies included: one planted beside a document must not load.
  SetDllDirectoryW(L"");
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  InstallMessageBoxNotices();
  return RunApplication(ClientLibrary::DefaultNames());
}
