/*
 * Checks that ParseArguments turns subrender's command line into filled Arguments, or gives no
 * value and a reason in error. The helper Parse wraps each call; the first two tests read the
 * parsed fields, and the third goes through mistakes one by one. The last test covers WantsPng,
 * which decides on PNG from the file name alone.
 */
#include "subrender/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using subrender::ParseArguments;

// Takes the vector by value so that a test can pass a braced list. The views point at string
// literals, which outlive the call.
std::optional<subrender::Arguments> Parse(std::vector<std::wstring_view> args, std::string& error) {
    return ParseArguments(args, error);
}

TEST(SubrenderArguments, ReadsEveryOptionInAnyOrder) {
    std::string error;
    // The file stands between options and is known by not following one that takes a value. The
    // colour mixes upper and lower case after its #, and its digits are read as hexadecimal.
    const auto parsed = Parse({L"--size", L"640x360", L"--out", L"frame.png", L"script.ass",
                               L"--background", L"#1f2E3d", L"--at", L"12500"},
                              error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->file, L"script.ass");
    EXPECT_EQ(parsed->atMs, 12500);
    EXPECT_EQ(parsed->width, 640);
    EXPECT_EQ(parsed->height, 360);
    EXPECT_EQ(parsed->background, 0x1F2E3Du);
    EXPECT_EQ(parsed->out, L"frame.png");
}

TEST(SubrenderArguments, BackgroundDefaultsToBlack) {
    std::string error;
    const auto parsed =
        Parse({L"a.srt", L"--at", L"0", L"--size", L"1x1", L"--out", L"o.bmp"}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->background, 0u);
}

TEST(SubrenderArguments, RefusesMistakesNamingTheArgument) {
    struct Row {
        const char* name;
        std::vector<std::wstring_view> args;
        const char* says;
    };
    // Each row spoils one thing in an otherwise complete line, and says is only a part of the
    // expected message. The colour -fffff has six characters, so its length alone does not give it
    // away; 8193 is past the largest width accepted.
    const Row rows[] = {
        {"no file", {L"--at", L"0", L"--size", L"8x8", L"--out", L"o.bmp"}, "no subtitle file"},
        {"two files",
         {L"a", L"b", L"--at", L"0", L"--size", L"8x8", L"--out", L"o"},
         "more than one"},
        {"no time", {L"a", L"--size", L"8x8", L"--out", L"o.bmp"}, "--at is missing"},
        {"no size", {L"a", L"--at", L"0", L"--out", L"o.bmp"}, "--size is missing"},
        {"no output", {L"a", L"--at", L"0", L"--size", L"8x8"}, "--out is missing"},
        {"negative time", {L"a", L"--at", L"-5", L"--size", L"8x8", L"--out", L"o"}, "--at"},
        {"time with text", {L"a", L"--at", L"5s", L"--size", L"8x8", L"--out", L"o"}, "--at"},
        {"size without x", {L"a", L"--at", L"0", L"--size", L"640", L"--out", L"o"}, "--size"},
        {"zero width", {L"a", L"--at", L"0", L"--size", L"0x8", L"--out", L"o"}, "--size"},
        {"huge size", {L"a", L"--at", L"0", L"--size", L"8193x8", L"--out", L"o"}, "--size"},
        {"short colour",
         {L"a", L"--at", L"0", L"--size", L"8x8", L"--background", L"fff", L"--out", L"o"},
         "--background"},
        {"signed colour",
         {L"a", L"--at", L"0", L"--size", L"8x8", L"--background", L"-fffff", L"--out", L"o"},
         "--background"},
        {"value missing",
         {L"a", L"--at", L"0", L"--size", L"8x8", L"--out"},
         "--out needs a value"},
        {"unknown option",
         {L"a", L"--at", L"0", L"--size", L"8x8", L"--out", L"o", L"--fps", L"25"},
         "unknown option --fps"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(Parse(row.args, error));
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
        // The reason has to fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(SubrenderArguments, PngOnlyWhereTheExtensionAsks) {
    EXPECT_TRUE(subrender::WantsPng(L"frame.png"));
    EXPECT_TRUE(subrender::WantsPng(L"C:\\out\\FRAME.PNG"));
    EXPECT_FALSE(subrender::WantsPng(L"frame.bmp"));
    EXPECT_FALSE(subrender::WantsPng(L"png"));
    EXPECT_FALSE(subrender::WantsPng(L"frame.png.bmp"));
}

}  // namespace
