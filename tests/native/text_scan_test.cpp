#include "subtitles/text_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace subtitles {
namespace {

struct LinesRow {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> lines;
};

TEST(LineReader, SplitsOnEveryKindOfLineEnd) {
    const LinesRow rows[] = {
        {"LF", "a\nbb\n\nc", {"a", "bb", "", "c"}},
        {"CRLF", "a\r\nbb\r\n\r\nc\r\n", {"a", "bb", "", "c"}},
        {"lone CR", "a\rbb\r\rc\r", {"a", "bb", "", "c"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"CR then CRLF", "a\r\r\nb", {"a", "", "b"}},
        {"no final line end", "only", {"only"}},
        {"empty", "", {}},
    };
    for (const LinesRow& row : rows) {
        SCOPED_TRACE(row.name);
        LineReader reader(row.text);
        std::vector<std::string_view> lines;
        std::string_view line;
        while (reader.Next(line)) {
            lines.push_back(line);
            EXPECT_EQ(reader.number(), static_cast<int>(lines.size()));
        }
        EXPECT_EQ(lines, row.lines);
    }
}

TEST(LineReader, PeekDoesNotAdvance) {
    LineReader reader("first\r\nsecond");
    std::string_view line;
    ASSERT_TRUE(reader.Peek(line));
    EXPECT_EQ(line, "first");
    EXPECT_EQ(reader.number(), 0);
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(reader.Peek(line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_FALSE(reader.Peek(line));
}

struct NumberRow {
    const char* name;
    std::string_view text;
    bool ok;
    double value;
};

TEST(TextScan, ParsesNumbers) {
    const NumberRow rows[] = {
        {"integer", "12", true, 12},
        {"fraction", " -3.25 ", true, -3.25},
        {"leading dot", ".5", true, 0.5},
        {"plus sign", "+7", true, 7},
        {"empty", "", false, 0},
        {"sign only", "-", false, 0},
        {"trailing text", "5px", false, 0},
        {"two dots", "1.2.3", false, 0},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.name);
        double value = -999;
        EXPECT_EQ(ParseNumber(row.text, value), row.ok);
        if (row.ok) {
            EXPECT_DOUBLE_EQ(value, row.value);
        }
    }
}

}  // namespace
}  // namespace subtitles
