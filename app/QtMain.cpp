#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/NoticeBox.h"
#include "app/QtApplication.h"
#include "command/CommandLine.h"
#include "platform/Win1251.h"
#include "platform/ibx/ClientLibrary.h"

int main(int argc, char** argv) {
  // The program's own options, read before anything needs a display: an
  // administrator at a terminal without one asks --help and --version.
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), CARDRECODE_VERSION);
  if (line.action != CommandLine::Action::OpenWindow) {
    std::fputs(Win1251ToUtf8(line.message).c_str(),
               line.action == CommandLine::Action::Tell ? stdout : stderr);
    return line.status;
  }
  // Qt sees the program's name only, so that none of its own options
  // (-style, -platform, -reverse, ...) is read: they were refused above.
  // Where there is no display to open the window on, Qt ends the program
  // with an abort and its own words: the program says so plainly instead,
  // and ends as a program that could not start.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type != QtFatalMsg) return;
        std::fputs(
            "cardrecode: нет дисплея, на котором можно открыть окно программы (переменная "
            "DISPLAY или WAYLAND_DISPLAY не указывает на работающий сеанс). Запустите "
            "программу в графическом сеансе.\n",
            stderr);
        std::_Exit(kExitNoStart);
      });
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  qInstallMessageHandler(previous);
  InstallMessageBoxNotices();
  return RunApplication(ClientLibrary::DefaultNames(), line);
}
