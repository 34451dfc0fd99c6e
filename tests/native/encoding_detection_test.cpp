/*
 * Checks that text in a legacy code page is recognised and decoded without being told the page.
 * Samples are written in UTF-8, turned into page bytes by Encode, and passed to DecodeText, whose
 * encoding and text must match what went in. CodePageHint is tested alone on the charset numbers
 * in a script, then together with detection, where the hint may settle an open case but not
 * override clear text.
 */
#include "subtitles/encoding_detection.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue_samples.h"
#include "subtitles/charset_hint.h"
#include "subtitles/code_page_table.h"
#include "subtitles/text_decoding.h"

namespace subtitles {
namespace {

using test_support::DialogueSubRip;
using test_support::kDialogueSamples;

// The bytes a file in the code page holds, made by iconv as a user's tools would.
std::string Encode(std::string_view utf8, TextEncoding page) {
    const std::string name = "CP" + std::to_string(CodePageNumber(page));
    // iconv_open takes the target first and the source second.
    const iconv_t handle = iconv_open(name.c_str(), "UTF-8");
    EXPECT_NE(handle, reinterpret_cast<iconv_t>(-1)) << name;
    // Two bytes per input byte are enough, because a character takes at least one byte in UTF-8
    // and at most two in these pages.
    std::string out(utf8.size() * 2 + 16, '\0');
    // iconv's interface takes a non-const pointer but only reads the input.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(handle, &in, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1))
        << name << " cannot hold the sample";
    // A call without input makes the converter write out what it still holds and return to its
    // initial state; it must come before the output is measured.
    iconv(handle, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(handle);
    // outLeft is the space iconv did not use, so the difference is what it wrote.
    out.resize(out.size() - outLeft);
    return out;
}

// The first two scores as "name score; ", or fewer if the list is shorter. They are added to a
// failed expectation to show what the choice was between.
std::string TopTwo(std::string_view bytes) {
    const std::vector<EncodingScore> scores = ScoreCodePages(bytes);
    std::string out;
    for (std::size_t i = 0; i < scores.size() && i < 2; ++i) {
        out += std::string(EncodingName(scores[i].encoding)) + " " +
               std::to_string(scores[i].score) + "; ";
    }
    return out;
}

TEST(EncodingDetection, DecodesDialogueInEachCodePage) {
    for (const auto& sample : kDialogueSamples) {
        SCOPED_TRACE(sample.language);
        const std::string utf8 = DialogueSubRip(sample.text);
        const std::string bytes = Encode(utf8, sample.encoding);
        std::string storage;
        const DecodedText decoded = DecodeText(bytes, storage);
        // One side is a std::string, so the names are compared by content, and a failure prints
        // names instead of numbers.
        EXPECT_EQ(EncodingName(decoded.encoding), std::string(EncodingName(sample.encoding)))
            << TopTwo(bytes);
        EXPECT_EQ(decoded.text, utf8);
    }
}

}  // namespace
}  // namespace subtitles

namespace subtitles {
namespace {

// A minimal ASS script. The style's Encoding and the event's Text are the last fields of their
// lines, so commas in the dialogue do not split it.
std::string Script(const std::string& styleEncoding, const std::string& text) {
    return "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Encoding\n"
           "Style: Default,Arial,20,&H00FFFFFF,0," +
           styleEncoding +
           "\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
           "Dialogue: 0,0:00:01.00,0:00:02.00,Default," +
           text + "\n";
}

struct HintRow {
    const char* name;
    std::string bytes;
    std::optional<TextEncoding> hint;
};

TEST(EncodingDetection, ReadsTheScriptsCharsetAsAHint) {
    // 238 stands for Windows-1250, 161 for Windows-1253 and 0 for Windows-1252; 1 and the unknown
    // 77 give no hint. The SubRip row has "Encoding, 238" in its dialogue, which must not be taken
    // for a style field.
    const HintRow rows[] = {
        {"a style's Encoding", Script("238", "x"), TextEncoding::Windows1250},
        {"Encoding 1 is the default", Script("1", "x"), std::nullopt},
        {"Encoding 0 is ANSI: Western", Script("0", "x"), TextEncoding::Windows1252},
        {"a \\fe override", Script("1", "{\\fe161}x"), TextEncoding::Windows1253},
        {"the styles before the override", Script("238", "{\\fe161}x"), TextEncoding::Windows1250},
        {"an unknown charset", Script("77", "x"), std::nullopt},
        {"SubRip names none", "1\n00:00:01,000 --> 00:00:02,000\nEncoding, 238\n", std::nullopt},
    };
    for (const HintRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<TextEncoding> hint = CodePageHint(row.bytes);
        EXPECT_EQ(hint.has_value(), row.hint.has_value());
        // Both are tested before being dereferenced; a mismatch in presence has already failed
        // above.
        if (hint && row.hint) {
            EXPECT_EQ(EncodingName(*hint), std::string(EncodingName(*row.hint)));
        }
    }
}

// Hungarian without ő or ű is the same bytes in Windows-1250 and -1252: the
// script's charset decides. Where the text itself is plain, the hint
// does not overrule it.
TEST(EncodingDetection, TheHintDecidesWhatTheTextLeavesOpen) {
    const std::string hungarian = "Jó napot, hogy van? Nem tudom, túl drága, köszönöm szépen.";
    const struct {
        const char* charset;
        // Both rows decode the same kind of bytes, made in Windows-1250. Only the charset in the
        // script differs, and the text must come out the same under either page.
        TextEncoding expected;
    } rows[] = {{"238", TextEncoding::Windows1250}, {"0", TextEncoding::Windows1252}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.charset);
        const std::string utf8 = Script(row.charset, hungarian);
        std::string storage;
        const DecodedText decoded = DecodeText(Encode(utf8, TextEncoding::Windows1250), storage);
        EXPECT_EQ(EncodingName(decoded.encoding), std::string(EncodingName(row.expected)))
            << TopTwo(Encode(utf8, TextEncoding::Windows1250));
        EXPECT_EQ(decoded.text, utf8);
    }
    const struct {
        const char* name;
        std::string text;
        TextEncoding encoding;
    } plain[] = {
        {"Russian", "Доброе утро, как дела? Мне пора идти.", TextEncoding::Windows1251},
        {"French", "Déjà l'été, garçon ! Où est la bibliothèque ? Très bien.",
         TextEncoding::Windows1252},
    };
    for (const auto& row : plain) {
        SCOPED_TRACE(row.name);
        std::string storage;
        const DecodedText decoded =
            DecodeText(Encode(Script("238", row.text), row.encoding), storage);
        EXPECT_EQ(EncodingName(decoded.encoding), std::string(EncodingName(row.encoding)));
    }
}

}  // namespace
}  // namespace subtitles
