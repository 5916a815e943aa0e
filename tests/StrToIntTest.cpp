/*
 * Runs one table of texts through both TryStrToInt and StrToInt and holds them to the same answer:
 * a value from the first must be returned by the second, and nullopt must go with EConvertError.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/StrToInt.h"

namespace {

struct Case {
  const char* text;
  std::optional<std::int32_t> value;
};

// Hex digits may fill all 32 bits and are read as two's complement, so $FFFFFFFF is -1, while
// decimal 2147483648 is out of range. Leading spaces pass, but a leading tab or trailing space
// doesn't, nor does a sign beside a hex prefix.
const Case kCases[] = {
    {"7", 7},
    {"   7", 7},
    {"+7", 7},
    {"007", 7},
    {"-0", 0},
    {"-15", -15},
    {"$FF", 255},
    {"$ff", 255},
    {"x10", 16},
    {"X10", 16},
    {"0x10", 16},
    {"0X1f", 31},
    {"65535", 65535},
    {"000065535", 65535},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"$7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"$00000010", 16},
    // Rejected forms.
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"7 ", std::nullopt},
    {"\t7", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"+$10", std::nullopt},
    {"-$10", std::nullopt},
    {"-0x10", std::nullopt},
    {"$-10", std::nullopt},
    {"1e3", std::nullopt},
    {"12a", std::nullopt},
    {"$FG", std::nullopt},
    {"$100000000", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"0x 10", std::nullopt},
    {"++7", std::nullopt},
    {"7\xC0", std::nullopt},
};

TEST(StrToInt, AcceptsExactlyTheCodeBoxForms) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    EXPECT_EQ(TryStrToInt(c.text), c.value);
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
  }
}

TEST(StrToInt, FailureIsAnException) {
  try {
    StrToInt("abc");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The message has to quote the rejected text.
    EXPECT_NE(e.Message().find("abc"), std::string::npos);
  }
}

}  // namespace
