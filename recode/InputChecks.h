// The checks of the operator's input before anything touches the database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The texts of the boxes, in WIN1251.
struct InputTexts {
  std::string database;
  std::string user;
  std::string old_code;
  std::string new_code;
};

// True when the text converts to a card code, 0..65535.
bool IsCardCodeText(std::string_view text);

// The message of the first check that fails, in WIN1251; nothing when all pass.
// The password is not checked: it may be empty.
std::optional<std::string> FirstInputError(const InputTexts& input);
