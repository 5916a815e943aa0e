// The input checks with arbitrary texts: nothing but one of the fixed
// messages ever comes out, and input is let through only when every rule holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/StrToInt.h"
#include "platform/Win1251.h"
#include "recode/InputChecks.h"

namespace {

bool IsCode(const std::string& text) {
  const auto value = TryStrToInt(text);
  return value && *value >= 0 && *value <= 65535;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Four texts separated by NUL bytes.
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && texts.size() < 4)
      texts.emplace_back();
    else
      texts.back().push_back(static_cast<char>(data[i]));
  }
  texts.resize(4);
  static const std::vector<std::string> messages = {
      W1251("Не указана спецификация базы данных!"), W1251("Не указано имя пользователя!"),
      W1251("Не указан старый код карт!"),           W1251("Не указан новый код карт!"),
      W1251("Неверно указан старый код карт!"),      W1251("Неверно указан новый код карт!"),
      W1251("Старый и новый код карт совпадают!")};
  std::optional<std::string> error;
  try {
    error = FirstInputError({texts[0], texts[1], texts[2], texts[3]});
  } catch (...) {
    std::abort();  // a check must never throw
  }
  const bool valid = !texts[0].empty() && !texts[1].empty() && IsCode(texts[2]) &&
                     IsCode(texts[3]) && StrToInt(texts[2]) != StrToInt(texts[3]);
  if (error.has_value() == valid) std::abort();
  if (error) {
    bool known = false;
    for (const auto& message : messages) known = known || *error == message;
    if (!known) std::abort();
  }
  return 0;
}
