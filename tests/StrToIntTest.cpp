#include "platform/StrToInt.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

TEST(StrToInt, Placeholder) { EXPECT_EQ(StrToInt("7"), 7); }
