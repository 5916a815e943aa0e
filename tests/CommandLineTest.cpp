// The program's command line as an operator or a shortcut types it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/CommandLine.h"
#include "platform/Win1251.h"

namespace {

struct Case {
  std::vector<std::string> arguments;
  CommandLine::Action action;
  int status;
  std::optional<std::string> database, user;
  const char* message_has = "";  // UTF-8, part of the message
};

using Action = CommandLine::Action;

const Case kCases[] = {
    {{}, Action::OpenWindow, 0, {}, {}},
    {{"--database", "srv:/db/vm.ib"}, Action::OpenWindow, 0, "srv:/db/vm.ib", {}},
    {{"--user", "OPERATOR"}, Action::OpenWindow, 0, {}, "OPERATOR"},
    {{"--database=srv:c:\\db\\vm.ib", "--user=APPL"},
     Action::OpenWindow,
     0,
     "srv:c:\\db\\vm.ib",
     "APPL"},
    {{"--user", "APPL", "--database", "/var/cards.fdb"},
     Action::OpenWindow,
     0,
     "/var/cards.fdb",
     "APPL"},
    // As typed: blanks, an empty value after "=", a later one over an earlier.
    {{"--database", " srv:/db "}, Action::OpenWindow, 0, " srv:/db ", {}},
    {{"--user="}, Action::OpenWindow, 0, {}, ""},
    {{"--user", "A", "--user", "B"}, Action::OpenWindow, 0, {}, "B"},
    {{"--"}, Action::OpenWindow, 0, {}, {}},
    {{"--user", "APPL", "--"}, Action::OpenWindow, 0, {}, "APPL"},
    // A value that looks like an option is a forgotten value; after "=" it
    // is taken.
    {{"--database", "--user", "APPL"}, Action::Refuse, 2, {}, {}, "«--database» нужно значение"},
    {{"--database=-odd.fdb"}, Action::OpenWindow, 0, "-odd.fdb", {}},
    {{"--database", "-"}, Action::OpenWindow, 0, "-", {}},
    {{"--user"}, Action::Refuse, 2, {}, {}, "«--user» нужно значение"},
    {{"--help"}, Action::Tell, 0, {}, {}, "Использование: cardrecode"},
    {{"-h"}, Action::Tell, 0, {}, {}, "Использование: cardrecode"},
    {{"--user", "APPL", "--version"}, Action::Tell, 0, {}, {}, "cardrecode 1.2.3"},
    {{"--help=yes"}, Action::Refuse, 2, {}, {}, "не принимает значения"},
    {{"--frobnicate"}, Action::Refuse, 2, {}, {}, "неизвестный параметр «--frobnicate»"},
    {{"-style", "fusion"}, Action::Refuse, 2, {}, {}, "неизвестный параметр «-style»"},
    {{"--version=x"}, Action::Refuse, 2, {}, {}, "не принимает значения"},
    {{"cards.fdb"}, Action::Refuse, 2, {}, {}, "лишний аргумент (1-й)"},
    {{"--", "--help"}, Action::Refuse, 2, {}, {}, "лишний аргумент (2-й)"},
    // A password, however spelt, with the status of its own.
    {{"--password", "s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"--password=s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"--user", "APPL", "-p", "s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"--passwd=s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"--pwd", "s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"--PASSWORD=s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    // As Firebird's tools take it: -p, -pas, -password, -pw, and the value
    // straight after the letter; and Qt's -platform, which may be one too.
    {{"-pas", "s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"-password", "s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"-pw", "s3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"-ps3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"-Ps3cret"}, Action::Refuse, 3, {}, {}, "пароль в командной строке"},
    {{"--user", "APPL", "-platform", "xcb"},
     Action::Refuse,
     3,
     {},
     {},
     "пароль в командной строке"},
};

TEST(CommandLine, TakesTheBoxesTellsAndRefusesAsTyped) {
  for (const Case& c : kCases) {
    std::string typed;
    for (const auto& argument : c.arguments) typed += " [" + argument + "]";
    SCOPED_TRACE(typed);
    const CommandLine line = ParseCommandLine(c.arguments, "1.2.3");
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.status, c.status);
    if (c.action == Action::OpenWindow) {
      EXPECT_EQ(line.database, c.database);
      EXPECT_EQ(line.user, c.user);
    }
    const std::string message = Win1251ToUtf8(line.message);
    EXPECT_NE(message.find(c.message_has), std::string::npos) << message;
    // Nothing typed after a password's name, nor a stray word, comes back.
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_EQ(message.find("cards.fdb"), std::string::npos) << message;
  }
}

}  // namespace
