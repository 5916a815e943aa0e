// What the program's window is beyond its controls: the five database
// components and the members of the Execute command. Both windows (Qt's and
// the native Windows one) derive from it and give it their boxes, caption
// and progress display; nothing here knows either toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Notice.h"
#include "platform/Win1251.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"

class TFormCommand {
 public:
  // Creates the database components with their stored settings; they load
  // the client library (raises Exception when it cannot).
  explicit TFormCommand(std::shared_ptr<ClientLibrary> library);
  virtual ~TFormCommand();
  TFormCommand(const TFormCommand&) = delete;
  TFormCommand& operator=(const TFormCommand&) = delete;

  TIBDatabase IBDatabase1;
  TIBTransaction tranRead;
  TIBTransaction tranWrite;
  TIBQuery qryRead;
  TIBQuery qryWrite;

 protected:
  // The Execute command: check the input, connect, rewrite the cards,
  // disconnect. A failure that escapes is the window's to show.
  void ExecuteCommand();

  // The boxes the command reads, each at the moment a step needs it.
  enum class Box { User, Password, OldCode, NewCode };
  virtual Win1251Text TextOf(Box box) const = 0;
  // The database box, in the file-name encoding of the machine.
  virtual std::string DatabaseText() const = 0;
  // The window's current caption, in WIN1251: the title of every notice.
  virtual std::string CaptionText() const = 0;
  // Rows read so far (total -1) while the card table is read, then cards
  // visited of cards read; called for every row. Returns false when the work
  // must stop (the program is told to end).
  virtual bool ShowProgress(std::int64_t done, std::int64_t total) = 0;

 private:
  bool CheckInput();
  bool ConnectDatabase();
  void RecodeCards();
  void Notify(const std::string& text, NoticeIcon icon) const;
};
