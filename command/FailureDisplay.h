// The application's display of a failure that nothing else caught: an error
// box titled with the application title, showing the failure's own message.
// The same for either window.
#pragma once

#include <functional>
#include <string>

// The application title, also the window's caption (UTF-8).
extern const char kApplicationTitle[];

// The message as the display shows it: a "." is appended when the last
// character sorts after "." in WIN1251.
std::string FailureText(const std::string& message);

// Shows the failure of whatever `step` raised; true when it raised nothing.
bool RunWithFailureDisplay(const std::function<void()>& step);

void ShowFailure(const std::string& message);
