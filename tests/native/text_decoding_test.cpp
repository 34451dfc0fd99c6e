/*
 * Checks how bytes of unknown encoding become UTF-8, and how UTF-8 is measured and turned into
 * UTF-16. DecodeText names the encoding it settled on and returns a view, either into the caller's
 * bytes or into the storage passed in, so both have to outlive the result. Damaged input is never
 * refused: what cannot be read comes out as U+FFFD. The steps behind it, such as guessing the code
 * page, replacing NULs and finding the valid prefix, are also called directly with small tables of
 * rows.
 */
#include "subtitles/text_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encodings.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

using test_support::ToCp1251;
using test_support::ToCp1252;
using test_support::ToWide;

// Every character exists in Windows-1251, quotes and dash included, so the text survives recoding.
// The one-letter words give the guess of the code page little to go by.
constexpr std::string_view kRussian =
    "1\n00:00:01,000 --> 00:00:02,000\nСъешь же ещё этих мягких французских булок,\n"
    "да выпей же чаю. Ёлка — «ёж» в лесу, и я с ним.\n";
// The euro sign, œ, the curly quotes and the dash lie between 0x80 and 0x9F in Windows-1252, where
// Latin-1 has control codes, so reading it as Latin-1 would fail.
constexpr std::string_view kFrench =
    "1\n00:00:01,000 --> 00:00:02,000\nOù est la bibliothèque ? Déjà l'été, garçon,\n"
    "élève à l'école — « très bien » coûte 5 € à Noël, œuvre “naïve”.\n";
constexpr std::string_view kGerman =
    "1\n00:00:01,000 --> 00:00:02,000\nDie Größe der Straße für schöne Mädchen,\n"
    "Übermäßig heiß, Grüße aus Köln.\n";
constexpr std::string_view kPlainSrt =
    "1\n00:00:01,000 --> 00:00:02,000\nWhere were you last night?\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\nNobody knows, and nobody will.\n";
// The emoji and the clef lie above U+FFFF and take two units in UTF-16. No Windows code page holds
// them, so this text is used only in wide encodings.
constexpr std::string_view kEmoji = "Smile 😀 and 𝄞 clef\nЖ\n";

// The expected text is UTF-8 without a mark, whatever the input began with.
struct DecodeRow {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
};

TEST(TextDecoding, DecodesEachEncodingToUtf8) {
    const std::string bomUtf8 = std::string("\xEF\xBB\xBF") + std::string(kRussian);
    // Rows without a mark must be recognised from the bytes alone. Pure ASCII is valid UTF-8 and
    // is reported as such, its \r\n kept; a file that is only a mark gives an empty text.
    const DecodeRow rows[] = {
        {"utf-8 without a mark", std::string(kRussian), TextEncoding::Utf8, std::string(kRussian)},
        {"utf-8 with a mark", bomUtf8, TextEncoding::Utf8, std::string(kRussian)},
        {"utf-16le with a mark", ToWide(kRussian, 2, true, true), TextEncoding::Utf16Le,
         std::string(kRussian)},
        {"utf-16be with a mark", ToWide(kFrench, 2, false, true), TextEncoding::Utf16Be,
         std::string(kFrench)},
        {"utf-16le without a mark", ToWide(kRussian, 2, true, false), TextEncoding::Utf16Le,
         std::string(kRussian)},
        {"utf-16be without a mark", ToWide(kRussian, 2, false, false), TextEncoding::Utf16Be,
         std::string(kRussian)},
        {"utf-16le surrogate pairs", ToWide(kEmoji, 2, true, true), TextEncoding::Utf16Le,
         std::string(kEmoji)},
        {"utf-32le with a mark", ToWide(kEmoji, 4, true, true), TextEncoding::Utf32Le,
         std::string(kEmoji)},
        {"utf-32be with a mark", ToWide(kRussian, 4, false, true), TextEncoding::Utf32Be,
         std::string(kRussian)},
        {"utf-32le without a mark", ToWide(kRussian, 4, true, false), TextEncoding::Utf32Le,
         std::string(kRussian)},
        {"windows-1251 Russian", ToCp1251(kRussian), TextEncoding::Windows1251,
         std::string(kRussian)},
        {"windows-1251 punctuation and currency", ToCp1251("«Цена» — 5 €, № 7\n"),
         TextEncoding::Windows1251, "«Цена» — 5 €, № 7\n"},
        {"windows-1252 French", ToCp1252(kFrench), TextEncoding::Windows1252, std::string(kFrench)},
        {"windows-1252 German", ToCp1252(kGerman), TextEncoding::Windows1252, std::string(kGerman)},
        {"windows-1252 capitals", ToCp1252("ÉTÉ À PARIS, ÇA VA\n"), TextEncoding::Windows1252,
         "ÉTÉ À PARIS, ÇA VA\n"},
        {"plain ASCII", "Hello\r\nWorld\r\n", TextEncoding::Utf8, "Hello\r\nWorld\r\n"},
        {"empty", "", TextEncoding::Utf8, ""},
        {"only a mark", "\xEF\xBB\xBF", TextEncoding::Utf8, ""},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the result and fresh for each row, because decoded.text may point into
        // it.
        std::string storage;
        const DecodedText decoded = DecodeText(row.bytes, storage);
        EXPECT_EQ(EncodingName(decoded.encoding), std::string(EncodingName(row.encoding)));
        EXPECT_EQ(decoded.text, row.text);
    }
}

// Compares addresses, not contents: the view must start in the caller's buffer, just after the
// three bytes of the mark, and the storage must stay unused.
TEST(TextDecoding, ValidUtf8IsNotCopied) {
    const std::string bytes = "\xEF\xBB\xBF" + std::string(kRussian);
    std::string storage;
    const DecodedText decoded = DecodeText(bytes, storage);
    EXPECT_EQ(decoded.text.data(), bytes.data() + 3);
    EXPECT_TRUE(storage.empty());
}

// Input and expected text, shared by the tests of malformed UTF-8, NULs and broken wide text.
struct DamageRow {
    const char* name;
    std::string bytes;
    std::string text;
};

// Damaged UTF-8 stays UTF-8: each bad byte becomes one U+FFFD and nothing
// around it is lost.
TEST(TextDecoding, MalformedUtf8BecomesReplacementCharacters) {
    // The intact Russian text around the damage keeps the input mostly valid, so that it is not
    // taken for a code page.
    const std::string r(kRussian);
    const std::string fffd = "\xEF\xBF\xBD";
    // The count of U+FFFD follows the bytes, not the sequence they tried to form: E2 82 before x
    // gives two, the surrogate ED A0 80 three, F4 90 80 80 four. In the last row the mark settles
    // the encoding, so E9 becomes U+FFFD and not the é of a code page.
    const DamageRow rows[] = {
        {"stray byte", r + "\xFF" + r, r + fffd + r},
        {"stray continuation", r + "a\x80z" + r, r + "a" + fffd + "z" + r},
        {"truncated at the end", r + "\xD0", r + fffd},
        {"truncated three-byte sequence", r + "\xE2\x82" + "x", r + fffd + fffd + "x"},
        {"overlong NUL", r + "\xC0\x80" + r, r + fffd + fffd + r},
        {"encoded surrogate", r + "\xED\xA0\x80!", r + fffd + fffd + fffd + "!"},
        {"beyond U+10FFFF", r + "\xF4\x90\x80\x80.", r + fffd + fffd + fffd + fffd + "."},
        {"mark then Latin-1 bytes",
         "\xEF\xBB\xBF"
         "caf\xE9",
         "caf" + fffd},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string storage;
        const DecodedText decoded = DecodeText(row.bytes, storage);
        EXPECT_EQ(decoded.encoding, TextEncoding::Utf8);
        EXPECT_EQ(decoded.text, row.text);
    }
}

// Text that is mostly UTF-8 stays UTF-8 even with a dozen bad sequences in a
// hundred bytes: read as a code page, all of it would be mojibake.
TEST(TextDecoding, MostlyValidUtf8StaysUtf8) {
    const std::string line = "Привет! Как твои дела? Всё хорошо, спасибо, до завтра.";
    std::string damaged;
    std::string expected;
    int letters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(line[i]);
        // The counter moves only on lead bytes, thanks to the short circuit, so it counts letters.
        // Each third one loses its second byte.
        if (byte >= 0xC0 && ++letters % 3 == 0) {
            damaged += line[i];  // the lead byte without its continuation
            expected += "\xEF\xBF\xBD";
            // Steps over the continuation byte; the loop's own increment then goes on to the next
            // character.
            ++i;
            continue;
        }
        damaged += line[i];
        expected += line[i];
    }
    // The sentence has 41 Cyrillic letters, so 13 are damaged. A shorter one would no longer give
    // the dozen bad sequences the test is about.
    ASSERT_GE(letters / 3, 12);
    std::string storage;
    const DecodedText decoded = DecodeText(damaged, storage);
    EXPECT_EQ(decoded.encoding, TextEncoding::Utf8);
    EXPECT_EQ(decoded.text, expected);
}

// NULs at the very end are padding and vanish, those before other text become one U+FFFD each. In
// "both", the first NUL is replaced and the last two are dropped. A text of nothing but NULs is
// all padding and ends up empty.
TEST(TextDecoding, NulCharactersAreReplacedOrDroppedAtTheEnd) {
    const std::string fffd = "\xEF\xBF\xBD";
    const DamageRow rows[] = {
        {"none", "abc", "abc"},
        {"inside", std::string("a\0b\0\0c", 6), "a" + fffd + "b" + fffd + fffd + "c"},
        {"padding at the end", std::string("abc\n\0\0\0", 7), "abc\n"},
        {"both", std::string("\0a\0\0", 4), fffd + "a"},
        {"only NULs", std::string(5, '\0'), ""},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string storage;
        EXPECT_EQ(ReplaceNulCharacters(row.bytes, storage), row.text);
    }
}

// Valid UTF-8 says whether it holds a NUL, found by the check's own pass, so
// that the loader need not search it again; converted text may hold one
// whatever it says, but must say so where it does.
TEST(TextDecoding, SaysWhetherTheTextMayHoldNuls) {
    const std::string r(kRussian);
    // Built by count, since a literal "\0" would convert to an empty string.
    const std::string nul(1, '\0');
    const struct {
        const char* name;
        std::string bytes;
        bool validUtf8;
    } rows[] = {
        {"utf-8 without NULs", r + r + r, true},
        {"utf-8 with a mark", "\xEF\xBB\xBF" + r, true},
        {"utf-8 with a NUL far in", r + r + nul + r, true},
        {"utf-8 ending in NUL padding", r + r + std::string(3, '\0'), true},
        {"plain ASCII with a NUL first", nul + std::string(kPlainSrt), true},
        {"empty", "", true},
        {"damaged utf-8 with a NUL", r + "\xFF" + r + nul, false},
        {"windows-1251 with a NUL", ToCp1251(kRussian) + nul + ToCp1251(kRussian), false},
        {"utf-16le with a NUL", ToWide(r + nul + r, 2, true, true), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string storage;
        const DecodedText decoded = DecodeText(row.bytes, storage);
        // Searches the decoded text itself, as an independent answer to hold the flag against.
        const bool holdsNul = decoded.text.find('\0') != std::string_view::npos;
        if (row.validUtf8) {
            // Exact in both directions: a flag set without need fails here as well.
            EXPECT_EQ(decoded.mayHoldNul, holdsNul);
        } else {
            // Makes sure the row still has a NUL after decoding, without which the check of the
            // flag would prove nothing.
            ASSERT_TRUE(holdsNul);
            EXPECT_TRUE(decoded.mayHoldNul);
        }
    }
}

TEST(TextDecoding, BrokenWideTextBecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // With an odd length the last byte cannot form a unit and becomes one U+FFFD. A lone surrogate
    // must not swallow the B after it. The last unit reads 0x00110000, one above the highest code
    // point; its mark FF FE 00 00 starts with the UTF-16LE mark, so the longer one has to be
    // recognised first.
    const DamageRow rows[] = {
        {"utf-16 odd length",
         std::string("\xFF\xFE"
                     "A\0B\0C",
                     7),
         "AB" + fffd},
        {"utf-16 lone high surrogate",
         std::string("\xFF\xFE"
                     "A\0\x00\xD8"
                     "B\0",
                     8),
         "A" + fffd + "B"},
        {"utf-16 lone low surrogate", std::string("\xFE\xFF\0A\xDC\x00\0B", 8), "A" + fffd + "B"},
        {"utf-32 beyond U+10FFFF",
         std::string("\xFF\xFE\0\0"
                     "A\0\0\0\0\0\x11\0",
                     12),
         "A" + fffd},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string storage;
        EXPECT_EQ(DecodeText(row.bytes, storage).text, row.text);
    }
}

struct GuessRow {
    const char* name;
    std::string bytes;
    TextEncoding expected;
};

// Calls the guess directly on high bytes that are valid in both code pages. In Größe the pair F6
// DF would be цЯ in Windows-1251, so adjacent high bytes alone must not mean Russian. With no
// letters above ASCII the answer is Windows-1252.
TEST(TextDecoding, GuessesTheSingleByteCodePage) {
    const GuessRow rows[] = {
        {"Russian sentence", ToCp1251("Привет, как дела?"), TextEncoding::Windows1251},
        {"Russian capitals", ToCp1251("ВНИМАНИЕ! ОПАСНО"), TextEncoding::Windows1251},
        {"Russian with one-letter words", ToCp1251("и я с ним, а в доме у нас"),
         TextEncoding::Windows1251},
        {"Russian with an English name", ToCp1251("Джон Smith сказал: привет, Mary"),
         TextEncoding::Windows1251},
        {"German with adjacent umlauts", ToCp1252("Größe, Grüße, Maß"), TextEncoding::Windows1252},
        {"French accents", ToCp1252("Déjà l'été à Noël"), TextEncoding::Windows1252},
        {"Spanish", ToCp1252("¿Qué pasó? Mañana, señor"), TextEncoding::Windows1252},
        {"no letters above ASCII", "Price: 5\x80", TextEncoding::Windows1252},
        // Runs of two letter bytes between spaces look like short Cyrillic words.
        {"Western words of paired accented letters",
         ToCp1252("Çà et là : ôô, éé, àè, ùû ! Éè, ïî, çà."), TextEncoding::Windows1252},
    };
    for (const GuessRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EncodingName(GuessCodePage(row.bytes)), std::string(EncodingName(row.expected)));
    }
}

TEST(TextDecoding, CodePagesMapEveryByte) {
    // Every byte decodes to exactly one character; the undefined ones to U+FFFD.
    std::string all;
    // The counter is an int because an unsigned char could never pass 0xFF and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
    for (const TextEncoding page : {TextEncoding::Windows1251, TextEncoding::Windows1252}) {
        SCOPED_TRACE(EncodingName(page));
        std::string out;
        AppendCodePage(out, all, page);
        // The characters of these pages fit one UTF-16 unit each, so the length of the wide text
        // is the number of characters, which UTF-8 would not give.
        std::u16string wide;
        AppendUtf16(wide, out);
        ASSERT_EQ(wide.size(), all.size());
        int undefined = 0;
        for (const char16_t c : wide) undefined += c == 0xFFFD;
        // Windows-1251 leaves only 0x98 undefined; Windows-1252 leaves 81, 8D, 8F, 90 and 9D.
        EXPECT_EQ(undefined, page == TextEncoding::Windows1251 ? 1 : 5);
    }
}

// The expected prefix is counted in bytes, not characters.
struct PrefixRow {
    const char* name;
    std::string text;
    std::size_t valid;
};

TEST(TextDecoding, ValidUtf8PrefixStopsAtTheFirstBadByte) {
    // A sequence that fails is left out from its lead byte on: "abc" followed by E2 28 gives 3,
    // although the wrong byte is the fifth. "Жж" is four bytes, and the C3 after it lacks its
    // continuation. A U+FFFD already in the text is valid and does not stop the count.
    const PrefixRow rows[] = {
        {"long ASCII", std::string(37, 'a'), 37},
        {"bad byte after an ASCII block", std::string(13, 'a') + "\xFF" + "bbbb", 13},
        {"multibyte then bad", "Жж\xC3", 4},
        {"valid replacement character",
         "a\xEF\xBF\xBD"
         "b",
         5},
        {"bad continuation", "abc\xE2\x28\xA1", 3},
    };
    for (const PrefixRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ValidUtf8Prefix(row.text), row.valid);
    }
}

}  // namespace
}  // namespace subtitles

namespace subtitles {
namespace {

// The same text in both forms, where malformed UTF-8 is expected to hold one U+FFFD for each bad
// byte.
struct Utf16Row {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool valid;  // valid UTF-8 comes back unchanged from UTF-16
};

TEST(Unicode, AppendsUtf8AsUtf16) {
    const Utf16Row rows[] = {
        {"ASCII", "Hello", u"Hello", true},
        {"two-byte letters", "Жёлтый été", u"Жёлтый été", true},
        {"three-byte", "€ — 漢字", u"€ — 漢字", true},
        {"four-byte as surrogate pairs", "a😀b𝄞", u"a😀b𝄞", true},
        {"stray continuation bytes", "a\x80\xBFz", u"a\uFFFD\uFFFDz", false},
        {"truncated sequence at the end", "ok\xE2\x82", u"ok\uFFFD\uFFFD", false},
        {"overlong and surrogate encodings", "\xC1\xBF\xED\xB0\x80",
         u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
    };
    for (const Utf16Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with a bracket so that a function that overwrote the output instead of appending
        // would be caught.
        std::u16string out = u"[";
        AppendUtf16(out, row.utf8);
        EXPECT_EQ(out, u"[" + row.utf16);
        // Malformed input cannot make the round trip, as its U+FFFD would come back as EF BF BD
        // and not as the original bytes.
        if (row.valid) {
            EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8);
        }
    }
}

}  // namespace
}  // namespace subtitles
