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

  // The controls, owned by the window.
  HWND edDatabase, edUser, edPassword, edOldCode, edNewCode, Edit1, Edit2;
  HWND Panel1, barProgress, butExecute;

  // The Execute command.
  void butExecuteClick(HWND Sender);

 private:
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR id, DWORD_PTR form);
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
  HWND Control(FormControl control) const { return controls_[static_cast<std::size_t>(control)]; }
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
  bool progress_busy_ = false;
  std::wstring progress_text_;  // the rows read, over the busy bar
  bool end_after_run_ = false;
  // Hears a logoff or a shutdown while the window's thread waits in a call.
  std::unique_ptr<SessionWatch> session_;
};
