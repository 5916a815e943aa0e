// The program's one window on Windows, drawn with the system's own controls
// from the same stored layout as the Qt window: the boxes the operator fills
// in, the Execute button, and (from FormCommand) the five database
// components the command drives.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "app/windows/Controls.h"
#include "app/windows/OwnedHandles.h"
#include "app/windows/ProgressBar.h"
#include "app/windows/SessionWatch.h"
#include "app/windows/WindowObject.h"
#include "command/FormCommand.h"

class TForm1 : public FormCommand, public WindowObject {
 public:
  // Builds the window and its controls and creates the database components,
  // which load the client library (raises Exception when it cannot).
  explicit TForm1(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default());
  ~TForm1() override;

  void Show();
  // A control of the stored form: the one store of the controls' handles.
  HWND Control(FormControl control) const { return controls_[static_cast<std::size_t>(control)]; }

  // The controls, owned by the window, by their stored names.
  HWND edDatabase() const { return Control(FormControl::edDatabase); }
  HWND edUser() const { return Control(FormControl::edUser); }
  HWND edPassword() const { return Control(FormControl::edPassword); }
  HWND edOldCode() const { return Control(FormControl::edOldCode); }
  HWND edNewCode() const { return Control(FormControl::edNewCode); }
  HWND Edit1() const { return Control(FormControl::Edit1); }
  HWND Edit2() const { return Control(FormControl::Edit2); }
  HWND Panel1() const { return Control(FormControl::Panel1); }
  HWND barProgress() const { return Control(FormControl::barProgress); }
  HWND butExecute() const { return Control(FormControl::butExecute); }

  // The Execute command.
  void butExecuteClick(HWND Sender);

 private:
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  const wchar_t* ClassName() const override;
  // The form's class: the program's icon, the button-face colour.
  void DescribeClass(WNDCLASSEXW& window_class) const override;
  LRESULT WindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void CreateControls();
  // The font and icons for the window's scale (dpi_), set on the window and
  // its controls.
  void TakeTheScale();
  // Every control at its stored place and size, scaled to the window's
  // scale.
  void LayOut();
  // The window's client area made the form's size at its scale, its
  // top-left corner kept.
  void FitTheFrame();
  // The program is to end (a logoff, a shutdown, a close from outside):
  // idle, the window goes at once; during a command, once it has stopped.
  void End();
  // The one place where a session's end is handled, whichever window hears
  // it: the form's own, on the form's thread (which may be in a running
  // command's events), or the session watch, on its thread (while the
  // form's may wait in a call).
  void TakeSessionTurn(SessionTurn turn, bool on_watch_thread);

  Win1251Text TextOf(Box box) const override;
  System::FileName DatabaseText() const override;
  std::string CaptionText() const override;
  void ShowRunning(bool running) override;
  void PaintProgress(std::int64_t done, std::int64_t total) override;
  // Lets the window repaint during a command, swallowing every input meant
  // for it, so that nothing starts or changes under the running command.
  void ProcessEvents() override;

  // Before the window, so that they outlive it.
  FontHandle font_;
  IconHandle big_icon_, small_icon_;
  UINT dpi_ = 96;                               // the display scale the window is laid out at
  std::array<HWND, kControlCount> controls_{};  // in the order of FormControl
  HWND focused_ = nullptr;                      // the control to give the focus back to
  ProgressBar progress_;
  bool end_after_run_ = false;
  // Hears a logoff or a shutdown while the window's thread waits in a call.
  std::unique_ptr<SessionWatch> session_;
};
