#include "subtitles/unicode.h"
#include "subtitles/utf8_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace subtitles {
namespace {

// The units of utf8 decoded one sequence at a time by NextUtf8, the plain
// decoder the fast paths of AppendUtf16 must agree with.
std::u16string Reference(std::string_view utf8) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t code = NextUtf8(utf8, pos);
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Valid UTF-8 a sequence at a time: the reference of ValidUtf8Prefix.
std::size_t ReferenceValidLength(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t before = pos;
        if (NextUtf8(text, pos) == kReplacementChar && pos == before + 1) return before;
    }
    return pos;
}

// Both answers of the check, and the length alone, against the reference above
// and a search for NUL in the valid prefix it gives.
::testing::AssertionResult CheckAgrees(std::string_view text) {
    const Utf8Prefix prefix = CheckUtf8Prefix(text);
    const std::size_t valid = ReferenceValidLength(text);
    const bool nul = text.substr(0, valid).find('\0') != std::string_view::npos;
    if (prefix.length == valid && prefix.holdsNul == nul && ValidUtf8Prefix(text) == valid) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "valid " << prefix.length << " (" << ValidUtf8Prefix(text) << " alone), NUL "
           << prefix.holdsNul << "; expected " << valid << ", NUL " << nul << " in " << text.size()
           << " bytes: " << text;
}

const char* NameOf(AsciiBlocks blocks) {
    switch (blocks) {
        case AsciiBlocks::Word:
            return "64-bit words";
        case AsciiBlocks::Sse2:
            return "SSE2";
        case AsciiBlocks::Avx2:
            return "AVX2";
    }
    return "?";
}

// Runs a test body with each kind of ASCII block this build has, and restores
// the widest afterwards.
class EveryAsciiBlock : public ::testing::Test {
  protected:
    template <class Body>
    void ForEachBlock(Body body) {
        for (const AsciiBlocks blocks : {AsciiBlocks::Word, AsciiBlocks::Sse2, AsciiBlocks::Avx2}) {
            if (UseAsciiBlocks(blocks) != blocks) continue;  // not in this build or processor
            SCOPED_TRACE(NameOf(blocks));
            body();
        }
        UseAsciiBlocks(SupportedAsciiBlocks());
    }
    void TearDown() override { UseAsciiBlocks(SupportedAsciiBlocks()); }
};

// Texts of every kind of sequence, stop bytes among them, each cut at every
// length up to a few blocks, so that every kind meets every block boundary.
std::vector<std::string> MixedTexts() {
    const std::string_view pieces[] = {
        "plain words ",
        "<i>",
        "&amp;",
        "\n",
        "\xD0\xAD\xD1\x82\xD0\xBE ",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\x80",
        "\xC3",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "{\\an8}",
        "0123456789abcdef0123",
        "\xC0\xAF",
        " ",
        "\xD0\xAF",
        "\xD0\xAF\xD0\xAF ",
    };
    std::mt19937 random(7);
    std::vector<std::string> out;
    for (int text = 0; text < 60; ++text) {
        std::string s;
        while (s.size() < 70) s += pieces[random() % std::size(pieces)];
        for (std::size_t cut = 0; cut <= s.size(); ++cut) out.push_back(s.substr(0, cut));
    }
    return out;
}

TEST_F(EveryAsciiBlock, ConversionAndCheckAgreeWithTheSequenceDecoder) {
    const std::vector<std::string> texts = MixedTexts();
    ForEachBlock([&] {
        for (const std::string& text : texts) {
            std::u16string out = u"kept ";
            out.reserve(512);  // room: the block path, not the one for growing strings
            AppendUtf16(out, text);
            ASSERT_EQ(out, u"kept " + Reference(text)) << text;
            std::u16string grown;
            AppendUtf16(grown, text);
            ASSERT_EQ(grown, Reference(text)) << text;
            ASSERT_TRUE(CheckAgrees(text));
        }
    });
}

// Texts over several of the check's 64-byte blocks, each with a sequence put in
// at every place: letters then run across block ends, and are cut at them.
TEST_F(EveryAsciiBlock, CheckAgreesWithTheSequenceDecoderOverLongTexts) {
    std::string ascii;
    std::string letters;
    std::string mixed;
    while (ascii.size() < 200) ascii += "Where were you last night? ";
    while (letters.size() < 200) letters += "\xD0\xAD\xD1\x82\xD0\xBE";
    while (mixed.size() < 200) mixed += "\xD0\xAD\xD1\x82\xD0\xBE \xD0\xBD\xD0\xB5 ok, ";
    const std::string bases[] = {ascii, letters, " " + letters, mixed};
    const std::string_view inserts[] = {
        "\x80",         "\xC1\x81",         "\xD0",         "\xE2\x82",
        "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF",
    };
    ForEachBlock([&] {
        for (const std::string& base : bases) {
            ASSERT_EQ(ValidUtf8Prefix(base), base.size());
            for (const std::string_view insert : inserts) {
                for (std::size_t at = 0; at <= base.size(); ++at) {
                    const std::string text =
                        base.substr(0, at) + std::string(insert) + base.substr(at);
                    ASSERT_TRUE(CheckAgrees(text));
                }
            }
        }
    });
}

// Valid texts of each kind the blocks take apart, at least 200 bytes long.
std::vector<std::string> ValidBases() {
    const std::string_view kinds[] = {
        "Where were you last night? ",
        "\xD0\xAD\xD1\x82\xD0\xBE",
        "\xD0\xAD\xD1\x82\xD0\xBE \xD0\xBD\xD0\xB5 ok, ",
        "\xE2\x82\xAC 5 \xE4\xB8\xAD\xE6\x96\x87\xEF\xBF\xBD",
        "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF!\xD0\xAF",
    };
    std::vector<std::string> out;
    for (const std::string_view kind : kinds) {
        std::string base;
        while (base.size() < 200) base += kind;
        out.push_back(base);
        out.push_back(" " + base);  // the same letters one byte later in the blocks
    }
    return out;
}

struct Fault {
    const char* name;
    std::string_view bytes;
};

const Fault kFaults[] = {
    {"a lone continuation", "\x80"},
    {"a third byte after a two-byte letter", "\xD0\xAD\xBF"},
    {"an overlong two-byte form", "\xC1\x81"},
    {"an overlong three-byte form", "\xE0\x9F\xBF"},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF"},
    {"a surrogate", "\xED\xA0\x80"},
    {"a code above U+10FFFF", "\xF4\x90\x80\x80"},
    {"a lead no sequence has", "\xF5\x80\x80\x80"},
    {"a byte UTF-8 never has", "\xFF"},
    {"a two-byte letter cut", "\xD0"},
    {"a lead, then a byte no sequence has", "\xD0\xC0"},
    {"a three-byte sequence cut", "\xE2\x82"},
    {"a three-byte sequence from E0 cut", "\xE0\xA0"},
    {"a four-byte sequence cut", "\xF0\x9F\x98"},
};

// Each valid text at every length, and each fault at every place of each, the
// text cut right after it and a little later: faults and cuts meet every block
// boundary and every path through the blocks.
TEST_F(EveryAsciiBlock, CheckFindsEveryFaultAtEveryPlace) {
    const std::vector<std::string> bases = ValidBases();
    ForEachBlock([&] {
        for (const std::string& base : bases) {
            for (std::size_t size = 0; size <= base.size(); ++size) {
                const std::string_view text = std::string_view(base).substr(0, size);
                ASSERT_TRUE(CheckAgrees(text));
            }
            for (const Fault& fault : kFaults) {
                SCOPED_TRACE(fault.name);
                for (std::size_t at = 0; at <= 200; ++at) {
                    const std::string text =
                        base.substr(0, at) + std::string(fault.bytes) + base.substr(at);
                    ASSERT_TRUE(CheckAgrees(text));
                    for (std::size_t size = at; size <= at + fault.bytes.size() + 3; ++size) {
                        ASSERT_TRUE(CheckAgrees(std::string_view(text).substr(0, size)));
                    }
                }
            }
        }
    });
}

// A NUL at every place of each valid text, alone and with each fault before it
// (where it is past the valid prefix, so not counted) or after it, in the same
// block or a later one.
TEST_F(EveryAsciiBlock, CheckSaysWhetherTheValidPrefixHoldsANul) {
    const std::vector<std::string> bases = ValidBases();
    ForEachBlock([&] {
        for (const std::string& base : bases) {
            for (std::size_t at = 0; at <= 200; ++at) {
                std::string text = base;
                text.insert(at, 1, '\0');
                ASSERT_TRUE(CheckAgrees(text));
                for (const Fault& fault : kFaults) {
                    SCOPED_TRACE(fault.name);
                    for (const std::size_t place : {at / 2, at + 1, at + 40, at + 100}) {
                        std::string faulty = text;
                        faulty.insert(std::min(place, faulty.size()), fault.bytes);
                        ASSERT_TRUE(CheckAgrees(faulty));
                    }
                }
            }
        }
    });
}

// Kilobytes of ASCII are passed over in long strides, and long stretches of
// three-byte letters taken by a check of their own: what comes after them, and
// a fault anywhere in them, must still be seen.
TEST_F(EveryAsciiBlock, CheckFindsFaultsInAndAfterLongStretches) {
    const auto repeat = [](std::string_view piece, std::size_t size) {
        std::string out;
        while (out.size() < size) out += piece;
        return out;
    };
    const std::string text = repeat("Where were you last night? ", 2000) +
                             "\xD0\xAD\xD1\x82\xD0\xBE \xE2\x82\xAC " +
                             repeat("\xE4\xB8\xAD\xE6\x96\x87, ok", 700) +
                             repeat("\xD0\xAD\xD1\x82\xD0\xBE ", 1200) + repeat("Fine. ", 1100);
    ForEachBlock([&] {
        ASSERT_EQ(ValidUtf8Prefix(text), text.size());
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(fault.name);
            // Every place within a block, over many blocks.
            for (std::size_t at = 0; at <= text.size(); at += 11) {
                const std::string faulty =
                    text.substr(0, at) + std::string(fault.bytes) + text.substr(at);
                ASSERT_TRUE(CheckAgrees(faulty)) << "at " << at;
            }
        }
        // A NUL anywhere in them, in strides and runs of blocks alike.
        for (std::size_t at = 0; at <= text.size(); at += 11) {
            std::string withNul = text;
            withNul.insert(at, 1, '\0');
            ASSERT_TRUE(CheckAgrees(withNul)) << "NUL at " << at;
        }
    });
}

TEST_F(EveryAsciiBlock, AppendUntilStopsAtTheFirstStopByte) {
    const StopBytes stops("<{&\n");
    const std::vector<std::string> texts = MixedTexts();
    ForEachBlock([&] {
        for (const std::string& text : texts) {
            const std::size_t stop = text.find_first_of("<{&\n");
            const std::string_view head =
                std::string_view(text).substr(0, stop == std::string::npos ? text.size() : stop);
            for (const bool room : {true, false}) {
                std::u16string out;
                if (room) out.reserve(512);
                EXPECT_EQ(AppendUtf16Until(out, text, stops), head.size()) << text;
                ASSERT_EQ(out, Reference(head)) << text;
            }
        }
    });
}

TEST_F(EveryAsciiBlock, FindStopFindsTheFirstOfOneToFourStops) {
    const std::vector<std::string> texts = MixedTexts();
    ForEachBlock([&] {
        for (const char* bytes : {"<{&\n", "{\\", "&", ""}) {
            const StopBytes stops(bytes);
            for (const std::string& text : texts) {
                const std::size_t first = text.find_first_of(bytes);
                EXPECT_EQ(FindStop(text.data(), text.size(), stops),
                          first == std::string::npos ? text.size() : first)
                    << bytes << " in " << text;
            }
        }
    });
}

// Texts of every length up to a few of the search's 64-byte first looks, with
// the first stop at every place (or none) and another after it; each of the
// stops in turn is the first, since fewer stops take fewer compares.
TEST_F(EveryAsciiBlock, FindStopFindsTheFirstStopAtEveryPlaceAndLength) {
    std::string filler;
    while (filler.size() < 200) filler += "Plain \xD0\xAD\xD1\x82\xD0\xBE words, ";
    ForEachBlock([&] {
        for (const char* bytes : {"{\\", "<{&\n", "&"}) {
            const StopBytes stops(bytes);
            const std::size_t count = std::strlen(bytes);
            for (std::size_t first = 0; first < count; ++first) {
                for (std::size_t size = 0; size <= 200; ++size) {
                    for (std::size_t at = 0; at <= size; ++at) {
                        std::string text = filler.substr(0, size);
                        if (at < size) text[at] = bytes[first];
                        if (at + 9 < size) text[at + 9] = bytes[count - 1 - first];
                        ASSERT_EQ(FindStop(text.data(), text.size(), stops), at)
                            << bytes[first] << " of " << bytes << " in " << size << " bytes";
                    }
                }
            }
        }
    });
}

TEST(AppendUtf16, AgreesWithTheSequenceDecoder) {
    const struct {
        const char* name;
        std::string_view utf8;
    } cases[] = {
        {"ascii past the eight-byte blocks", "Where were you last night?"},
        {"cyrillic between ascii", "- Это не то, о чём мы договаривались."},
        {"three and four bytes", "\xE2\x82\xAC 20 \xF0\x9F\x98\x80!"},
        {"stray continuation bytes", "ab\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80 cd"},
        {"truncated four-byte sequence", "\xF0\x9F\x98 then text"},
        {"lead bytes without continuation", "\xC3\xE2\xF0\xF4 x"},
        {"overlong and surrogate forms", "\xC0\xAF \xE0\x80\xAF \xED\xA0\x80"},
        {"only continuation bytes", "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C"},
        {"a truncated sequence at the end", "text \xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string out = u"kept ";
        AppendUtf16(out, c.utf8);
        EXPECT_EQ(out, u"kept " + Reference(c.utf8));
    }
}

// Valid text is measured before it is converted, so a fresh string is allocated
// once at its final size (beyond the short strings kept inside the object).
TEST(AppendUtf16, AllocatesValidTextAtItsSize) {
    const struct {
        const char* name;
        std::string_view utf8;
    } cases[] = {
        {"ascii", "Nobody knows, and nobody will, if you keep quiet."},
        {"cyrillic", "Посмотри на меня, когда я с тобой говорю!"},
        {"four-byte sequences among others",
         "\xF0\x9F\x98\x80 Ура \xF0\x9F\x98\x80 \xE2\x82\xAC hooray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string out;
        AppendUtf16(out, c.utf8);
        EXPECT_EQ(out, Reference(c.utf8));
        EXPECT_EQ(out.capacity(), out.size());
    }
}

TEST(ValidUtf8Prefix, StopsAtTheFirstMalformedByte) {
    const struct {
        const char* name;
        std::string_view text;
        std::size_t valid;
    } cases[] = {
        {"all valid", "abc \xD0\xAD\xD1\x82\xD0\xBE \xF0\x9F\x98\x80", 15},
        {"a stray continuation after ascii blocks", "0123456789abcdef\x80xyz", 16},
        {"a cut two-byte sequence", "\xD0\xAD\xD0", 2},
        {"a surrogate", "ab\xED\xA0\x80", 2},
        {"an encoded U+FFFD is valid", "\xEF\xBF\xBD", 3},
        // Sixteen bytes of letters and a space, the last a lead byte.
        {"a letter across a block's end",
         "\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF \xD0\xAF", 17},
        {"a lead byte cut at a block's end",
         "\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF \xD0x", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidUtf8Prefix(c.text), c.valid);
    }
}

}  // namespace
}  // namespace subtitles
