#include <QApplication>

#include "app/NoticeBox.h"
#include "app/QtApplication.h"
#include "platform/ibx/ClientLibrary.h"

int main(int /*argc*/, char** argv) {
  // No command-line argument changes the program: Qt sees the program's
  // name only, so that none of its own options (-style, -platform,
  // -reverse, ...) is read.
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  InstallMessageBoxNotices();
  return RunApplication(ClientLibrary::DefaultNames());
}
