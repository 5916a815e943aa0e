// The program's one window: the boxes the operator fills in, the Execute
// button, and (from FormCommand) the five database components the command
// drives.
#pragma once

#include <QWidget>
#include <memory>

#include "command/FormCommand.h"
#include "ui_Unit1.h"

// The controls come from the Designer form (Ui::TForm1, generated from
// Unit1.ui), as the window's own members with the form's names: a control
// added to the form needs nothing here.
class TForm1 : public QWidget, public Ui::TForm1, public FormCommand {
  Q_OBJECT

 public:
  // Builds the window from its stored layout and creates the database
  // components, which load the client library (raises Exception when it cannot).
  explicit TForm1(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // The Execute command.
  void butExecuteClick(QObject* Sender);

 private:
  Win1251Text TextOf(Box box) const override;
  System::FileName DatabaseText() const override;
  std::string CaptionText() const override;
  void ShowRunning(bool running) override;
  void PaintProgress(std::int64_t done, std::int64_t total) override;
  void ProcessEvents() override;
  // While a command runs no input reaches the window, and closing it is refused.
  bool eventFilter(QObject* watched, QEvent* event) override;
};
