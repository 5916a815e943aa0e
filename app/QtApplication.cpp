#include "app/QtApplication.h"

#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "app/Termination.h"
#include "app/Unit1.h"
#include "command/FailureDisplay.h"
#include "platform/StoredLogin.h"

QIcon ApplicationIcon() {
  // The pictures are compiled into this library; a static library's
  // resources are registered only when asked for.
  Q_INIT_RESOURCE(icons);
  QIcon icon;
  for (int size : {16, 32, 48, 128, 256})
    icon.addFile(QString(":/icons/%1.png").arg(size), QSize(size, size));
  return icon;
}

int RunApplication(const std::vector<std::string>& library_names, const CommandLine& line) {
  // Before the client library is loaded, so that its own handlers, which it
  // chains to these, come second.
  InstallTerminationHandlers();
  std::unique_ptr<TForm1> form;
  const bool started = RunWithFailureDisplay([&] {
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    QApplication::setWindowIcon(ApplicationIcon());
    const auto library = library_names == ClientLibrary::DefaultNames()
                             ? ClientLibrary::Default()
                             : ClientLibrary::Load(library_names);
    library->KeepConnectionsOnSignals();
    form = std::make_unique<TForm1>(library);
    // Told to end while the attach waits on a silent server, the program
    // ends now, with 0, rather than when the network gives up: the attach
    // has changed nothing, and there is no connection yet to cut.
    form->Runner().SetEndUncut([] { std::_Exit(0); });
    // The login an administrator stored for the operator's account, then a
    // site's own database and user, from its shortcut.
    if (const std::optional<StoredLogin> login = ReadStoredLogin()) {
      form->edPassword->setText(QString::fromUtf8(login->password));
      if (login->user) form->edUser->setText(QString::fromUtf8(*login->user));
    }
    if (line.database) form->edDatabase->setText(QString::fromLocal8Bit(*line.database));
    if (line.user) form->edUser->setText(QString::fromLocal8Bit(*line.user));
    form->show();
  });
  if (!started) return kExitNoStart;
  QApplication::exec();
  return kExitDone;
}
