#include "app/windows/NativeApplication.h"

#include <windows.h>

#include <cstdlib>
#include <memory>

#include "app/windows/DetailsBox.h"
#include "app/windows/Unit1.h"
#include "platform/Notice.h"
#include "platform/StoredLogin.h"
#include "platform/Win1251.h"

void InstallMessageBoxNotices() {
  SetNoticeSink([](const Notice& notice) {
    const std::u16string title = Win1251ToUtf16(notice.title);
    const std::u16string text = Win1251ToUtf16(notice.text);
    HWND owner = GetActiveWindow();
    if (!notice.details.empty()) {
      const std::u16string details = Win1251ToUtf16(notice.details);
      ShowDetailsBox(owner, reinterpret_cast<const wchar_t*>(title.c_str()),
                     reinterpret_cast<const wchar_t*>(text.c_str()),
                     reinterpret_cast<const wchar_t*>(details.c_str()),
                     notice.icon == NoticeIcon::Error);
      return;
    }
    MessageBoxW(owner, reinterpret_cast<const wchar_t*>(text.c_str()),
                reinterpret_cast<const wchar_t*>(title.c_str()),
                MB_OK | (notice.icon == NoticeIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION) |
                    (owner == nullptr ? MB_TASKMODAL : MB_APPLMODAL));
  });
}

namespace {

std::wstring WideFromUtf8(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

int RunApplication(const std::vector<std::string>& library_names, const CommandLine& line) {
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
    form->Runner().SetEndUncut([] { std::_Exit(0); });
    // The login an administrator stored for the operator's account, then a
    // site's own database and user, from its shortcut.
    if (const std::optional<StoredLogin> login = ReadStoredLogin()) {
      SetWindowTextW(form->edPassword(), WideFromUtf8(login->password).c_str());
      if (login->user) SetWindowTextW(form->edUser(), WideFromUtf8(*login->user).c_str());
    }
    if (line.database) SetWindowTextW(form->edDatabase(), WideFromUtf8(*line.database).c_str());
    if (line.user) SetWindowTextW(form->edUser(), WideFromUtf8(*line.user).c_str());
    form->Show();
  });
  if (!started) return kExitNoStart;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and Shift+Tab walk the boxes and the button; Space presses the
    // button that has the focus.
    if (form->Handle() != nullptr && IsDialogMessageW(form->Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return kExitDone;
}
