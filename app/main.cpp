#include <QApplication>

#include "Application.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return RunApplication();
}
