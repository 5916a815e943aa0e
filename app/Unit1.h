// The program's one window: the boxes the operator fills in, the Execute
// button, and the five database components the command drives.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Notice.h"
#include "platform/Win1251.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the window from its stored layout and creates the database
  // components, which load the client library (raises Exception when it cannot).
  explicit TForm1(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

 private:
  std::unique_ptr<Ui::TForm1> ui_;

 public:
  // The controls, owned by the window.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLineEdit* edDatabase;
  QLineEdit* edUser;
  QLineEdit* edPassword;
  QLineEdit* edOldCode;
  QLineEdit* edNewCode;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QFrame* Panel1;
  QProgressBar* barProgress;
  QPushButton* butExecute;

  // The database components.
  TIBDatabase IBDatabase1;
  TIBTransaction tranRead;
  TIBTransaction tranWrite;
  TIBQuery qryRead;
  TIBQuery qryWrite;

  // The Execute command.
  void butExecuteClick(QObject* Sender);

  // True while a command runs.
  bool Running() const { return running_; }

 private:
  bool CheckInput();
  bool ConnectDatabase();
  void RecodeCards();

  // A box's text in WIN1251, converted when a command step reads it.
  Win1251Text TextOf(const QLineEdit* box) const;
  // The database box's text in the file-name encoding of the machine.
  std::string DatabaseTextOf(const QLineEdit* box) const;
  // A notice titled with the window's current caption.
  void Notify(const std::string& text, NoticeIcon icon) const;
  // Shows the walk's progress, repainting a few times a second.
  void ShowProgress(std::int64_t visited, std::int64_t total);
  // While a command runs: the wait cursor, and no input reaches the window.
  bool eventFilter(QObject* watched, QEvent* event) override;
  class RunGuard;

  bool running_ = false;
  std::int64_t last_progress_paint_ = 0;
};
