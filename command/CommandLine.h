// The program's command line, as an administrator types it or a desktop
// shortcut gives it. It changes nothing of the command: the database box
// and the user box may start with a site's own texts instead of the stored
// defaults, and the rest is told (help, version) or refused, before any
// window opens. The same for both windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  enum class Action { OpenWindow, Tell, Refuse };
  Action action = Action::OpenWindow;
  // The boxes' first texts, as given (the bytes of the machine's command
  // line); nothing where the stored default stays.
  std::optional<std::string> database;
  std::optional<std::string> user;
  // For Tell (the help, the version) and Refuse (why): the text, in WIN1251.
  std::string message;
  // What the program ends with, for Tell and Refuse.
  int status = 0;
};

// The program's exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoStart = 1;  // the client library missing, or another start-up failure
inline constexpr int kExitBadCommandLine = 2;  // an unknown option, a missing value, an argument
inline constexpr int kExitPasswordGiven = 3;   // a password on the command line

// `arguments` are those after the program's name. A password is refused
// whatever its spelling, and never repeated in the message: a command line
// is readable by every user of the machine.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const std::string& version);
