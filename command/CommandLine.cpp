#include "command/CommandLine.h"

#include <string_view>

#include "platform/Win1251.h"

namespace {

CommandLine Told(const std::string& utf8) {
  return {CommandLine::Action::Tell, {}, {}, W1251(utf8), kExitDone};
}

// Adds the program's name, the line break and the pointer to --help, so callers pass only the
// sentence itself.
CommandLine Refused(const std::string& utf8, int status) {
  return {CommandLine::Action::Refuse,
          {},
          {},
          W1251("cardrecode: " + utf8 + "\n") + W1251("Справка: cardrecode --help\n"),
          status};
}

// Written by hand apart from the parser, so a change to the options or exit codes has to be made
// here too.
constexpr char kHelp[] =
    "Использование: cardrecode [--database МЕСТО] [--user ИМЯ]\n"
    "       cardrecode --help | --version\n"
    "\n"
    "Изменение кода карт СКУД Velmora: каждая карта старого кода получает новый\n"
    "код, её серийный номер сохраняется. Всё остальное вводится в окне.\n"
    "\n"
    "  --database МЕСТО  поле «База данных:» начинается с МЕСТА (сервер:путь или\n"
    "                    путь к файлу) вместо заданного по умолчанию\n"
    "  --user ИМЯ        поле «Имя пользователя:» начинается с ИМЕНИ\n"
    "  --help            показать эту справку и выйти\n"
    "  --version         показать версию и выйти\n"
    "  --                конец параметров\n"
    "\n"
    "Значение, которое начинается с «-», пишется через знак равенства:\n"
    "--database=-МЕСТО. Пароль в командной строке не принимается: её видят все\n"
    "пользователи компьютера; пароль вводится в окне.\n"
    "\n"
    "Коды завершения: 0 - успешно; 1 - программа не смогла начать работу;\n"
    "2 - неверная командная строка; 3 - пароль в командной строке.\n";

// Whether `name` (an option's name, before any "=") may be a password:
// any option spelled from "-p" or "--p", in either case, as Firebird's own
// tools take one ("-p", "-pas", "-password", "-pw", and the value written
// straight after the letter: "-psecret"). None of the program's options
// is spelled so.
bool MayBePassword(std::string_view name) {
  const std::string_view letters = name.substr(name.find_first_not_of('-'));
  const std::size_t dashes = name.size() - letters.size();
  return (dashes == 1 || dashes == 2) && !letters.empty() &&
         (letters[0] == 'p' || letters[0] == 'P');
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const std::string& version) {
  CommandLine line;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Not repeated: a stray word may be a password typed in the wrong place.
    if (options_end || argument.empty() || argument[0] != '-' || argument == "-")
      return Refused("лишний аргумент (" + std::to_string(i + 1) +
                         "-й): программа принимает только параметры.",
                     kExitBadCommandLine);
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (MayBePassword(name))
      return Refused(
          "пароль в командной строке не принимается: её видят все пользователи "
          "компьютера. Введите пароль в окне программы.",
          kExitPasswordGiven);
    if (name == "--help" || name == "-h") {
      if (equals != std::string::npos)
        return Refused("параметр «" + name + "» не принимает значения.", kExitBadCommandLine);
      return Told(kHelp);
    }
    if (name == "--version") {
      if (equals != std::string::npos)
        return Refused("параметр «" + name + "» не принимает значения.", kExitBadCommandLine);
      return Told("cardrecode " + version + "\n");
    }
    if (name == "--database" || name == "--user") {
      std::string value;
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else {
        // A value that looks like an option is most likely a forgotten value:
        // one that does start with "-" is given after "=".
        if (i + 1 >= arguments.size() ||
            (arguments[i + 1].size() > 1 && arguments[i + 1][0] == '-'))
          return Refused("для параметра «" + name +
                             "» нужно значение (значение, которое начинается "
                             "с «-», пишется так: " +
                             name + "=ЗНАЧЕНИЕ).",
                         kExitBadCommandLine);
        value = arguments[++i];
      }
      (name == "--database" ? line.database : line.user) = value;
      continue;
    }
    return Refused("неизвестный параметр «" + name + "».", kExitBadCommandLine);
  }
  return line;
}
