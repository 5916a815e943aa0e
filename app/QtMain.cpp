#include <QApplication>
#include <cstdio>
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
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  InstallMessageBoxNotices();
  return RunApplication(ClientLibrary::DefaultNames(), line);
}
