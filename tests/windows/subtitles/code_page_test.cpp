// The code pages as the Windows build decodes them: MultiByteToWideChar behind
// the core's decoder, and the dialogue samples encoded by WideCharToMultiByte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dialogue_samples.h"
#include "subtitles/code_page_table.h"
#include "subtitles/text_decoding.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

using test_support::DialogueSubRip;
using test_support::kDialogueSamples;

// Goes from UTF-8 through UTF-16 to the bytes of the page. The cast holds because wchar_t is 16
// bits wide on Windows.
std::string Encode(std::string_view utf8, TextEncoding page) {
    std::u16string wide;
    AppendUtf16(wide, utf8);
    const UINT codePage = CodePageNumber(page);
    const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.data());
    BOOL lossy = FALSE;
    // With no output buffer the call returns the byte count. The length is passed explicitly, so
    // no terminating NUL is counted and `out` gets exactly the text.
    const int size = WideCharToMultiByte(codePage, 0, units, static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, &lossy);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, units, static_cast<int>(wide.size()), out.data(), size,
                        nullptr, &lossy);
    // A substituted character would later look like a decoding error, so it is reported here.
    EXPECT_FALSE(lossy) << codePage << " cannot hold the sample";
    return out;
}

TEST(CodePages, DecodesDialogueInEachCodePage) {
    for (const auto& sample : kDialogueSamples) {
        SCOPED_TRACE(sample.language);
        const std::string utf8 = DialogueSubRip(sample.text);
        std::string storage;
        const DecodedText decoded = DecodeText(Encode(utf8, sample.encoding), storage);
        // The std::string on one side makes this compare the characters of the names.
        EXPECT_EQ(EncodingName(decoded.encoding), std::string(EncodingName(sample.encoding)));
        // The bytes must come back as the same UTF-8 they were made from.
        EXPECT_EQ(decoded.text, utf8);
    }
}

}  // namespace
}  // namespace subtitles
