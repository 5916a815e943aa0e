/*
 * Starts Qt before any widget exists, routes notices to message boxes and returns RunApplication's
 * exit code.
 */
#include <QApplication>

#include "Application.h"
#include "NoticeBox.h"
#include "platform/ibx/ClientLibrary.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  InstallMessageBoxNotices();
  return RunApplication(ClientLibrary::DefaultNames());
}
