// What the program's window is beyond its controls: the five database
// components and the members of the Execute command, run by a runner that
// holds the run's state. Both windows (Qt's and the native Windows one)
// derive from it, give it their boxes and caption, and paint for the runner;
// nothing here knows either toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "command/CommandRunner.h"
#include "platform/Notice.h"
#include "platform/System.h"
#include "platform/Win1251.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "recode/WalkOptions.h"

class FormCommand : public CommandRunner::View {
 public:
  // Creates the database components with their stored settings; they load
  // the client library (raises Exception when it cannot).
  explicit FormCommand(std::shared_ptr<ClientLibrary> library);
  ~FormCommand() override;
  FormCommand(const FormCommand&) = delete;
  FormCommand& operator=(const FormCommand&) = delete;

  TIBDatabase IBDatabase1;
  TIBTransaction tranRead;
  TIBTransaction tranWrite;
  TIBQuery qryRead;
  TIBQuery qryWrite;

  // The Execute command as the button starts it: check the input, connect,
  // rewrite the cards, disconnect, in the runner (nothing while a command
  // runs already). A failure that escapes goes to the failure display.
  void RunCommand();
  CommandRunner& Runner() { return runner_; }
  bool Running() const { return runner_.Running(); }
  // The walk's settings for the commands from here on (smaller, for the
  // tests); its bound is always the silent-server watch's.
  void SetWalkOptions(const WalkOptions& options) { walk_options_ = options; }

 protected:
  // The boxes the command reads, each at the moment a step needs it.
  enum class Box { User, Password, OldCode, NewCode };
  virtual Win1251Text TextOf(Box box) const = 0;
  // The database box, in the file-name encoding of the machine.
  virtual System::FileName DatabaseText() const = 0;
  // The window's current caption, in WIN1251: the title of every notice.
  virtual std::string CaptionText() const = 0;

 private:
  void ExecuteCommand();
  bool CheckInput();
  bool ConnectDatabase();
  void RecodeCards();
  void Notify(const std::string& text, NoticeIcon icon, const std::string& details = {});

  WalkOptions walk_options_;
  CommandRunner runner_{*this, [this](SilentServerWatch::Step step) {
                          return IBDatabase1.Cut(step == SilentServerWatch::Step::Raise
                                                     ? TIBDatabase::CutKind::Raise
                                                     : TIBDatabase::CutKind::Abort);
                        }};
};
