// Tests that need the window run under Qt's offscreen platform.
//
// Started with CARDRECODE_CHILD_DATABASE set, the binary is instead the
// program for a test that signals it from outside (so that the signal
// touches no other test): the program's own start-up, in whose window the
// command runs at once with the boxes from CARDRECODE_CHILD_DATABASE,
// _USER, _PASSWORD, _OLD and _NEW; every notice is written to standard
// error, and the exit code is the program's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/Application.h"
#include "app/Termination.h"
#include "tests/support/FormDriver.h"

namespace {

int RunTheProgramWithTheCommand() {
  const auto box = [](const char* name) { return qEnvironmentVariable(name).toStdString(); };
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TForm1*>(widget)) {
        FormDriver driver(*form);
        driver.Fill(box("CARDRECODE_CHILD_DATABASE"), box("CARDRECODE_CHILD_USER"),
                    box("CARDRECODE_CHILD_PASSWORD"), box("CARDRECODE_CHILD_OLD"),
                    box("CARDRECODE_CHILD_NEW"));
        for (const ShownNotice& notice : driver.Execute())
          std::fprintf(stderr, "notice: %s\n", notice.text.c_str());
      }
  });
  return RunApplication(ClientLibrary::DefaultNames());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As the program does before it loads the client library, which chains
  // its own handlers to these.
  InstallTerminationHandlers();
  if (!qEnvironmentVariableIsEmpty("CARDRECODE_CHILD_DATABASE"))
    return RunTheProgramWithTheCommand();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
