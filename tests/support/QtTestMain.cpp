// Tests that need the window run under Qt's offscreen platform.
//
// Started with CARDRECODE_CHILD_DATABASE set, the binary is instead the
// program for a test that signals it (so that the signal, which also ends
// the client's engine, touches no other test): the program's own start-up,
// in whose window the command runs at once with the boxes from
// CARDRECODE_CHILD_DATABASE, _USER, _PASSWORD, _OLD and _NEW. With
// CARDRECODE_CHILD_SIGNAL it sends itself SIGTERM, as the system would, at
// the first turn of its event loop where the bar shows the read under way
// ("read") or the walk past its hundredth card ("walk"), and writes
// "signalled at N" (the rows or cards the bar shows). Every notice is
// written to standard error as "notice: text"; the exit code is the
// program's.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/QtApplication.h"
#include "app/Termination.h"
#include "tests/support/FormDriver.h"

namespace {

int RunTheProgramWithTheCommand() {
  const auto box = [](const char* name) { return qEnvironmentVariable(name).toStdString(); };
  const std::string signal_at = box("CARDRECODE_CHILD_SIGNAL");
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TForm1*>(widget)) {
        bool signalled = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
          const QProgressBar& bar = *form->barProgress;
          if (signalled || bar.isHidden()) return;
          int at = -1;
          if (signal_at == "read" && bar.maximum() == 0 && bar.format().toInt() > 0)
            at = bar.format().toInt();
          // The bar shows the cards visited just now, when it is repainted.
          if (signal_at == "walk" && bar.maximum() > 0 && bar.value() >= 100 &&
              bar.value() < bar.maximum())
            at = bar.value();
          if (at < 0) return;
          signalled = true;
          std::fprintf(stderr, "signalled at %d\n", at);
          ::raise(SIGTERM);
        });
        if (!signal_at.empty()) tick.start(0);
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
