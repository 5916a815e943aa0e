/*
 * Builds and shows the main window under the failure guard, then runs the event loop until it
 * quits.
 */
#include "Application.h"

#include <QApplication>
#include <QIcon>

#include "FailureDisplay.h"
#include "NoticeBox.h"
#include "Unit1.h"

const char kApplicationTitle[] = "Изменение кода карт СКУД Velmora";

int RunApplication(std::shared_ptr<ClientLibrary> library) {
  InstallMessageBoxNotices();
  // Declared outside the step, so the window lives until the event loop returns.
  std::unique_ptr<TForm1> form;
  const bool started = RunWithFailureDisplay([&] {
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    QApplication::setWindowIcon(QIcon(":/icons/cardrecode.svg"));
    form = std::make_unique<TForm1>(library ? library : ClientLibrary::Default());
    form->show();
  });
  if (!started) return 1;
  QApplication::exec();
  return 0;
}
