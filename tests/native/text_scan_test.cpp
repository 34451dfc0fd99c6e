/*
 * Checks the reading of lines, numbers and clock times, and the searches beneath them, against
 * tables of literal answers and, where the code works in blocks, against plain byte loops. Tests
 * of the block code run inside ForEachBlock, which switches state that outlives a test and so has
 * to be put back before the next one. Expected and actual lines are views into the same text,
 * which must outlive both lists. Random texts come from a fixed seed, so a failure comes back on
 * the next run.
 */
#include "subtitles/text_scan.h"
#include "subtitles/utf8_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace subtitles {
namespace {

// Runs body with each kind of block this build and processor have, and the
// widest again afterwards.
template <class Body>
void ForEachBlock(Body body) {
    for (const AsciiBlocks blocks : {AsciiBlocks::Word, AsciiBlocks::Sse2, AsciiBlocks::Avx2}) {
        // UseAsciiBlocks answers with the kind now in force. A different answer means the one
        // asked for is not to be had here, and running body anyway would test another kind under
        // the wrong name.
        if (UseAsciiBlocks(blocks) != blocks) continue;
        SCOPED_TRACE(testing::Message() << "blocks " << static_cast<int>(blocks));
        body();
    }
    // A failed ASSERT inside body returns from the lambda alone, so the remaining kinds still run
    // and this line is still reached. An exception out of body would skip it.
    UseAsciiBlocks(SupportedAsciiBlocks());
}

struct LinesRow {
    const char* name;
    std::string_view text;
    // Without their line ends. A line end that closes the text adds no empty line after it.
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
            // The count is already raised when Next returns, so it is the one-based number of the
            // line just read.
            EXPECT_EQ(reader.number(), static_cast<int>(lines.size()));
        }
        EXPECT_EQ(lines, row.lines);
    }
}

// Lines split a byte at a time: what the reader's blocks of line-end bits must give.
std::vector<std::pair<std::string_view, LineEnd>> SplitBytewise(std::string_view text) {
    std::vector<std::pair<std::string_view, LineEnd>> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
        LineEnd end = kNoEnd;
        std::size_t next = at;
        if (at < text.size() && text[at] == '\n') {
            end = kLf;
            next = at + 1;
        } else if (at < text.size()) {
            // The bound is tested before the byte after the CR is read, so a CR that ends the text
            // is kCr. In "\r\r\n" the first CR ends a line alone and the second pairs with the LF.
            end = at + 1 < text.size() && text[at + 1] == '\n' ? kCrLf : kCr;
            next = at + (end == kCrLf ? 2 : 1);
        }
        lines.emplace_back(text.substr(pos, at - pos), end);
        // When a line end closes the text, pos is now its size and the loop stops: "a\n" gives
        // just "a".
        pos = next;
    }
    return lines;
}

TEST(LineReader, BlocksSplitAsTheByteLoopDoes) {
    // Line ends of every kind at every place of texts longer than a few blocks
    // of 64, so that a CR LF falls across every block boundary.
    std::mt19937 random(11);
    const std::string_view ends[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\n"};
    std::vector<std::string> texts;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        while (text.size() < 200) {
            text.append(random() % 40, 'x');
            if (random() % 3 == 0) text += '\xC3';
            text += ends[random() % std::size(ends)];
        }
        // The new length runs from 0 to one less than the old, so a text may be empty or end
        // between the CR and the LF of a pair.
        text.resize(random() % text.size());
        texts.push_back(text);
    }
    ForEachBlock([&] {
        for (const std::string& text : texts) {
            LineReader reader(text);
            std::vector<std::pair<std::string_view, LineEnd>> lines;
            std::string_view line;
            LineEnd end;
            while (reader.Next(line, end)) lines.emplace_back(line, end);
            ASSERT_EQ(lines, SplitBytewise(text)) << text;
        }
    });
}

TEST(FindLineEnds, BlocksFindWhatTheByteLoopFinds) {
    // A CR or LF at every place of texts of every length up to a few blocks,
    // after a tab and a byte above 0x7F that must not stop it, and a second one
    // later in the same block: a window has the bits of all of its line ends.
    ForEachBlock([] {
        for (std::size_t size = 0; size <= 140; ++size) {
            // The last round, with at equal to size, leaves the text without a stop, and the
            // search must then come to end.
            for (std::size_t at = 0; at <= size; ++at) {
                for (const char stop : {'\n', '\r'}) {
                    std::string text(size, 'x');
                    if (size > 2) {
                        text[0] = '\t';
                        text[1] = '\xC3';
                    }
                    // Written after the tab and the high byte, so a stop at 0 or 1 replaces one of
                    // them.
                    if (at < size) text[at] = stop;
                    if (at + 5 < size) text[at + 5] = '\n';
                    SCOPED_TRACE(testing::Message() << "size " << size << ", stop at " << at);
                    const char* begin = text.data();
                    const char* end = begin + text.size();
                    const char* expected = FindLineEndBytewise(begin, end);
                    const LineEndWindow window = FindLineEnds(begin, end);
                    // Bit i stands for the byte at base + i, so the lowest set bit is the first
                    // line end. With size 10 and at 3, a window starting at begin has bits 3 and 8
                    // set, and countr_zero gives 3.
                    ASSERT_EQ(window.bits != 0 ? window.base + std::countr_zero(window.bits) : end,
                              expected);
                    if (at < size) {
                        EXPECT_EQ(expected, begin + at);
                    }
                    ASSERT_LE(window.limit, end);
                    ASSERT_LE(window.limit - window.base, 64);
                    // With no line end, expected is end and the loop does nothing. The assert on
                    // the width keeps the shift below 64.
                    for (const char* p = std::max(window.base, expected); p < window.limit; ++p) {
                        const bool marked = ((window.bits >> (p - window.base)) & 1) != 0;
                        ASSERT_EQ(marked, *p == '\n' || *p == '\r') << "at " << p - begin;
                    }
                }
            }
        }
    });
}

TEST(LineReader, PeekDoesNotAdvance) {
    LineReader reader("first\r\nsecond");
    std::string_view line;
    ASSERT_TRUE(reader.Peek(line));
    EXPECT_EQ(line, "first");
    // Peeking leaves the count alone too: no line has been handed out yet.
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
        // No row expects this value, so a ParseNumber that returns true without storing a number
        // fails the comparison below.
        double value = -999;
        EXPECT_EQ(ParseNumber(row.text, value), row.ok);
        if (row.ok) {
            EXPECT_DOUBLE_EQ(value, row.value);
        }
    }
}

// Any order of questions gets the answers a fresh search would give, the
// forward order the parsers use and a step back alike.
TEST(TextScan, NextOfAnswersAsAFreshSearch) {
    // The matches are at 1, 3, 4 and 10 of 12 characters, so asking from 11, or from the size
    // itself, must give npos as find does.
    const std::string_view text = "a>b>>c   d>e";
    const struct {
        const char* name;
        std::vector<std::size_t> from;
    } rows[] = {
        {"forward, past each match", {0, 1, 2, 3, 4, 5, 6, 10, 11, 12}},
        {"forward with repeats and gaps", {0, 0, 1, 1, 5, 9, 9}},
        {"backward", {11, 7, 4, 2, 0}},
        {"back and forth", {4, 1, 6, 3, 12, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // One NextOf answers a whole row, so anything it keeps from an earlier question could
        // spoil a later one.
        NextOf next(text, '>');
        for (const std::size_t from : row.from) {
            SCOPED_TRACE(from);
            EXPECT_EQ(next.From(from), text.find('>', from));
        }
    }
}

TEST(TextScan, ReadsClockTimes) {
    const struct {
        const char* name;
        std::string_view text;
        bool ok;
        std::int64_t ms;
        std::size_t end;  // where reading stopped
    } rows[] = {
        {"hours, minutes, seconds, milliseconds", "01:02:03,456 -->", true, 3723456, 12},
        {"a dot for the comma", "00:00:01.000", true, 1000, 12},
        {"digits past the milliseconds are dropped", "00:00:01,0009", true, 1000, 13},
        {"one-digit fields", "1:2:3,5", true, 3723500, 7},
        {"no hours", "02:03.25", true, 123250, 8},
        {"no fraction", "00:00:07 -->", true, 7000, 8},
        {"wide hours", "123:00:00,000", true, 442800000, 13},
        {"a third colon ends the time", "00:00:01:02,000", true, 1000, 8},
        {"a comma without digits", "00:00:05,x", true, 5000, 8},
        {"one field", "12,000", false, 0, 0},
        {"not a number", "ab:cd:ef,ghi", false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t pos = 0;
        std::int64_t ms = -1;
        EXPECT_EQ(ReadClockTime(row.text, pos, ms), row.ok);
        // Checked on failure as well: pos must still be 0, even for "12,000", which begins with
        // digits.
        EXPECT_EQ(pos, row.end);
        if (row.ok) {
            // A single fraction digit counts tenths: "1:2:3,5" is 3600000 + 120000 + 3000 + 500 =
            // 3723500.
            EXPECT_EQ(ms, row.ms);
        }
    }
}

}  // namespace
}  // namespace subtitles
