#include "app/windows/NativeApplication.h"

#include <windows.h>

#include <cstdlib>
#include <memory>

#include "app/windows/Unit1.h"
#include "platform/Notice.h"
#include "platform/Win1251.h"

void InstallMessageBoxNotices() {
  SetNoticeSink([](const Notice& notice) {
    const std::u16string title = Win1251ToUtf16(notice.title);
    const std::u16string text = Win1251ToUtf16(notice.text);
    HWND owner = GetActiveWindow();
    MessageBoxW(owner, reinterpret_cast<const wchar_t*>(text.c_str()),
                reinterpret_cast<const wchar_t*>(title.c_str()),
                MB_OK | (notice.icon == NoticeIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION) |
                    (owner == nullptr ? MB_TASKMODAL : MB_APPLMODAL));
  });
}

int RunApplication(const std::vector<std::string>& library_names) {
  std::unique_ptr<TForm1> form;
  const bool started = RunWithFailureDisplay([&] {
    const auto library = library_names == ClientLibrary::DefaultNames()
                             ? ClientLibrary::Default()
                             : ClientLibrary::Load(library_names);
    form = std::make_unique<TForm1>(library);
    // Told to end (a logoff, a shutdown) while the attach waits on a silent
    // server, the program ends now, with 0, rather than when the network
    // gives up: the attach has changed nothing, and there is no connection
    // yet to cut.
    form->Runner().Watch().SetEndUncut([] { std::_Exit(0); });
    form->Show();
  });
  if (!started) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and Shift+Tab walk the boxes and the button; Space presses the
    // button that has the focus.
    if (form->Handle() != nullptr && IsDialogMessageW(form->Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
