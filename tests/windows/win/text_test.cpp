/*
 * Checks conversion between wide and narrow text, in UTF-8 by default or in a given code page.
 */
#include "win/text.h"

#include <gtest/gtest.h>

namespace {

TEST(ToWide, ConvertsWhatAnExceptionSays) {
    EXPECT_EQ(win::ToWide("Interface not supported"), L"Interface not supported");
    EXPECT_EQ(win::ToWide("\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"), L"Ошибка");
    EXPECT_EQ(win::ToWide(""), L"");
}

// Six Cyrillic letters take twelve bytes in UTF-8 but six in code page 1251.
TEST(FromWide, RoundTripsThroughUtf8AndACodePage) {
    EXPECT_EQ(win::FromWide(L"Ошибка"), "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0");
    EXPECT_EQ(win::FromWide(L"Привет", 1251), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(win::ToWide("\xCF\xF0\xE8\xE2\xE5\xF2", 1251), L"Привет");
    EXPECT_EQ(win::FromWide(L""), "");
}

}  // namespace
