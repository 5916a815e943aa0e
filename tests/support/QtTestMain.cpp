// Tests that need the window run under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/Termination.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As the program does before it loads the client library, which chains
  // its own handlers to these.
  InstallTerminationHandlers();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
