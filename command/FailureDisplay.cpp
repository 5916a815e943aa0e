/*
 * Runs a step and turns whatever it throws into an error box, leaving the caller only false.
 */
#include "command/FailureDisplay.h"

#include <exception>

#include "platform/Exception.h"
#include "platform/Notice.h"
#include "platform/Win1251.h"

const char kApplicationTitle[] = "Изменение кода карт СКУД Velmora";

std::string FailureText(const std::string& message) {
  // The cast keeps Cyrillic bytes, negative in a signed char, above '.' (46): a final letter or
  // '?' (63) gains a period, '!' (33) does not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void ShowFailure(const std::string& message) {
  ShowNotice(W1251(kApplicationTitle), FailureText(message), NoticeIcon::Error);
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
