// The numbers override tags write, read by the quick path for whole numbers and
// by the general reader for the rest: either way the same double, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"

namespace subtitles::ssa {
namespace {

// The general reader's value of a number written alone.
double General(std::string_view number) {
    double value = 0;
    EXPECT_TRUE(ParseNumber(number, value)) << number;
    return value;
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct NumberRow {
    const char* text;    // a tag's argument
    const char* number;  // its numeric prefix, as the general reader reads it
};

// Whole numbers (the quick path), its edges, and the forms it leaves alone.
constexpr NumberRow kNumbers[] = {
    {"0", "0"},
    {"-0", "-0"},  // negative zero, as the general reader makes it
    {"40", "40"},
    {"-500", "-500"},
    {"999999999999", "999999999999"},    // the most digits read quickly
    {"1000000000000", "1000000000000"},  // one more: the general reader's
    {"007", "007"},
    {"2\\N", "2"},
    {"12abc", "12"},
    {"3 ", "3"},
    {" 3", "3"},
    {"+4", "4"},
    {"1.5", "1.5"},
    {"0.1", "0.1"},
    {"-0.25", "-0.25"},
    {"5.", "5"},
    {"12e", "12"},
    {"7ex", "7"},
};

TEST(SsaValuesTest, LeadingNumberIsTheGeneralReadersValue) {
    for (const NumberRow& row : kNumbers) {
        SCOPED_TRACE(row.text);
        const std::optional<double> v = LeadingNumber(row.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(Bits(*v), Bits(General(row.number)));
    }
}

TEST(SsaValuesTest, LeadingNumberWithoutDigitsIsNone) {
    for (const char* text : {"", "-", "x1", "-x", "."}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LeadingNumber(text).has_value());
    }
}

// Four digits at once read what the digit loop reads, whatever the bytes
// around them: every text of up to five bytes from those that border a number,
// at every place in it.
TEST(SsaValuesTest, FourDigitsAtOnceReadWhatTheLoopReads) {
    const char bytes[] = {'0', '1', '5', '9', '-', ',', ')', '/', ':', '\\', '\x80', '\xFF'};
    std::string text;
    const auto check = [&] {
        for (std::size_t start = 0; start <= text.size(); ++start) {
            std::size_t loopPos = start;
            std::size_t oncePos = start;
            double loopValue = 7;
            double onceValue = 7;
            const bool loop = ReadShortInteger(text, loopPos, loopValue);
            const bool once = ReadShortIntegerAtOnce(text, oncePos, onceValue);
            ASSERT_EQ(once, loop) << text << " at " << start;
            EXPECT_EQ(oncePos, loopPos) << text << " at " << start;
            EXPECT_EQ(Bits(onceValue), Bits(loopValue)) << text << " at " << start;
        }
    };
    int count = 1;  // texts of `size` bytes
    for (std::size_t size = 0; size <= 5; ++size, count *= static_cast<int>(std::size(bytes))) {
        for (int code = 0; code < count; ++code) {
            text.clear();
            for (int c = code; text.size() < size; c /= static_cast<int>(std::size(bytes)))
                text.push_back(bytes[c % static_cast<int>(std::size(bytes))]);
            check();
        }
    }
    for (const char* longer : {"12345", "-99999,", "123456789012", "1234567890123", "0000)"}) {
        text = longer;
        check();
    }
}

TEST(SsaValuesTest, LeadingIntegerReadsTheWholePart) {
    struct Row {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Row rows[] = {
        {"20", 20},
        {"-7", -7},
        {"999999999", 999999999},
        {"0012", 12},
        {"12.7", 12},
        {"3\\N", 3},
        {" 4", 4},
        {"+5", 5},
        {"-0", 0},
        {".5", 0},
        {"1234567890", 1000000000},  // clamped
        {"-99999999999", -1000000000},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"x1", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(LeadingInteger(row.text), row.value);
    }
}

TEST(SsaValuesTest, NumberListItemsAreTheGeneralReadersValues) {
    struct Row {
        const char* list;
        std::initializer_list<const char*> numbers;  // empty: not a list of numbers
    };
    const Row rows[] = {
        {"960,540", {"960", "540"}},
        {"-0,0", {"-0", "0"}},
        {"0,500,1.5", {"0", "500", "1.5"}},
        {" 10 , +20 ,30.", {"10", "20", "30"}},
        {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6", "7"}},
        {"999999999999,1000000000000", {"999999999999", "1000000000000"}},
        {"1,2,3,4,5,6,7,8", {}},  // more than the capacity
        {"1,,2", {}},
        {"1,2,", {}},
        {"", {}},
        {"12abc,3", {}},
        {"1 2", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        double values[7];
        const int count = ReadNumberList(row.list, values, 7);
        if (row.numbers.size() == 0) {
            EXPECT_EQ(count, -1);
            continue;
        }
        ASSERT_EQ(count, static_cast<int>(row.numbers.size()));
        int i = 0;
        for (const char* number : row.numbers) EXPECT_EQ(Bits(values[i++]), Bits(General(number)));
    }
}

}  // namespace
}  // namespace subtitles::ssa
