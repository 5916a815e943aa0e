// The input checks with arbitrary texts against an ordered model of the
// seven checks, with its own model of the conversion: the message that comes
// out must be the one of the first check that fails, and none when all pass.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/ConversionModel.h"
#include "platform/Win1251.h"
#include "recode/InputChecks.h"

namespace {

bool IsCode(const std::optional<std::int32_t>& value) {
  return value && *value >= 0 && *value <= 65535;
}

// The index of the check that must speak, or nothing.
std::optional<std::size_t> ExpectedCheck(const std::vector<std::string>& texts) {
  if (texts[0].empty()) return 0;
  if (texts[1].empty()) return 1;
  if (texts[2].empty()) return 2;
  if (texts[3].empty()) return 3;
  const auto old_code = ConversionModel(texts[2]);
  const auto new_code = ConversionModel(texts[3]);
  if (!IsCode(old_code)) return 4;
  if (!IsCode(new_code)) return 5;
  if (*old_code == *new_code) return 6;
  return std::nullopt;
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
  const auto expected = ExpectedCheck(texts);
  if (error.has_value() != expected.has_value()) std::abort();
  if (error && *error != messages[*expected]) std::abort();
  return 0;
}
