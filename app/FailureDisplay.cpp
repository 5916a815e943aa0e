/*
 * Runs a step and turns whatever it throws into an error notice and a false result.
 */
#include "app/FailureDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/QtText.h"
#include "platform/Exception.h"
#include "platform/Notice.h"

std::string FailureText(const std::string& message) {
  // A last byte above '.' gets a full stop: "failure" becomes "failure.", while "failure." stays
  // as it is. The unsigned cast puts WIN1251 Cyrillic letters, bytes from 0x80 up, above it too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void ShowFailure(const std::string& message) {
  const std::string text = FailureText(message);
  ShowNotice(ToWin1251(QApplication::applicationDisplayName()).bytes, text, NoticeIcon::Error);
}

bool RunWithFailureDisplay(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const Exception& failure) {
    ShowFailure(failure.Message());
  } catch (const std::exception& failure) {
    ShowFailure(failure.what());
  } catch (...) {
    ShowFailure("Unknown failure");
  }
  return false;
}
