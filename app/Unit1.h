// The program's one window: the boxes the operator fills in, the Execute
// button, and (from TFormCommand) the five database components the command
// drives.
#pragma once

#include <QWidget>
#include <memory>

#include "command/FormCommand.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, public TFormCommand {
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

  // The Execute command.
  void butExecuteClick(QObject* Sender);

 private:
  Win1251Text TextOf(Box box) const override;
  std::string DatabaseText() const override;
  std::string CaptionText() const override;
  void ShowRunning(bool running) override;
  void PaintProgress(std::int64_t done, std::int64_t total) override;
  void ProcessEvents() override;
  // While a command runs no input reaches the window, and closing it is refused.
  bool eventFilter(QObject* watched, QEvent* event) override;
};
