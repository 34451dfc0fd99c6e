// The platform's code-page decoder, natively (iconv) and, built into the
// Windows tests too, under Wine (MultiByteToWideChar).
#include "subtitles/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace subtitles {
namespace {

TEST(CodePageDecoder, ThePlatformDecoderTakesOneWholeCharacter) {
    const struct {
        unsigned codePage;
        std::string bytes;
        bool valid;
        std::u16string text;
    } rows[] = {
        {1250, "\xB3", true, u"ł"},     {1253, "\xE1", true, u"α"},
        {874, "\xA1", true, u"ก"},      {932, "\x82\xA0", true, u"あ"},
        {936, "\xC4\xE3", true, u"你"}, {949, "\xC7\xD1", true, u"한"},
        {950, "\xA4\xA4", true, u"中"}, {932, "\x82", false, u""},  // a lead byte alone
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.codePage) + " " + std::to_string(row.bytes.size()));
        const auto decoder = OpenCodePage(row.codePage);
        ASSERT_NE(decoder, nullptr);
        std::u16string out;
        EXPECT_EQ(decoder->DecodeCharacter(row.bytes, out), row.valid);
        EXPECT_EQ(out, row.text);
    }
    EXPECT_EQ(OpenCodePage(12345), nullptr);
}

}  // namespace
}  // namespace subtitles
