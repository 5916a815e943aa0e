#include "recode/InputChecks.h"

#include "platform/StrToInt.h"
#include "platform/Win1251.h"

bool IsCardCodeText(std::string_view text) {
  const auto value = TryStrToInt(text);
  return value && *value >= 0 && *value <= 65535;
}

std::optional<std::string> FirstInputError(const InputTexts& input) {
  // Empty means the empty string: a text of blanks passes.
  if (input.database.empty()) return W1251("Не указана спецификация базы данных!");
  if (input.user.empty()) return W1251("Не указано имя пользователя!");
  if (input.old_code.empty()) return W1251("Не указан старый код карт!");
  if (input.new_code.empty()) return W1251("Не указан новый код карт!");
  if (!IsCardCodeText(input.old_code)) return W1251("Неверно указан старый код карт!");
  if (!IsCardCodeText(input.new_code)) return W1251("Неверно указан новый код карт!");
  // The values, not the texts: "000" and "0" are the same code, and moving
  // cards onto their own numbers would only be reported as a change.
  if (TryStrToInt(input.old_code) == TryStrToInt(input.new_code))
    return W1251("Старый и новый код карт совпадают!");
  return std::nullopt;
}
