/*
 * Checks DecodeEmbeddedFont on short strings, comparing the bytes it gives and its flag for clean
 * input. Bytes decoded around a bad character are kept even when the flag is false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/embedded_fonts.h"

namespace subtitles {
namespace {

// Worked by hand: "ABC" is 010000 010100 001001 000011, each six bits + 33.
TEST(EmbeddedFontsTest, DecodesWholeAndShortGroups) {
    struct Row {
        const char* name;
        std::string encoded;
        std::vector<std::uint8_t> bytes;
        bool clean;
    };
    // Leftover bits are dropped: "11" is 010000 010000, whose first eight bits are 'A' and whose
    // last four vanish. One character alone has only six bits, too few for a byte. A space is 32,
    // just below the lowest character, 33.
    const Row rows[] = {
        {"a whole group", "15*$", {'A', 'B', 'C'}, true},
        {"three characters make two bytes", "15)", {'A', 'B'}, true},
        {"two characters make one byte", "11", {'A'}, true},
        {"groups run on across lines joined",
         "15*$15*$11",
         {'A', 'B', 'C', 'A', 'B', 'C', 'A'},
         true},
        {"the highest character, 96", "````", {0xFF, 0xFF, 0xFF}, true},
        {"a character outside the encoding is stepped over", "15 *$", {'A', 'B', 'C'}, false},
        {"a lone last character makes no byte", "15*$1", {'A', 'B', 'C'}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> out;
        EXPECT_EQ(DecodeEmbeddedFont(row.encoded, out), row.clean);
        EXPECT_EQ(out, row.bytes);
    }
}

}  // namespace
}  // namespace subtitles
